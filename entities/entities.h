// Entity converters: what the folder offers.
//   entities.h         dxf_line ... dxf_text: one converter per entity type
//   converter_table.h  converter_for: the ordered table of entity names and converters
//   conversion.h       Conversion: what a converter works with
//   converter_steps.h  begin_entity, take_attribute, read_entity: steps every converter shares
//   geometry.h         EntityPlane, store_face, store_segment, curve vertices: shared geometry
//   text_layout.h      placing a line of text character by character (TEXT, MTEXT, ATTRIB)
//   vertex_sequence.h  reading the VERTEX entities of a polyline or mesh
//
// Entity converters. Each is called after the code-0 group that names its
// entity, reads the entity's groups up to the next code-0 group, stores the
// geometry in the part model and hands that code-0 group back to the entity
// loop. Offsets are added to the coordinates read (the negated base point in
// a block). Result 1 when handled, 0 when the input ended first or a store
// failed; the code-0 group is handed back in either case, so that a failed
// store never costs the entity that follows.
#pragma once

#include <cstdint>

#include "entities/conversion.h"

namespace tarnex {

int16_t dxf_line(Conversion& cx, double x_offset, double y_offset, double z_offset);
int16_t dxf_point(Conversion& cx, double x_offset, double y_offset, double z_offset);
int16_t dxf_plane(Conversion& cx, double x_offset, double y_offset, double z_offset);
int16_t dxf_circle(Conversion& cx, double x_offset, double y_offset, double z_offset);
int16_t dxf_polyline(Conversion& cx, double x_offset, double y_offset, double z_offset);
int16_t dxf_insert(Conversion& cx, double x_offset, double y_offset, double z_offset);
int16_t dxf_dimension(Conversion& cx, double x_offset, double y_offset, double z_offset);
int16_t dxf_text(Conversion& cx, double x_offset, double y_offset, double z_offset);

// The same converters on the entity loop's record: the code-0 group that
// ends the entity stays there, read once, instead of being handed back. True
// when the record holds it, false when the input ended first. The entity loop
// takes these for the four types; the forms above stay the table's converters,
// which the entity loop's test runs as its plain reference.
bool dxf_line_in_place(Conversion& cx, dxf_group& g, double x_offset, double y_offset, double z_offset);
bool dxf_point_in_place(Conversion& cx, dxf_group& g, double x_offset, double y_offset, double z_offset);
bool dxf_plane_in_place(Conversion& cx, dxf_group& g, double x_offset, double y_offset, double z_offset);
bool dxf_circle_in_place(Conversion& cx, dxf_group& g, double x_offset, double y_offset, double z_offset);

// Radians per degree: angles are read in degrees.
inline constexpr double kDegree = 0.017453292519943295;

// With "--extended": the entity types of later drawings.
int16_t dxf_lwpolyline(Conversion& cx, double x_offset, double y_offset, double z_offset);
int16_t dxf_solid(Conversion& cx, double x_offset, double y_offset, double z_offset);  // SOLID and TRACE
int16_t dxf_spline(Conversion& cx, double x_offset, double y_offset, double z_offset);
int16_t dxf_ellipse(Conversion& cx, double x_offset, double y_offset, double z_offset);
int16_t dxf_leader(Conversion& cx, double x_offset, double y_offset, double z_offset);
int16_t dxf_mtext(Conversion& cx, double x_offset, double y_offset, double z_offset);
int16_t dxf_attrib(Conversion& cx, double x_offset, double y_offset, double z_offset);

// The point (x, y, z) of the plane with extrusion direction (nx, ny, nz), in
// drawing coordinates. The results may be the input variables.
void rotate(double x, double y, double z, double& rx, double& ry, double& rz, double nx, double ny, double nz);

// Polyline sequence readers: vertices to lines, or control points to a curve.
int16_t add_polyline(Conversion& cx, double x_offset, double y_offset, double z_offset, int16_t flags);
int16_t add_curve(Conversion& cx, double x_offset, double y_offset, double z_offset, std::size_t curve, int16_t flags);

// Symbol number of a character in the symbol file (0: none) and its scale.
int get_ascii(int character, double& scale);

}  // namespace tarnex
