// Index of the points of a part for merging: finds the lowest-numbered stored
// point within the tolerance, the same point a walk of the whole list from the
// first point finds, without comparing against every point.
//
// Tolerance 0 merges only points whose distance is exactly 0: their coordinates
// are equal or differ by less than the smallest difference whose square is not
// 0, so points are keyed by their coordinates, tiny ones (where such
// differences occur) by small cells searched with their neighbours; a tolerance
// too small to join any other coordinates is keyed the same way. A larger
// tolerance uses a grid of cells at least four times the tolerance wide: a
// point within it lies in the same cell or, near a cell border, in the
// neighbour across it. Coordinates too far out for cell numbers are keyed by
// their place among the doubles, which there lie at least half a tolerance
// apart. At a finite tolerance nothing is within reach of an infinite
// coordinate; at an infinite one such points are compared one by one.
#pragma once

#include <cstdint>
#include <vector>

#include "model/records.h"

namespace tarnex {

class PointIndex {
    struct Key {
        uint64_t a, b, c;
        bool operator==(const Key&) const = default;
    };

public:
    // Where a point falls in the index, found by `find` and used again by
    // `add` when the same point is then stored.
    struct Probe {
        bool keyed = false;  // in a cell or keyed by its coordinates
        bool loose = false;  // an infinite coordinate at an infinite tolerance: compared one by one
        bool tiny = false;   // tolerance 0: a tiny coordinate other than 0, searched with its neighbours
        Key key{};
        double q[3] = {};  // grid mode: the coordinates in cell widths
    };

    void reset(double tolerance);
    void clear();
    // Number (1-based) of the first stored point within the tolerance, 0 if none.
    int32_t find(const std::vector<point_rec>& points, double x, double y, double z, Probe& probe) const;
    // Records point `number` (the last of `points`), which `find` probed.
    void add(int32_t number, const Probe& probe);

private:
    enum class Mode { kNone, kExact, kGrid };
    struct Slot {
        Key key;
        int32_t head;  // first point number; 0: empty
        int32_t tail;
    };

    bool key_of(double x, double y, double z, Probe& probe) const;
    // Keys on one axis of the cells that a coordinate c (q in cell widths)
    // may find points within the tolerance in; their number.
    static constexpr int kMostAxisKeys = 8;
    int axis_keys(double c, double q, uint64_t (&keys)[kMostAxisKeys]) const;
    int32_t first_match(const std::vector<point_rec>& points, int32_t head, double x, double y, double z,
                        int32_t below) const;
    // first_match in the cell of `key`; 0 when the cell holds no point.
    int32_t match_in_cell(const std::vector<point_rec>& points, const Key& key, double x, double y, double z,
                          int32_t below) const;
    int32_t match_in_cell(const std::vector<point_rec>& points, const Key& key, uint64_t hash, double x, double y,
                          double z, int32_t below) const;
    int32_t first_match_loose(const std::vector<point_rec>& points, double x, double y, double z) const;
    int32_t find_tiny(const std::vector<point_rec>& points, double x, double y, double z) const;
    static constexpr uint64_t kHashA = 0x9E3779B97F4A7C15ULL, kHashB = 0xC2B2AE3D27D4EB4FULL,
                              kHashC = 0x165667B19E3779F9ULL;
    static uint64_t hash_of(const Key& key);
    static uint64_t mix(uint64_t sum);
    // A bit per hash value of the cells in use, eight for every slot of the
    // table: a clear bit says, without a look at the table, that a cell holds
    // no point.
    std::size_t presence_bit(uint64_t hash) const { return static_cast<std::size_t>(hash >> presence_shift_); }
    bool maybe_present(uint64_t hash) const;
    static constexpr std::size_t kFirstSlots = 1024;
    std::size_t slot_for(const Key& key, uint64_t hash) const;
    void grow();

    Mode mode_ = Mode::kExact;
    double tolerance_ = 0.0;
    double cell_ = 0.0;
    double far_from_ = 0.0;  // from this magnitude on, a coordinate may be within the tolerance of a far one
    double near_to_ = 0.0;   // below this magnitude, the reach of a coordinate is below half a cell
    std::vector<Slot> slots_;
    std::vector<uint32_t> used_;
    std::vector<uint64_t> present_;
    int presence_shift_ = 63;     // 64 - log2 of the number of presence bits
    std::vector<int32_t> next_;   // next point number in the same cell, 0: none
    std::vector<int32_t> loose_;  // at an infinite tolerance: points with an infinite coordinate, ascending
};

}  // namespace tarnex
