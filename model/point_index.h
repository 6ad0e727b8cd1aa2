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

#include <bit>
#include <cmath>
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
    // Point numbers run from 1 to this (a part's limit); chains store them in 16 bits.
    static constexpr int32_t kMostPoints = 32767;

    // Where a point falls in the index, found by `find` and used again by
    // `add` when the same point is then stored.
    struct Probe {
        bool keyed;    // in a cell or keyed by its coordinates
        bool loose;    // an infinite coordinate at an infinite tolerance: compared one by one
        uint32_t tag;  // the upper half of the key's hash
        int32_t slot;  // the slot of the point's cell, or the free slot for it; -1: not looked up
        Key key;
        double q[3];  // grid mode: the coordinates in cell widths
    };

    void reset(double tolerance);
    // Forgets the points of the part.
    void clear();
    // The usual path at tolerance 0: a point equal to the first point of a
    // cell, or one of usual coordinates whose cell is not in use. `point`:
    // the number of the point it merges with; else `slot`: the free slot for
    // the new cell of a point to store with `add_new`, or -1 when `find`
    // must decide.
    struct Quick {
        int32_t point;
        int32_t slot;
        uint32_t tag;
    };
    [[gnu::always_inline]] Quick find_quick(const std::vector<point_rec>& points, double x, double y, double z) const {
        if (mode_ != Mode::kExact) return {0, -1, 0};
        const uint64_t bx = plain_key(x), by = plain_key(y), bz = plain_key(z);
        const uint32_t tag = tag_of(sum_of(Key{bx, by, bz}));
        const uint16_t check = check_of(tag);
        for (std::size_t s = tag & mask_;; s = (s + 1) & mask_) {
            const uint32_t slot = slots_[s];
            if (head_in(slot) == 0) {
                // No cell of this tag: a point with usual coordinates is new.
                if (unusual(bx) || unusual(by) || unusual(bz)) return {0, -1, 0};
                return {0, static_cast<int32_t>(s), tag};
            }
            if (check_in(slot) != check) continue;
            const point_rec& p = points[static_cast<std::size_t>(head_in(slot)) - 1];
            // A stored point had no earlier one within the tolerance, so
            // nothing before it is within the tolerance of a point equal to
            // it: that point is the first match.
            if (p.x == x && p.y == y && p.z == z) return {head_in(slot), 0, 0};
            return {0, -1, 0};  // another point of this tag: the whole search decides
        }
    }
    // Records point `number` (the last of `points`) in a new cell, as found
    // by `find_quick` (tolerance 0: no presence bits).
    [[gnu::always_inline]] void add_new(int32_t number, const Quick& quick) {
        std::size_t s = static_cast<std::size_t>(quick.slot);
        if (cells_ >= most_cells_) {
            grow(number - 1);
            s = free_slot(quick.tag);
        }
        ++cells_;
        const int16_t n16 = static_cast<int16_t>(number);
        links_[static_cast<std::size_t>(number)] = Link{0, n16, quick.tag};
        slots_[s] = slot_of(quick.tag, n16);
    }
    // True when a stored point of these coordinates is within the tolerance
    // of them: points merge and the coordinates are finite. Such a point is
    // then the first within the tolerance of itself, or comes after that
    // first one, which later points come after.
    bool merges_again(double x, double y, double z) const {
        return mode_ != Mode::kNone && std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
    }
    // Number (1-based) of the first stored point within the tolerance, 0 if none.
    int32_t find(const std::vector<point_rec>& points, double x, double y, double z, Probe& probe) const;
    // Records point `number` (the last of `points`, at most kMostPoints), which `find` probed.
    void add(int32_t number, const Probe& probe);

private:
    enum class Mode { kNone, kExact, kGrid };
    // A slot of the table: the first point of a cell in use (0: empty) in
    // its lower half, the upper half of the cell's tag, whose lower half is
    // its home slot, in its upper half. The key itself is that of the first
    // point.
    static uint32_t slot_of(uint32_t tag, int16_t head) { return (tag & 0xFFFF0000u) | static_cast<uint16_t>(head); }
    static int16_t head_in(uint32_t slot) { return static_cast<int16_t>(slot & 0xFFFFu); }
    static uint16_t check_in(uint32_t slot) { return static_cast<uint16_t>(slot >> 16); }
    static uint16_t check_of(uint32_t tag) { return static_cast<uint16_t>(tag >> 16); }
    // By point number: the next point of the same cell (0: none), for a
    // cell's first point the last one and the cell's tag (which the table
    // grows by), for any other point 0 and 0.
    struct Link {
        int16_t next;
        int16_t tail;
        uint32_t tag;
    };

    Key key_at(double x, double y, double z, double (&q)[3]) const;
    Key key_of_point(const point_rec& p) const;
    // Keys on one axis of the cells that a coordinate c (q in cell widths)
    // may find points within the tolerance in; their number.
    static constexpr int kMostAxisKeys = 8;
    int axis_keys(double c, double q, uint64_t (&keys)[kMostAxisKeys]) const;
    int32_t first_match(const std::vector<point_rec>& points, int32_t head, double x, double y, double z,
                        int32_t below) const;
    // The first point of the cell of `key`, 0 when no point is in it;
    // `grid`: grid mode, whose presence bits are looked at first.
    int32_t head_of(const std::vector<point_rec>& points, const Key& key, uint32_t tag, bool grid) const;
    // head_of for the point's own cell, which also notes in `probe` the
    // slot that holds the cell or would hold it; `equal`: that first point
    // has the point's coordinates.
    int32_t own_head(const std::vector<point_rec>& points, Probe& probe, double x, double y, double z,
                     bool& equal) const;
    int32_t match_in_cell(const std::vector<point_rec>& points, const Key& key, uint32_t tag, bool grid, double x,
                          double y, double z, int32_t below) const;
    int32_t first_match_loose(const std::vector<point_rec>& points, double x, double y, double z) const;
    int32_t find_tiny(const std::vector<point_rec>& points, double x, double y, double z, Probe& probe) const;
    static constexpr uint64_t kHashA = 0x9E3779B97F4A7C15ULL, kHashB = 0xC2B2AE3D27D4EB4FULL,
                              kHashC = 0x165667B19E3779F9ULL;
    static uint64_t sum_of(const Key& key) { return key.a * kHashA + key.b * kHashB + key.c * kHashC; }
    static uint32_t tag_of(uint64_t h) {
        h ^= h >> 32;  // coordinates often differ only in their high bits
        h *= 0xD6E8FEB86659FD93ULL;
        return static_cast<uint32_t>(h >> 32);
    }
    // At tolerance 0, the keys of coordinates other than tiny ones are their
    // bit patterns, 0.0 and -0.0 alike (adding 0.0 turns -0.0 into 0.0 and
    // keeps every other value); infinite ones and NaN have none.
    static constexpr uint64_t kMagnitude = ~(uint64_t{1} << 63);
    static constexpr uint64_t kTinyBits = uint64_t{1023 - 480} << 52;  // 2^-480
    static constexpr uint64_t kInfBits = uint64_t{0x7FF} << 52;
    static constexpr bool tiny(uint64_t bits) { return (bits & kMagnitude) - 1 < kTinyBits - 1; }
    static constexpr bool unusual(uint64_t bits) { return tiny(bits) | ((bits & kMagnitude) >= kInfBits); }
    static uint64_t plain_key(double c) { return std::bit_cast<uint64_t>(c + 0.0); }
    // In grid mode, a bit per tag value of the cells in use (its low bits),
    // eight for every slot of the table: a clear bit says, without a look at
    // the table, that a cell holds no point.
    std::size_t presence_bit(uint32_t tag) const { return tag & presence_mask_; }
    bool present(uint32_t tag) const;  // grid mode only
    void mark_present(uint32_t tag);
    static constexpr std::size_t kFirstSlots = 1024;
    static constexpr std::size_t kMostSlots = 65536;  // twice the cells of a full part; tags' lower half
    std::size_t free_slot(uint32_t tag) const;
    // A table of `size` empty slots (and presence bits in grid mode).
    void new_table(std::size_t size);
    // Makes the table four times as large (few moves of the cells for a
    // large part), moving the cells of points 1 to `last` into it.
    void grow(int32_t last);

    Mode mode_ = Mode::kNone;  // until reset()
    double tolerance_ = 0.0;
    double cell_ = 0.0;
    double far_from_ = 0.0;        // from this magnitude on, a coordinate may be within the tolerance of a far one
    double near_to_ = 0.0;         // below this magnitude, the reach of a coordinate is below half a cell
    std::vector<uint32_t> slots_;  // empty only without merging
    std::size_t mask_ = 0;         // slots_.size() - 1
    std::size_t cells_ = 0;        // cells in use
    std::size_t most_cells_ = 0;   // cells the table holds before it grows: half its slots
    std::vector<uint64_t> present_;
    std::size_t presence_mask_ = 0;
    std::vector<Link> links_;     // of every possible point number, kept from part to part
    std::vector<int32_t> loose_;  // at an infinite tolerance: points with an infinite coordinate, ascending
};

}  // namespace tarnex
