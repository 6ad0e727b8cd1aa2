// LEADER: lines between its successive vertices.
#include <vector>

#include "entities/converter_steps.h"
#include "entities/entities.h"
#include "entities/geometry.h"

namespace tarnex {

int16_t dxf_leader(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "Leader");
    std::vector<Point3> vertices;
    dxf_group g;
    const bool ended = read_entity(cx, g, [&] {
        switch (g.code) {
            case 10: vertices.push_back({g.real_value() + x_offset, 0.0, 0.0}); break;  // a new vertex begins
            case 20:
                // Groups 20 and 30 complete the vertex that the latest group 10 began; before the
                // first one there is no back() to write to, so they are dropped.
                if (!vertices.empty()) vertices.back().y = g.real_value() + y_offset;
                break;
            case 30:
                if (!vertices.empty()) vertices.back().z = g.real_value() + z_offset;
                break;
            default: break;
        }
    });
    if (!ended) return 0;
    // Handed back before the stores, so that the early return on a failed line cannot lose it.
    cx.reader.push_back();
    // Three vertices give two lines; none or one gives no line and still counts as handled.
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        const Point3& a = vertices[i - 1];
        const Point3& b = vertices[i];
        if (cx.model.add_line(a.x, a.y, a.z, b.x, b.y, b.z) == 0) return 0;
    }
    return 1;
}

}  // namespace tarnex
