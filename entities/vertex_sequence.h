// Reading the VERTEX entities of a polyline, shared by the polyline paths and
// the meshes: one vertex's groups up to the next code-0 group.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "dxf/group_reader.h"
#include "entities/conversion.h"

namespace tarnex {

// What a code-0 group among the vertices is: another VERTEX, the SEQEND
// that closes them, or a group past the sequence (any other).
enum class SequenceMark { kVertex, kSeqEnd, kPast };
[[gnu::always_inline]] inline SequenceMark sequence_mark(const dxf_group& g) {
    // Both words have six letters: the length is tested once, the letters
    // in place.
    if (g.text_view().size() == 6) {
        if (std::memcmp(g.text, "VERTEX", 6) == 0) return SequenceMark::kVertex;
        if (std::memcmp(g.text, "SEQEND", 6) == 0) return SequenceMark::kSeqEnd;
    }
    return SequenceMark::kPast;
}

// True for a code-0 group that ends the sequence (neither VERTEX nor SEQEND).
inline bool past_sequence(const dxf_group& g) { return sequence_mark(g) == SequenceMark::kPast; }

// The vertex being read: coordinates carry over from the vertex before;
// everything else is the vertex's own.
struct Vertex {
    double x = 0.0, y = 0.0, z = 0.0;
    double bulge = 0.0;       // 42
    int16_t flags = 0;        // 70
    int16_t corners[4] = {};  // 71-74: a polyface face record's point numbers
    bool x_read = false;

    // Forgets the vertex's own values, keeping its coordinates for the next.
    void next() { *this = Vertex{x, y, z}; }
};

// Offsets (x, y, z) added to a vertex's coordinates as they are read; none:
// the coordinates as read (adding zero offsets would turn -0.0 into 0.0).
using VertexOffsets = std::optional<std::array<double, 3>>;

// Reads groups up to the next code-0 group into `g`: 10, 20 and 30 set the
// coordinates (plus the offsets, when given), 42 the bulge, 70 the vertex
// flags, 71 to 74 the corners. False when the input ends first.
[[gnu::always_inline]] inline bool read_vertex(Conversion& cx, dxf_group& g, Vertex& v, const VertexOffsets& offsets) {
    auto coordinate = [&](std::size_t axis) { return offsets ? g.real_value() + (*offsets)[axis] : g.real_value(); };
    for (;;) {
        if (cx.reader.read_group(g) == 0) return false;
        switch (g.code) {
            case 0: return true;
            case 10:
                v.x = coordinate(0);
                v.x_read = true;
                break;
            case 20: v.y = coordinate(1); break;
            case 30: v.z = coordinate(2); break;
            case 42: v.bulge = g.real_value(); break;
            case 70: v.flags = static_cast<int16_t>(g.int_value()); break;
            case 71:
            case 72:
            case 73:
            case 74: v.corners[g.code - 71] = static_cast<int16_t>(g.int_value()); break;
            default: break;
        }
    }
}

[[gnu::always_inline]] inline bool read_vertex(Conversion& cx, dxf_group& g, Vertex& v, double x_offset,
                                               double y_offset, double z_offset) {
    return read_vertex(cx, g, v, VertexOffsets{{x_offset, y_offset, z_offset}});
}

// Polygon meshes and polyface meshes, with "--extended".
int16_t add_polyface(Conversion& cx, double x_offset, double y_offset, double z_offset);
int16_t add_mesh(Conversion& cx, double x_offset, double y_offset, double z_offset, int16_t flags, int16_t m_count,
                 int16_t n_count);

}  // namespace tarnex
