#include "model/point_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace tarnex {

namespace {

// Below this magnitude two coordinates may differ and still have a difference
// whose square is 0; above it neighbouring values differ by more than that.
const double kTiny = std::ldexp(1.0, -480);
// Below this tolerance two coordinates merge only as they do at tolerance 0:
// equal ones, or tiny ones; coordinates that differ otherwise differ by at
// least 2^-533, the spacing of doubles just below 2^-480.
const double kExactBelow = std::ldexp(1.0, -540);
// Smallest quarter-width of a grid cell: differences below it may square to a
// subnormal or 0, so the computed distance may be much smaller than the difference.
const double kMinHalfCell = std::ldexp(1.0, -500);
// Cell numbers stay within this range (in which they are exact integers).
const double kCellRange = std::ldexp(1.0, 50);
// A point within the tolerance lies at most a quarter cell away on every
// axis, plus what the divisions may have rounded: at most |q| * 2^-53 for
// each of the two cell coordinates and for the reach itself. The reach of a
// query at cell coordinate q is kReach + |q| * kRoundingReach.
constexpr double kReach = 0.26;
const double kRoundingReach = std::ldexp(1.0, -50);

// At tolerance 0, two tiny coordinates (below kTiny) merge when their
// difference squares to 0: when it is at most 2^-537.5. They are keyed by
// cells of 2^-535, numbered to the nearest, which a reach of 2^-537 (a
// quarter cell) covers; a cell holds at most six coordinates that do not
// merge. A key is the cell number's sign and magnitude (below 2^56), set
// out as the sign and magnitude of a double: it lies below the bit pattern
// of any larger coordinate of the same sign, and the cell of 0.0 has the
// bit pattern of 0.0.
const double kTinyCell = std::ldexp(1.0, -535);
const double kTinyReach = std::ldexp(1.0, -537);
uint64_t tiny_key(double c) {
    const int64_t n = static_cast<int64_t>(std::floor(c / kTinyCell + 0.5));
    return n >= 0 ? static_cast<uint64_t>(n) : (uint64_t{1} << 63) | static_cast<uint64_t>(-n);
}
// The key of a coordinate at tolerance 0; `tiny` is set for a tiny one
// other than 0.
uint64_t exact_part(double c, bool& tiny) {
    if (c == 0.0) return 0;  // tiny_key of 0.0 and -0.0
    if (std::fabs(c) < kTiny) {
        tiny = true;
        return tiny_key(c);
    }
    return std::bit_cast<uint64_t>(c);
}

// floor(q) for |q| below 2^53, without a library call: the truncation,
// less one where it rounded a negative q up (-0.0 gives 0, as floor does).
int64_t floor_in_range(double q) {
    const int64_t t = static_cast<int64_t>(q);
    return q < static_cast<double>(t) ? t - 1 : t;
}

// Coordinates beyond the cell range (of 2^50 cells or more, so that any
// coordinate within the tolerance of one is of at least 2^50 cells less the
// tolerance) lie where neighbouring doubles are at least an eighth of a cell
// apart, and so at least half the tolerance: two such coordinates within the
// tolerance are at most two doubles apart (four are searched, for a margin).
// They are keyed by their place in the order of the doubles, eight doubles to
// a key, in a range of keys that no cell number takes.
constexpr int64_t kFarSteps = 4;
int64_t order_of(double c) {
    const int64_t bits = std::bit_cast<int64_t>(c);
    return bits < 0 ? -(bits & INT64_MAX) : bits;  // increasing with c; -0.0 and 0.0 alike
}
uint64_t far_key(int64_t order) { return (uint64_t{1} << 62) + static_cast<uint64_t>(order >> 3); }

}  // namespace

void PointIndex::reset(double tolerance) {
    static_assert(std::bit_cast<uint64_t>(0x1p-480) == kTinyBits);
    static_assert(kMostSlots > 2 * static_cast<std::size_t>(kMostPoints) && kMostSlots - 1 <= 0xFFFF);
    slots_ = {};  // the presence bits are kept in grid mode only
    present_ = {};
    mask_ = 0;
    cells_ = most_cells_ = 0;
    presence_mask_ = 0;
    loose_.clear();
    tolerance_ = tolerance;
    if (!(tolerance >= 0.0))
        mode_ = Mode::kNone;  // negative or NaN: never merge
    else if (tolerance < kExactBelow)
        mode_ = Mode::kExact;
    else {
        mode_ = Mode::kGrid;
        cell_ = 4.0 * std::fmax(tolerance, kMinHalfCell);
        far_from_ = std::ldexp(cell_, 49);
        near_to_ = std::ldexp(cell_, 47);
    }
    if (mode_ != Mode::kNone) new_table(kFirstSlots);
}

void PointIndex::clear() {
    loose_.clear();
    if (cells_ == 0) return;
    cells_ = 0;
    if (slots_.size() > 4 * kFirstSlots) {
        // A large part's table would spread a small part's cells over more
        // memory than its points fill: it starts small again.
        new_table(kFirstSlots);
    } else {
        // A table of at most 16 KiB (and its presence bits) in cache fills
        // faster than even a few dozen cells are found again one by one.
        std::fill(slots_.begin(), slots_.end(), 0u);
        std::fill(present_.begin(), present_.end(), 0);
    }
}

PointIndex::Key PointIndex::key_at(double x, double y, double z, double (&q)[3]) const {
    const double c[3] = {x, y, z};
    uint64_t k[3];
    for (int i = 0; i < 3; ++i) {
        q[i] = c[i] / cell_;
        k[i] = std::fabs(q[i]) < kCellRange ? static_cast<uint64_t>(floor_in_range(q[i])) : far_key(order_of(c[i]));
    }
    return Key{k[0], k[1], k[2]};
}

// The key a stored point (always finite) was filed under.
PointIndex::Key PointIndex::key_of_point(const point_rec& p) const {
    if (mode_ == Mode::kExact) {
        bool tiny = false;
        return Key{exact_part(p.x, tiny), exact_part(p.y, tiny), exact_part(p.z, tiny)};
    }
    double q[3];
    return key_at(p.x, p.y, p.z, q);
}

int PointIndex::axis_keys(double c, double q, uint64_t (&keys)[kMostAxisKeys]) const {
    int n = 0;
    // Cells within the reach; a coordinate just beyond the range may still
    // reach cells inside it.
    if (std::fabs(q) < 2 * kCellRange) {
        const double reach = kReach + std::fabs(q) * kRoundingReach;
        const int64_t hi = static_cast<int64_t>(std::floor(q + reach));
        for (int64_t a = static_cast<int64_t>(std::floor(q - reach)); a <= hi; ++a)
            keys[n++] = static_cast<uint64_t>(a);
    }
    // Keys of the far coordinates within four doubles, wherever such a
    // coordinate can be within the tolerance.
    if (std::fabs(c) >= far_from_) {
        const int64_t order = order_of(c);
        for (int64_t d = -kFarSteps; d <= kFarSteps; ++d) {
            const uint64_t key = far_key(order + d);
            if (n == 0 || keys[n - 1] != key) keys[n++] = key;
        }
    }
    return n;
}

bool PointIndex::present(uint32_t tag) const {
    const std::size_t bit = presence_bit(tag);
    return (present_[bit / 64] >> (bit % 64) & 1) != 0;
}

void PointIndex::mark_present(uint32_t tag) {
    if (mode_ != Mode::kGrid) return;
    const std::size_t bit = presence_bit(tag);
    present_[bit / 64] |= uint64_t{1} << (bit % 64);
}

std::size_t PointIndex::free_slot(uint32_t tag) const {
    std::size_t s = tag & mask_;
    while (head_in(slots_[s]) != 0) s = (s + 1) & mask_;
    return s;
}

void PointIndex::new_table(std::size_t size) {
    slots_.assign(size, 0u);  // all empty
    mask_ = size - 1;
    most_cells_ = size / 2;
    if (mode_ == Mode::kGrid) present_.assign(size * 8 / 64, 0);
    presence_mask_ = size * 8 - 1;
    // The links of every possible point number, kept from part to part: a
    // point's link is set when it is stored.
    if (links_.empty()) links_.resize(static_cast<std::size_t>(kMostPoints) + 1);
}

[[gnu::noinline]] void PointIndex::grow(int32_t last) {
    new_table(std::min(slots_.size() * 4, kMostSlots));
    // The first points of the cells, in the order they were stored; the
    // cells are distinct: each goes to the first free slot from its home.
    uint32_t* const slots = slots_.data();
    const std::size_t mask = mask_;
    const Link* const links = links_.data();
    for (std::size_t n = 1; n <= static_cast<std::size_t>(last); ++n) {
        const Link link = links[n];
        if (link.tail == 0) continue;
        std::size_t s = link.tag & mask;
        while (head_in(slots[s]) != 0) s = (s + 1) & mask;
        slots[s] = slot_of(link.tag, static_cast<int16_t>(n));
    }
    if (mode_ == Mode::kGrid)
        for (std::size_t n = 1; n <= static_cast<std::size_t>(last); ++n)
            if (links[n].tail != 0) mark_present(links[n].tag);
}

int32_t PointIndex::first_match(const std::vector<point_rec>& points, int32_t head, double x, double y, double z,
                                int32_t below) const {
    for (int32_t n = head; n != 0 && n < below; n = links_[static_cast<std::size_t>(n)].next) {
        // Equal coordinates are at distance 0, within any tolerance the index
        // is used for (points in cells are finite; infinite ones, whose
        // distance is NaN, are loose); only other points need the distance.
        const point_rec& p = points[static_cast<std::size_t>(n) - 1];
        if ((p.x == x && p.y == y && p.z == z) || distance(p.x, p.y, p.z, x, y, z) <= tolerance_) return n;
    }
    return 0;
}

// A slot whose tag equals the key's is its cell when the key of the cell's
// first point is the key; the table always keeps a free slot, which ends
// every search.
[[gnu::always_inline]] inline int32_t PointIndex::head_of(const std::vector<point_rec>& points, const Key& key,
                                                          uint32_t tag, bool grid) const {
    if (grid && !present(tag)) return 0;
    const uint16_t check = check_of(tag);
    for (std::size_t s = tag & mask_;; s = (s + 1) & mask_) {
        const uint32_t slot = slots_[s];
        const int16_t head = head_in(slot);
        if (head == 0) return 0;
        if (check_in(slot) == check && key_of_point(points[static_cast<std::size_t>(head) - 1]) == key) return head;
    }
}

[[gnu::always_inline]] inline int32_t PointIndex::own_head(const std::vector<point_rec>& points, Probe& probe, double x,
                                                           double y, double z, bool& equal) const {
    equal = false;
    const uint16_t check = check_of(probe.tag);
    for (std::size_t s = probe.tag & mask_;; s = (s + 1) & mask_) {
        const uint32_t slot = slots_[s];
        const int16_t head = head_in(slot);
        if (head != 0 && check_in(slot) != check) continue;
        if (head != 0) {
            // A first point of the same coordinates is in the point's cell.
            const point_rec& p = points[static_cast<std::size_t>(head) - 1];
            equal = p.x == x && p.y == y && p.z == z;
            if (!equal && !(key_of_point(p) == probe.key)) continue;
        }
        probe.slot = static_cast<int32_t>(s);
        return head;
    }
}

[[gnu::always_inline]] inline int32_t PointIndex::match_in_cell(const std::vector<point_rec>& points, const Key& key,
                                                                uint32_t tag, bool grid, double x, double y, double z,
                                                                int32_t below) const {
    const int32_t head = head_of(points, key, tag, grid);
    return head == 0 ? 0 : first_match(points, head, x, y, z, below);  // most cells probed are empty
}

// A point with a tiny coordinate, at tolerance 0: it may merge with one in
// the neighbouring tiny cell. Kept apart from the usual path.
[[gnu::noinline]] int32_t PointIndex::find_tiny(const std::vector<point_rec>& points, double x, double y, double z,
                                                Probe& probe) const {
    int32_t below = INT32_MAX;
    uint64_t keys[3][2];
    int counts[3];
    const double c[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(c[i]) < kTiny) {
            keys[i][0] = tiny_key(c[i] - kTinyReach);
            keys[i][1] = tiny_key(c[i] + kTinyReach);
            counts[i] = keys[i][0] == keys[i][1] ? 1 : 2;
        } else {
            keys[i][0] = std::bit_cast<uint64_t>(c[i]);
            counts[i] = 1;
        }
    }
    for (int i = 0; i < counts[0]; ++i)
        for (int j = 0; j < counts[1]; ++j)
            for (int l = 0; l < counts[2]; ++l) {
                const Key key{keys[0][i], keys[1][j], keys[2][l]};
                if (int32_t n = match_in_cell(points, key, tag_of(sum_of(key)), false, x, y, z, below)) below = n;
            }
    bool equal;
    own_head(points, probe, x, y, z, equal);  // where the point goes if it is stored
    return below == INT32_MAX ? 0 : below;
}

int32_t PointIndex::find(const std::vector<point_rec>& points, double x, double y, double z, Probe& probe) const {
    probe.keyed = false;
    probe.loose = false;
    probe.slot = -1;
    if (mode_ == Mode::kNone) return 0;
    // NaN is never within any distance and never stored. At a finite
    // tolerance nothing is within reach of an infinite coordinate, nor it
    // within reach of anything: it is neither compared nor stored.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        if (std::isnan(x) || std::isnan(y) || std::isnan(z)) return 0;
        probe.loose = mode_ == Mode::kGrid && !std::isfinite(tolerance_);
        if (!probe.loose || points.empty()) return 0;
        // An infinite coordinate at an infinite tolerance: compare with
        // every point, as a plain walk does.
        for (std::size_t i = 0; i < points.size(); ++i)
            if (distance(points[i].x, points[i].y, points[i].z, x, y, z) <= tolerance_)
                return static_cast<int32_t>(i + 1);
        return 0;
    }
    probe.keyed = true;
    if (mode_ == Mode::kExact) {
        bool tiny = false;
        probe.key = Key{exact_part(x, tiny), exact_part(y, tiny), exact_part(z, tiny)};
        probe.tag = tag_of(sum_of(probe.key));
        if (slots_.empty()) return 0;
        // Zeros and larger coordinates: the one cell of the point's key.
        bool equal;
        if (!tiny) return first_match(points, own_head(points, probe, x, y, z, equal), x, y, z, INT32_MAX);
        return find_tiny(points, x, y, z, probe);
    }
    probe.key = key_at(x, y, z, probe.q);
    const uint64_t own_sum = sum_of(probe.key);
    probe.tag = tag_of(own_sum);
    if (slots_.empty()) return first_match_loose(points, x, y, z);
    // The point's own slot is needed whether it merges or is stored: it is
    // fetched while the neighbours are searched.
    __builtin_prefetch(&slots_[probe.tag & mask_]);
    // Only the cells that the query's reach touches on every axis: its own
    // and, where it comes near a cell border, the neighbour across it.
    int32_t best = first_match_loose(points, x, y, z);
    int32_t below = best == 0 ? INT32_MAX : best;
    if (std::fabs(x) < near_to_ && std::fabs(y) < near_to_ && std::fabs(z) < near_to_) {
        // The usual point, far from the end of the range: cell numbers only,
        // and a reach below half a cell. On each axis the cells from
        // floor(q - reach) to floor(q + reach) are the point's own cell k and,
        // where q - reach falls below k or q + reach reaches k + 1, the
        // neighbour on that side (never both): two comparisons, no floor.
        int64_t lo[3], hi[3];
        const uint64_t own[3] = {probe.key.a, probe.key.b, probe.key.c};
        for (int i = 0; i < 3; ++i) {
            const double reach = kReach + std::fabs(probe.q[i]) * kRoundingReach;
            const int64_t k = static_cast<int64_t>(own[i]);
            const double kd = static_cast<double>(k);
            lo[i] = probe.q[i] - reach < kd ? k - 1 : k;
            hi[i] = probe.q[i] + reach >= kd + 1.0 ? k + 1 : k;
        }
        // The hash sums a term per axis: the neighbour across a border
        // adds that axis's constant. The (at most eight) cells are listed
        // first, an axis with a neighbour doubling the list, then probed,
        // the own cell last; the result is the lowest match in any of them,
        // whatever the order.
        Key cells[8];
        uint64_t sums[8];
        cells[0] = Key{static_cast<uint64_t>(lo[0]), static_cast<uint64_t>(lo[1]), static_cast<uint64_t>(lo[2])};
        sums[0] = sum_of(cells[0]);
        int count = 1;
        if (hi[0] != lo[0]) {
            cells[1] = Key{cells[0].a + 1, cells[0].b, cells[0].c};
            sums[1] = sums[0] + kHashA;
            count = 2;
        }
        if (hi[1] != lo[1]) {
            for (int k = 0; k < count; ++k) {
                cells[count + k] = Key{cells[k].a, cells[k].b + 1, cells[k].c};
                sums[count + k] = sums[k] + kHashB;
            }
            count *= 2;
        }
        if (hi[2] != lo[2]) {
            for (int k = 0; k < count; ++k) {
                cells[count + k] = Key{cells[k].a, cells[k].b, cells[k].c + 1};
                sums[count + k] = sums[k] + kHashC;
            }
            count *= 2;
        }
        // The own cell first: a stored point equal to this one is the first
        // match (nothing earlier was within the tolerance of it), so the
        // neighbours need no search.
        bool equal;
        const int32_t own_first = own_head(points, probe, x, y, z, equal);
        if (equal) return own_first;
        for (int k = 0; k < count; ++k)
            if (sums[k] != own_sum || !(cells[k] == probe.key))
                if (int32_t n = match_in_cell(points, cells[k], tag_of(sums[k]), true, x, y, z, below)) below = n;
        if (own_first != 0)
            if (int32_t n = first_match(points, own_first, x, y, z, below)) below = n;
        return below == INT32_MAX ? 0 : below;
    }
    // Far-out coordinates: the cells within the reach on every axis (from
    // floor(q - reach) to floor(q + reach)) and the far keys near them.
    uint64_t keys[3][kMostAxisKeys];
    const int n0 = axis_keys(x, probe.q[0], keys[0]);
    const int n1 = axis_keys(y, probe.q[1], keys[1]);
    const int n2 = axis_keys(z, probe.q[2], keys[2]);
    for (int i = 0; i < n0; ++i)
        for (int j = 0; j < n1; ++j)
            for (int l = 0; l < n2; ++l) {
                const Key key{keys[0][i], keys[1][j], keys[2][l]};
                if (int32_t n = match_in_cell(points, key, tag_of(sum_of(key)), true, x, y, z, below)) below = n;
            }
    bool equal;
    own_head(points, probe, x, y, z, equal);  // where the point goes if it is stored
    return below == INT32_MAX ? 0 : below;
}

int32_t PointIndex::first_match_loose(const std::vector<point_rec>& points, double x, double y, double z) const {
    for (int32_t n : loose_) {
        const point_rec& p = points[static_cast<std::size_t>(n) - 1];
        if (distance(p.x, p.y, p.z, x, y, z) <= tolerance_) return n;
    }
    return 0;
}

void PointIndex::add(int32_t number, const Probe& probe) {
    const std::size_t n = static_cast<std::size_t>(number);
    if (!probe.keyed) {
        // Not in a cell; with merging, its link says so to grow().
        if (!links_.empty()) links_[n] = Link{0, 0, 0};
        if (probe.loose) loose_.push_back(number);
        return;
    }
    const int16_t n16 = static_cast<int16_t>(number);
    if (probe.slot >= 0) {
        const int16_t cell_head = head_in(slots_[static_cast<std::size_t>(probe.slot)]);
        if (cell_head != 0) {
            // The point's cell is in use: the point joins its chain.
            links_[n] = Link{0, 0, 0};
            Link& head = links_[static_cast<std::size_t>(cell_head)];
            links_[static_cast<std::size_t>(head.tail)].next = n16;
            head.tail = n16;
            return;
        }
    }
    // A new cell, in the free slot that the search ended at unless the
    // table has to grow.
    const bool full = cells_ >= most_cells_;
    if (full) grow(number - 1);
    const std::size_t s = full || probe.slot < 0 ? free_slot(probe.tag) : static_cast<std::size_t>(probe.slot);
    ++cells_;
    links_[n] = Link{0, n16, probe.tag};
    slots_[s] = slot_of(probe.tag, n16);
    mark_present(probe.tag);
}

}  // namespace tarnex
