// Placing a line of text character by character, as TEXT places its text:
// shared by TEXT, MTEXT and ATTRIB.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/part_model.h"

namespace tarnex {

// The matrix of every character and the step from one to the next, for a
// height, a width factor and a rotation in radians.
struct TextFrame {
    double matrix[9];
    double dx, dy;
};
TextFrame text_frame(double height, double width, double rotation);

// One reference per character that has a symbol, from (x, y, z) onward; a
// character without one only takes its cell. 0 when a store failed (the
// characters before it stay).
int16_t place_characters(PartModel& model, const TextFrame& frame, double x, double y, double z, std::string_view text);

// The lines of an MTEXT's text: "\\P" ends a line, "\\~" is a blank, "\\\\",
// "\\{" and "\\}" are the characters, "{" and "}" are dropped, and so are the
// codes of underline, overline and strike-through and the codes of font,
// height, width, alignment, tracking, oblique and colour with their argument
// up to ";"; a stack "\\Sa^b;" (or "/" or "#") is "a/b". Any other code stands.
std::vector<std::string> mtext_lines(std::string_view text);

}  // namespace tarnex
