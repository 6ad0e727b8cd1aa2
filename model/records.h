// Records of the part model and the distance between two points.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "driver/budgeted_list.h"

namespace tarnex {

// Every TX3 file holds exactly this many parts.
inline constexpr int16_t kPartsPerFile = 96;

struct point_rec {
    double x, y, z;
    int16_t layer;
    int16_t colour;
};

struct line_rec {
    int16_t start, end;
    int16_t layer, colour;
};

struct plane_rec {
    int16_t first, second;  // second 0 marks the last pair of a face
    int16_t layer, colour;
};

struct circle_rec {
    int16_t points[5];  // centre first
    int16_t layer, colour;
};

struct sub_rec {
    int16_t sub_num;
    int16_t file_num;
    char name[9];
    int16_t point;
    double matrix[9];  // row by row: images of the x, y and z axes
};

struct curve_vertex {
    int16_t point;
};

struct curve_rec {
    BudgetedList<curve_vertex> vertices;
    int16_t layer, colour;
};

inline double distance(double x1, double y1, double z1, double x2, double y2, double z2) {
    double dx = x1 - x2, dy = y1 - y2, dz = z1 - z2;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Absolute value of a 16-bit colour, formed as 16 bits.
inline int16_t abs16(int16_t v) { return static_cast<int16_t>(v < 0 ? -static_cast<int32_t>(v) : v); }

}  // namespace tarnex
