// Digits, white space and powers of ten, shared by whatever reads or writes
// numbers as text.
#pragma once

namespace tarnex {

inline constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// White space as the C library's input conversions skip it.
inline constexpr bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// 10^0 to 10^22: every power of ten a double holds exactly.
inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace tarnex
