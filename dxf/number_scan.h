// Conversion of the leading number of a text, as the C library's formatted
// input converts it: leading white space skipped, anything after the number
// ignored, "no number" when the text does not begin with one.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnex {

// "%ld": a decimal integer; a value beyond the range of int64 saturates as
// the C library saturates it. False, `value` untouched, when there is none.
bool scan_long(std::string_view text, int64_t& value);

// "%lf": a real in every form the C library takes (decimal, exponent,
// hexadecimal, "inf", "infinity", "nan"). `text` must be followed by a NUL
// byte in memory (it is handed to the C library for the rarer forms).
// False, `value` untouched, when there is none.
bool scan_double(std::string_view text, double& value);

inline std::optional<int64_t> scan_long(std::string_view text) {
    int64_t v;
    return scan_long(text, v) ? std::optional<int64_t>(v) : std::nullopt;
}
inline std::optional<double> scan_double(std::string_view text) {
    double v;
    return scan_double(text, v) ? std::optional<double>(v) : std::nullopt;
}

}  // namespace tarnex
