// Geometry shared by the converters of entities given in their own plane and
// of entities made of faces, segments or curves: the plane of an extrusion
// direction, faces stored as the face converter stores them, polyline
// segments with their bulge, and the vertices of a curve.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dxf/group_reader.h"
#include "model/part_model.h"

namespace tarnex {

struct Point3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

// The plane of an extrusion direction, default (0, 0, 1); a direction of no
// length has no plane and stands for the drawing's own. `place` carries a
// point of the plane into drawing coordinates and then adds the offsets.
struct EntityPlane {
    double nx = 0.0, ny = 0.0, nz = 1.0;
    Point3 offset;

    // Takes groups 210, 220 and 230; false for any other group.
    bool take(const dxf_group& g);
    Point3 place(double x, double y, double z) const;
};

// Stores a face of three or four corners as the face converter does: the
// corners' points in order, then the pairs (p1, p2), (p3, p4), (0, 0), or
// (p1, p2), (p3, 0) for a triangle, counted once. On a failed store no pair
// of the face stays (points stored before it do) and the result is 0.
int16_t store_face(PartModel& model, const Point3* corners, int count);
// Stores a face of four corners as the face converter does: the triangle of
// the first three when the fourth is exactly the first, else all four.
int16_t store_four_corners(PartModel& model, const Point3* corners);

// Stores a circle as the circle converter does: the points of the centre,
// the first and the second point on the curve, in this order, then the circle
// (c, a, b, 0, 0) when it is full or the arc (c, a, b, b, a) from the first
// point to the second, counted once. 0 on a failed store.
int16_t store_circle(PartModel& model, const Point3& centre, const Point3& first, const Point3& second, bool full);

// Stores the segment of a polyline from `from` to `to` in the plane at
// height z. A segment without bulge is the line (to, from) as the polyline
// line path stores it, or (from, to) for the closing segment of a closed
// polyline; with bulge b it is an arc of the included angle 4 atan |b|,
// counter-clockwise from `from` to `to` for b > 0 and from `to` to `from`
// for b < 0, stored as an arc is: centre, start and end, (c, a, b, b, a).
// A segment of no length is a line whatever its bulge. 0 on a failed store.
int16_t store_segment(PartModel& model, const EntityPlane& plane, double fx, double fy, double tx, double ty, double z,
                      double bulge, bool closing);

// Appends a vertex to curve `curve` for the point (x, y, z), which already
// holds the offsets; false when the vertex cannot be allocated. A point that
// cannot be stored is left out, since a point number 0 would end the curve.
bool add_curve_point(PartModel& model, std::size_t curve, double x, double y, double z);
// Appends a vertex that repeats the curve's first point (a closed curve).
bool close_curve(PartModel& model, std::size_t curve);

}  // namespace tarnex
