// TEXT: one reference per character to its shape in the symbol file, scaled
// to the text height and width and turned by the text rotation. Converted
// only when a symbol file is given.
#include <cctype>
#include <cmath>
#include <cstring>

#include "entities/converter_steps.h"
#include "entities/entities.h"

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

int16_t dxf_text(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "text");
    char text[dxf_group::kTextCapacity] = {};
    double x = 0.0, y = 0.0, z = 0.0, h = 3.5, w = 1.0, r = 0.0;
    dxf_group g;
    for (;;) {
        if (cx.reader.read_group(g) == 0) return 1;  // cut off: nothing stored
        if (g.code == 0) break;
        switch (g.code) {
            case 1: std::memcpy(text, g.text, sizeof text); break;
            case 8: cx.layers.convert_layer(g.text_view(), cx.model.colour); break;
            case 10:
            case 11: x = g.real_value() + x_offset; break;
            case 20:
            case 21: y = g.real_value() + y_offset; break;
            case 30:
            case 31: z = g.real_value() + z_offset; break;
            case 40: h = g.real_value(); break;
            case 41: w = g.real_value(); break;
            case 50: r = g.real_value() * kDegree; break;
            default: break;
        }
    }
    cx.reader.push_back();
    const double hs = h / 100.0;
    const double ws = w * hs;
    const double c = std::cos(r), s = std::sin(r);
    const double matrix[9] = {ws * c, ws * s, 0.0, -hs * s, hs * c, 0.0, 0.0, 0.0, hs};
    const double dx = (ws * c) * 100.0;
    const double dy = (ws * s) * 100.0;
    for (const char* p = text; *p != '\0'; ++p) {
        const int character = static_cast<unsigned char>(*p);
        double scale;
        const int symbol = get_ascii(character, scale);
        if (symbol != 0) {
            const int upper = std::toupper(character);
            if (cx.model.add_text(x, y, z, matrix, static_cast<int16_t>(symbol), upper, scale) == 0) return 0;
        }
        x += dx;
        y += dy;
    }
    return 1;
}

}  // namespace tarnex
