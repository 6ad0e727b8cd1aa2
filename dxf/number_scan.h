// Conversion of the leading number of a text, as the C library's formatted
// input converts it: leading white space skipped, anything after the number
// ignored, "no number" when the text does not begin with one.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnex {

// "%ld": a decimal integer; a value beyond the range of int64 saturates as
// the C library saturates it.
std::optional<int64_t> scan_long(std::string_view text);

// "%lf": a real in every form the C library takes (decimal, exponent,
// hexadecimal, "inf", "infinity", "nan"). `text` must be followed by a NUL
// byte in memory (it is handed to the C library for the rarer forms).
std::optional<double> scan_double(std::string_view text);

}  // namespace tarnex
