// Fast appends of the printf conversions the TX3 format uses, byte for byte
// the same as snprintf with that conversion.
#pragma once

#include <cstdint>
#include <string>

namespace tarnex {

// "%20.6lE"
void append_e20_6(std::string& out, double value);

// The fields written at `p`, which must have room for kMaxField characters;
// they return the end of what they wrote. put_int is "%<width>ld"
// (right-aligned in at least `width` characters, `width` at most 24),
// put_e20_6 is "%20.6lE".
inline constexpr int kMaxField = 32;
char* put_int(char* p, int64_t value, int width);
char* put_e20_6(char* p, double value);
// "%<width>d" of a 16-bit value, `width` at most 16: the same as put_int, and
// cheaper. It may write blanks up to 16 characters past `p`.
char* put_int16(char* p, int16_t value, int width);
// "%10.5lf"
void append_f10_5(std::string& out, double value);

}  // namespace tarnex
