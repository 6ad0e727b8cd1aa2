// The meshes of a POLYLINE, with "--extended": a polyface mesh's faces and a
// polygon mesh's cells, each stored as a face of three or four corners.
#include <cstdlib>
#include <vector>

#include "entities/geometry.h"
#include "entities/vertex_sequence.h"

namespace tarnex {

namespace {

constexpr int16_t kClosedInM = 1;
constexpr int16_t kClosedInN = 32;
constexpr int16_t kFaceRecord = 128;  // vertex flags: a face record, or with 64 a position
constexpr int16_t kPosition = 64;

}  // namespace

// Position vertices (flags 128 and 64) are the corners, numbered from 1 in
// order; a face record (128 without 64) names up to four of them in 71 to 74,
// the sign marking only an edge's visibility and 0 no corner. A record of
// fewer than three corners, or one naming a position not read before it, is
// no face. Four corners whose last repeats the first are a triangle, as for
// a face entity.
int16_t add_polyface(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    cx.status.message("Mesh");
    std::vector<Point3> positions;
    Vertex v;
    dxf_group g;
    for (;;) {
        if (!read_vertex(cx, g, v, x_offset, y_offset, z_offset)) return 0;
        if (past_sequence(g)) {
            cx.reader.push_back();
            return 1;
        }
        if ((v.flags & kFaceRecord) != 0 && (v.flags & kPosition) != 0) {
            positions.push_back({v.x, v.y, v.z});
        } else if ((v.flags & kFaceRecord) != 0) {
            Point3 corners[4];
            int count = 0;
            bool known = true;
            for (int16_t number : v.corners) {
                if (number == 0) continue;
                const std::size_t n = static_cast<std::size_t>(std::abs(static_cast<int32_t>(number)));
                if (n > positions.size()) known = false;
                if (known) corners[count++] = positions[n - 1];
            }
            if (known && count == 4)
                store_four_corners(cx.model, corners);
            else if (known && count == 3)
                store_face(cx.model, corners, 3);
        }
        v.next();
    }
}

// M x N vertices in row order (71 and 72 of the header), closed in M by flag
// 1 and in N by flag 32; every cell of the net is a face of four corners.
int16_t add_mesh(Conversion& cx, double x_offset, double y_offset, double z_offset, int16_t flags, int16_t m_count,
                 int16_t n_count) {
    cx.status.message("Mesh");
    std::vector<Point3> net;
    Vertex v;
    dxf_group g;
    bool ended = false;
    for (;;) {
        if (!read_vertex(cx, g, v, x_offset, y_offset, z_offset)) break;
        if (past_sequence(g)) {
            ended = true;
            break;
        }
        if (v.x_read) net.push_back({v.x, v.y, v.z});
        v.next();
    }
    if (m_count >= 2 && n_count >= 2) {
        const std::size_t m = static_cast<std::size_t>(m_count), n = static_cast<std::size_t>(n_count);
        const std::size_t rows = (flags & kClosedInM) != 0 ? m : m - 1;
        const std::size_t columns = (flags & kClosedInN) != 0 ? n : n - 1;
        // Rows past the vertices read have no cells: the loop ends with them.
        for (std::size_t i = 0; i < rows && i * n < net.size(); ++i) {
            for (std::size_t j = 0; j < columns; ++j) {
                const std::size_t i2 = (i + 1) % m, j2 = (j + 1) % n;
                const std::size_t at[4] = {i * n + j, i * n + j2, i2 * n + j2, i2 * n + j};
                if (at[0] >= net.size() || at[1] >= net.size() || at[2] >= net.size() || at[3] >= net.size()) continue;
                const Point3 corners[4] = {net[at[0]], net[at[1]], net[at[2]], net[at[3]]};
                store_face(cx.model, corners, 4);
            }
        }
    }
    if (!ended) return 0;
    cx.reader.push_back();
    return 1;
}

}  // namespace tarnex
