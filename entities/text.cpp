// TEXT: one reference per character to its shape in the symbol file, scaled
// to the text height and width and turned by the text rotation. Converted
// only when a symbol file is given. ATTRIB, with "--extended", is placed the
// same way.
#include <cctype>
#include <cmath>
#include <cstring>

#include "entities/converter_steps.h"
#include "entities/entities.h"
#include "entities/text_layout.h"

namespace tarnex {

int get_ascii(int character, double& scale) {
    scale = 1.0;
    if (character >= '1' && character <= '9') return character - '0';
    if (character == '0') return 10;
    if (character >= 'a' && character <= 'z') {
        scale = 0.7;
        return character - 63;
    }
    if (character >= 'A' && character <= 'Z') return character - 31;
    return 0;
}

TextFrame text_frame(double height, double width, double rotation) {
    const double hs = height / 100.0;
    const double ws = width * hs;
    const double c = std::cos(rotation), s = std::sin(rotation);
    return {{ws * c, ws * s, 0.0, -hs * s, hs * c, 0.0, 0.0, 0.0, hs}, (ws * c) * 100.0, (ws * s) * 100.0};
}

int16_t place_characters(PartModel& model, const TextFrame& frame, double x, double y, double z,
                         std::string_view text) {
    for (char ch : text) {
        const int character = static_cast<unsigned char>(ch);
        double scale;
        const int symbol = get_ascii(character, scale);
        if (symbol != 0) {
            const int upper = std::toupper(character);
            if (model.add_text(x, y, z, frame.matrix, static_cast<int16_t>(symbol), upper, scale) == 0) return 0;
        }
        x += frame.dx;
        y += frame.dy;
    }
    return 1;
}

namespace {

// The groups of a TEXT (and of an ATTRIB, which adds its flags).
struct TextGroups {
    char text[dxf_group::kTextCapacity] = {};
    double x = 0.0, y = 0.0, z = 0.0, h = 3.5, w = 1.0, r = 0.0;
    int16_t flags = 0;
};

// Reads the groups up to the code-0 group; false when the input ends first.
bool read_text(Conversion& cx, double x_offset, double y_offset, double z_offset, TextGroups& t) {
    dxf_group g;
    for (;;) {
        if (cx.reader.read_group(g) == 0) return false;
        if (g.code == 0) return true;
        switch (g.code) {
            case 1: std::memcpy(t.text, g.text, sizeof t.text); break;
            case 8: cx.layers.convert_layer(g.text_view(), cx.model.colour); break;
            case 10:
            case 11: t.x = g.real_value() + x_offset; break;
            case 20:
            case 21: t.y = g.real_value() + y_offset; break;
            case 30:
            case 31: t.z = g.real_value() + z_offset; break;
            case 40: t.h = g.real_value(); break;
            case 41: t.w = g.real_value(); break;
            case 50: t.r = g.real_value() * kDegree; break;
            case 70: t.flags = static_cast<int16_t>(g.int_value()); break;
            default: break;
        }
    }
}

int16_t place_text(Conversion& cx, const TextGroups& t) {
    cx.reader.push_back();
    return place_characters(cx.model, text_frame(t.h, t.w, t.r), t.x, t.y, t.z, t.text);
}

}  // namespace

int16_t dxf_text(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "text");
    TextGroups t;
    if (!read_text(cx, x_offset, y_offset, z_offset, t)) return 1;  // cut off: nothing stored
    return place_text(cx, t);
}

// ATTRIB: a visible attribute (flag 1 clear) is placed as a TEXT with the same groups.
int16_t dxf_attrib(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "Attrib");
    TextGroups t;
    if (!read_text(cx, x_offset, y_offset, z_offset, t)) return 1;
    if ((t.flags & 1) != 0) {
        cx.reader.push_back();
        return 1;
    }
    return place_text(cx, t);
}

}  // namespace tarnex
