// MTEXT: a text of several lines, its format codes taken out, each line placed
// character by character as TEXT places a text. The attachment point places
// the block of lines around the insertion point: top, middle or bottom of the
// block, and each line left, centred or right of it.
#include <cmath>
#include <string>
#include <vector>

#include "entities/converter_steps.h"
#include "entities/entities.h"
#include "entities/text_layout.h"

namespace tarnex {

namespace {

constexpr double kLineSpacing = 5.0 / 3.0;  // heights from one line to the next

}  // namespace

std::vector<std::string> mtext_lines(std::string_view text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' || c == '}') continue;
        if (c != '\\' || i + 1 == text.size()) {
            lines.back() += c;
            continue;
        }
        const char code = text[++i];
        switch (code) {
            case 'P': lines.emplace_back(); break;
            case '~': lines.back() += ' '; break;
            case '\\':
            case '{':
            case '}': lines.back() += code; break;
            case 'L':
            case 'l':
            case 'O':
            case 'o':
            case 'K':
            case 'k': break;
            case 'A':
            case 'f':
            case 'F':
            case 'H':
            case 'W':
            case 'Q':
            case 'T':
            case 'C':
            case 'c':
            case 'p': {
                const std::size_t end = text.find(';', i + 1);
                i = end == std::string_view::npos ? text.size() : end;
                break;
            }
            case 'S': {
                // A stack: "a^b;", "a/b;" or "a#b;" is written a/b.
                const std::size_t end = text.find(';', i + 1);
                const std::size_t stop = end == std::string_view::npos ? text.size() : end;
                for (std::size_t k = i + 1; k < stop; ++k)
                    lines.back() += (text[k] == '^' || text[k] == '#') ? '/' : text[k];
                i = stop;
                break;
            }
            default:  // any other code is text as it stands
                lines.back() += '\\';
                lines.back() += code;
                break;
        }
    }
    return lines;
}

int16_t dxf_mtext(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "MText");
    std::string text, last;
    double x = 0.0, y = 0.0, z = 0.0, h = 3.5, r = 0.0, spacing = 1.0;
    double dir_x = 0.0, dir_y = 0.0;
    bool directed = false;
    int16_t attachment = 1;
    dxf_group g;
    for (;;) {
        if (cx.reader.read_group(g) == 0) return 1;  // cut off: nothing stored
        if (g.code == 0) break;
        switch (g.code) {
            // The text comes in pieces of up to 250 characters, a blank at a piece's end is text.
            case 1: last.assign(cx.reader.last_value_line()); break;
            case 3: text.append(cx.reader.last_value_line()); break;
            case 8: cx.layers.convert_layer(g.text_view(), cx.model.colour); break;
            case 10: x = g.real_value() + x_offset; break;
            case 20: y = g.real_value() + y_offset; break;
            case 30: z = g.real_value() + z_offset; break;
            case 11:
                dir_x = g.real_value();
                directed = true;
                break;
            case 21:
                dir_y = g.real_value();
                directed = true;
                break;
            case 40: h = g.real_value(); break;
            case 44: spacing = g.real_value(); break;
            case 50: r = g.real_value() * kDegree; break;
            case 71: attachment = static_cast<int16_t>(g.int_value()); break;
            default: break;
        }
    }
    cx.reader.push_back();
    text += last;
    if (directed) r = std::atan2(dir_y, dir_x);
    if (attachment < 1 || attachment > 9) attachment = 1;

    const std::vector<std::string> lines = mtext_lines(text);
    const TextFrame frame = text_frame(h, 1.0, r);
    const double c = std::cos(r), s = std::sin(r);
    const double step = kLineSpacing * h * spacing;
    const double block = h + step * static_cast<double>(lines.size() - 1);
    const int row = (attachment - 1) / 3, column = (attachment - 1) % 3;  // top, middle, bottom; left, centre, right
    double baseline = -h + (row == 1 ? block / 2.0 : row == 2 ? block : 0.0);
    for (const std::string& line : lines) {
        const double width = h * static_cast<double>(line.size());
        const double along = column == 1 ? -width / 2.0 : column == 2 ? -width : 0.0;
        if (place_characters(cx.model, frame, x + along * c - baseline * s, y + along * s + baseline * c, z, line) == 0)
            return 0;
        baseline -= step;
    }
    return 1;
}

}  // namespace tarnex
