#include "model/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace tarnex {

namespace {

void pad_and_append(std::string& out, const char* text, std::size_t length, std::size_t width) {
    if (length < width) out.append(width - length, ' ');
    out.append(text, length);
}

}  // namespace

void append_int(std::string& out, int64_t value, int width) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;  // 24 characters always hold an int64
    pad_and_append(out, buffer, static_cast<std::size_t>(end - buffer), static_cast<std::size_t>(width));
}

void append_e20_6(std::string& out, double value) {
    char buffer[64];
    if (!std::isfinite(value)) {
        int n = std::snprintf(buffer, sizeof buffer, "%20.6E", value);
        out.append(buffer, static_cast<std::size_t>(n));
        return;
    }
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 6);
    (void)ec;  // "-d.dddddde+ddd" always fits
    for (char* p = buffer; p != end; ++p)
        if (*p == 'e') *p = 'E';
    pad_and_append(out, buffer, static_cast<std::size_t>(end - buffer), 20);
}

void append_f10_5(std::string& out, double value) {
    if (!std::isfinite(value)) {
        char buffer[32];
        int n = std::snprintf(buffer, sizeof buffer, "%10.5f", value);
        out.append(buffer, static_cast<std::size_t>(n));
        return;
    }
    // The largest doubles print 309 digits before the point.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
    (void)ec;
    pad_and_append(out, buffer, static_cast<std::size_t>(end - buffer), 10);
}

}  // namespace tarnex
