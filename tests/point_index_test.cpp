// Point merging through the index must hand out exactly the numbers a plain
// walk of the point list hands out: the first stored point (in storing order)
// whose distance to the new one is at most the tolerance. The walk below is
// that reference; many point sets, built to hit exact duplicates, distances
// right at the tolerance, signed zeros, values whose squares underflow or
// overflow, infinities and NaN, are fed to both.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "driver/alloc_budget.h"
#include "driver/console.h"
#include "driver/settings.h"
#include "driver/status_line.h"
#include "model/part_model.h"
#include "model/records.h"

namespace tarnex {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();

using Point = std::array<double, 3>;

// The plain first-match walk.
class LinearReference {
public:
    explicit LinearReference(double tolerance) : tolerance_(tolerance) {}

    int add(double x, double y, double z) {
        if (tolerance_ >= 0.0) {
            for (std::size_t i = 0; i < points_.size(); ++i) {
                const Point& p = points_[i];
                if (distance(p[0], p[1], p[2], x, y, z) <= tolerance_) return static_cast<int>(i + 1);
            }
        }
        points_.push_back({x, y, z});
        return static_cast<int>(points_.size());
    }
    void reset() { points_.clear(); }
    const std::vector<Point>& points() const { return points_; }

private:
    double tolerance_;
    std::vector<Point> points_;
};

// A part model with nothing but the point list in use.
struct Model {
    explicit Model(double tolerance)
        : status(console, budget), settings{tolerance, "", "OUT"}, model(status, budget, settings) {}

    MemoryConsole console;
    AllocBudget budget;
    StatusLine status;
    RunSettings settings;
    PartModel model;
};

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Deterministic source of coordinates (only the engine's own output is used,
// so the sequence is the same with every standard library).
class Source {
public:
    Source(uint64_t seed, double tolerance) : rng_(seed), tolerance_(tolerance) {
        const double t = tolerance;
        steps_ = {0.1, 0.5, 1.0, 0.25};
        if (std::isfinite(t) && t > 0.0) {
            steps_.push_back(t);
            steps_.push_back(t);
            steps_.push_back(t / 2.0);
            steps_.push_back(t / 5.0);  // 3-4-5 triangles land on the tolerance
            steps_.push_back(t * 0.6);
        }
        step_ = steps_[below(steps_.size())];
    }

    uint64_t bits() { return rng_(); }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
    bool coin(unsigned in) { return rng_() % in == 0; }
    double unit() { return static_cast<double>(rng_() >> 11) * 0x1.0p-53; }  // [0, 1)
    double sign() { return coin(2) ? -1.0 : 1.0; }

    // Kinds of coordinate.
    enum Kind { kLattice, kUniform, kAnyBits, kZeros, kTiny, kHuge, kSpecial, kMixed, kKinds };

    double coordinate(Kind kind) {
        switch (kind) {
            case kLattice: {
                static constexpr double kSums[] = {0.1 + 0.2, 0.3, 0.7 + 0.1, 0.8, 1.1 + 2.2, 3.3, 0.6, 0.4};
                if (coin(8)) return sign() * kSums[below(std::size(kSums))];
                return static_cast<double>(static_cast<int>(below(9)) - 4) * step_;
            }
            case kUniform: {
                const double range =
                    (std::isfinite(tolerance_) && tolerance_ > 0.0 && tolerance_ < 1e300) ? tolerance_ * 8.0 : 10.0;
                return (unit() * 2.0 - 1.0) * range;
            }
            case kAnyBits: return std::bit_cast<double>(bits());
            case kZeros: {
                static constexpr double kValues[] = {0.0, -0.0, 0.0, -0.0, 1.0, -1.0};
                return kValues[below(std::size(kValues))];
            }
            case kTiny: {
                static const double kBases[] = {1e-300,
                                                kDenormMin,
                                                std::ldexp(1.0, -480),
                                                std::ldexp(1.0, -537),
                                                std::ldexp(1.0, -538),
                                                std::sqrt(kDenormMin),
                                                std::ldexp(1.0, -500),
                                                std::ldexp(1.0, -1022),
                                                0.0};
                double v = kBases[below(std::size(kBases))];
                // A few representable steps either way, sometimes scaled.
                int steps = static_cast<int>(below(7)) - 3;
                for (; steps > 0; --steps) v = std::nextafter(v, kInf);
                for (; steps < 0; ++steps) v = std::nextafter(v, -kInf);
                if (coin(5)) v *= 2.0;
                if (coin(5)) v *= 0.5;
                return sign() * v;
            }
            case kHuge: {
                static constexpr double kBases[] = {1e300,  1e308, -1e308, kMax, -kMax, 1e154, 1.3407807929942596e154,
                                                    0.5e308};
                double v = kBases[below(std::size(kBases))];
                // Where the cells of at least four tolerances run out (2^50
                // cells from the origin), and powers of two beyond it, where
                // points far out change the magnitude of their own cells;
                // 2^47 and 2^49 cells out, where the search's reach passes
                // half a cell and where far keys begin.
                const double edge = std::ldexp(4.0 * std::fmax(tolerance_, std::ldexp(1.0, -500)), 50);
                if (std::isfinite(tolerance_) && tolerance_ > 0.0 && std::isfinite(edge) && coin(2)) {
                    const auto pick = below(4);
                    const double base = pick == 0   ? edge / 8.0
                                        : pick == 1 ? edge / 2.0
                                        : pick == 2
                                            ? edge
                                            : std::ldexp(1.0, std::ilogb(edge) + 1 + static_cast<int>(below(3)));
                    v = sign() * (base + (static_cast<double>(below(5)) - 2.0) * 0.6 * tolerance_);
                }
                int steps = static_cast<int>(below(5)) - 2;
                for (; steps > 0; --steps) v = std::nextafter(v, kInf);
                for (; steps < 0; ++steps) v = std::nextafter(v, -kInf);
                return v;
            }
            case kSpecial: {
                static constexpr double kValues[] = {kInf, -kInf, kNaN, -kNaN, 0.0, -0.0, kMax, -kMax, kDenormMin, 1.0};
                return kValues[below(std::size(kValues))];
            }
            case kMixed:
            default: return coordinate(static_cast<Kind>(below(kMixed)));
        }
    }

    // A new point: mostly fresh, sometimes a stored one again or one moved
    // by the tolerance (or a step of it, or a few representable steps).
    Point next(Kind kind, const std::vector<Point>& stored) {
        if (!stored.empty() && coin(4)) {
            Point p = stored[below(stored.size())];
            const std::size_t axis = below(3);
            switch (below(5)) {
                case 0: break;  // the same coordinates again
                case 1:
                    if (std::isfinite(tolerance_)) p[axis] += sign() * tolerance_;
                    break;
                case 2: p[axis] += sign() * step_; break;
                case 3: p[axis] = std::nextafter(p[axis], coin(2) ? kInf : -kInf); break;
                default: p[axis] = coordinate(kind); break;
            }
            return p;
        }
        return {coordinate(kind), coordinate(kind), coordinate(kind)};
    }

private:
    std::mt19937_64 rng_;
    double tolerance_;
    std::vector<double> steps_;
    double step_;
};

const std::vector<double>& tolerances() {
    static const std::vector<double> values = {0.0,
                                               -0.0,
                                               1e-300,
                                               kDenormMin,
                                               1e-160,
                                               std::ldexp(1.0, -500),
                                               std::ldexp(1.0, -499) * 0.75,
                                               1e-9,
                                               1e-7,
                                               0.01,
                                               0.5,
                                               1.0,
                                               1e154,
                                               1e300,
                                               kMax,
                                               kInf,
                                               -1.0,
                                               -kInf,
                                               kNaN};
    return values;
}

std::string describe(double tolerance, const Point& p) {
    char text[160];
    std::snprintf(text, sizeof text, "tolerance %a, point (%a, %a, %a)", tolerance, p[0], p[1], p[2]);
    return text;
}

// Feeds `count` points of one kind to the model and the reference and
// compares every number handed out and every point stored. Returns false at
// the first difference (reported), so that one fault does not flood the log.
bool compare_one_set(double tolerance, Source::Kind kind, uint64_t seed, int count, bool with_resets) {
    Model m(tolerance);
    LinearReference reference(tolerance);
    Source source(seed, tolerance);
    for (int i = 0; i < count; ++i) {
        if (with_resets && source.coin(97)) {
            m.model.reset();
            reference.reset();
        }
        const Point p = source.next(kind, reference.points());
        const int expected = reference.add(p[0], p[1], p[2]);
        const int got = m.model.add_point(p[0], p[1], p[2]);
        if (got != expected) {
            ADD_FAILURE() << "call " << i << " of set (kind " << kind << ", seed " << seed
                          << "): " << describe(tolerance, p) << ": index gave " << got << ", first match is "
                          << expected;
            return false;
        }
    }
    const std::vector<Point>& want = reference.points();
    if (m.model.points.size() != want.size() || m.model.point_count != static_cast<int16_t>(want.size())) {
        ADD_FAILURE() << "point list size " << m.model.points.size() << ", expected " << want.size();
        return false;
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
        const point_rec& got = m.model.points[i];
        if (!same_bits(got.x, want[i][0]) || !same_bits(got.y, want[i][1]) || !same_bits(got.z, want[i][2])) {
            ADD_FAILURE() << "stored point " << i + 1 << " differs: " << describe(tolerance, want[i]);
            return false;
        }
    }
    return true;
}

TEST(PointIndexRandomized, MatchesTheFirstMatchWalkOnManyPointSets) {
    for (std::size_t t = 0; t < tolerances().size(); ++t) {
        for (int kind = 0; kind < Source::kKinds; ++kind) {
            for (uint64_t seed = 1; seed <= 6; ++seed) {
                const uint64_t mixed_seed = seed * 1000003u + t * 7919u + static_cast<uint64_t>(kind) * 104729u;
                const int count = 120 + static_cast<int>(mixed_seed % 240);
                if (!compare_one_set(tolerances()[t], static_cast<Source::Kind>(kind), mixed_seed, count,
                                     seed % 2 == 0))
                    return;
            }
        }
    }
}

// Enough points in enough cells that the index grows several times, with
// resets in between (the index must forget the previous part completely).
TEST(PointIndexRandomized, MatchesOnLargeSetsThroughGrowthAndResets) {
    const double tolerances_here[] = {0.0, 0.01, 0.5};
    for (double tolerance : tolerances_here) {
        for (int kind : {Source::kLattice, Source::kUniform, Source::kMixed}) {
            SCOPED_TRACE(describe(tolerance, {0, 0, 0}));
            if (!compare_one_set(tolerance, static_cast<Source::Kind>(kind), 77 + static_cast<uint64_t>(kind), 4000,
                                 false))
                return;
        }
    }
}

// Parts of many sizes one after another in one model: the table is emptied
// after a part that left it small or mid-sized (a small part after a larger
// one that grew it, a part that grows an emptied table again), and replaced
// by a small table after a large one; every part must then match the walk as
// a fresh one does.
TEST(PointIndexRandomized, MatchesInPartsOfEverySizeAfterResets) {
    for (double tolerance : {0.0, 0.01, 0.5}) {
        SCOPED_TRACE(describe(tolerance, {0, 0, 0}));
        Model m(tolerance);
        LinearReference reference(tolerance);
        Source source(31, tolerance);
        for (int size : {1, 100, 200, 511, 700, 3000, 40, 5000, 2, 900, 130}) {
            m.model.reset();
            reference.reset();
            for (int i = 0; i < size; ++i) {
                const Point p = source.next(Source::kLattice, reference.points());
                ASSERT_EQ(m.model.add_point(p[0], p[1], p[2]), reference.add(p[0], p[1], p[2]))
                    << "part of " << size << " points, call " << i << ": " << describe(tolerance, p);
            }
        }
    }
}

// Point numbers that headed cells in a large part, taken in the next part by
// points that are never merged (NaN, infinities), then a large part again:
// the stale cells of the first part must not come back when the table grows.
TEST(PointIndexRandomized, UnmergedPointsTakeOverNumbersThatHeadedCells) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double tolerance : {0.0, 0.5}) {
        SCOPED_TRACE(describe(tolerance, {0, 0, 0}));
        Model m(tolerance);
        LinearReference reference(tolerance);
        auto add = [&](double x, double y, double z) {
            ASSERT_EQ(m.model.add_point(x, y, z), reference.add(x, y, z)) << describe(tolerance, {x, y, z});
        };
        for (int i = 1; i <= 3000; ++i) add(10.0 * i, 1.0, 2.0);
        m.model.reset();
        reference.reset();
        for (int i = 1; i <= 2500; ++i) add(i % 2 == 0 ? nan : std::numeric_limits<double>::infinity(), 0.0, 0.0);
        // Stored, then found again.
        for (int round = 0; round < 2; ++round)
            for (int i = 1; i <= 3000; ++i) add(7.0 * i, 3.0, 4.0);
    }
}

// A part filled to its last point: the index at its largest, every point
// found again (itself, and moved by less than the tolerance), the point past
// the limit refused; then, after the reset, a small part matches the walk.
TEST(PointIndexRandomized, HandsOutTheSameNumbersInAFullPart) {
    for (double tolerance : {0.0, 0.01, 0.3}) {
        SCOPED_TRACE(describe(tolerance, {0, 0, 0}));
        Model m(tolerance);
        // Lattice points one unit apart, in a shuffled order so that cells
        // of neighbouring points are not stored one after another.
        std::vector<Point> lattice;
        for (int i = 0; i < 33; ++i)
            for (int j = 0; j < 33; ++j)
                for (int k = 0; k < 31; ++k)
                    lattice.push_back(
                        {static_cast<double>(i) - 16.0, static_cast<double>(j) * 1.0, static_cast<double>(k) - 0.5});
        std::mt19937_64 rng(5);
        for (std::size_t i = lattice.size() - 1; i > 0; --i) std::swap(lattice[i], lattice[rng() % (i + 1)]);
        const int limit = PartModel::kMaxRecords;
        ASSERT_GE(lattice.size(), static_cast<std::size_t>(limit) + 1);
        for (int n = 1; n <= limit; ++n) {
            const Point& p = lattice[static_cast<std::size_t>(n) - 1];
            ASSERT_EQ(m.model.add_point(p[0], p[1], p[2]), n);
        }
        EXPECT_EQ(m.model.add_point(lattice[limit][0], lattice[limit][1], lattice[limit][2]), 0);
        EXPECT_NE(m.console.err_text().find("part full: points"), std::string::npos);
        for (int n = limit; n >= 1; n -= 7) {
            const Point& p = lattice[static_cast<std::size_t>(n) - 1];
            ASSERT_EQ(m.model.add_point(p[0], p[1], p[2]), n);
            if (tolerance > 0.0) {
                const double moved = tolerance * 0.5;
                ASSERT_EQ(m.model.add_point(p[0] + moved, p[1] - moved, p[2]), n);
            } else {
                // Not merged: a new point, which the full part refuses.
                ASSERT_EQ(m.model.add_point(p[0] + 0.25, p[1], p[2]), 0);
            }
        }
        m.model.reset();
        LinearReference reference(tolerance);
        Source source(9, tolerance);
        for (int i = 0; i < 300; ++i) {
            const Point p = source.next(Source::kLattice, reference.points());
            ASSERT_EQ(m.model.add_point(p[0], p[1], p[2]), reference.add(p[0], p[1], p[2])) << describe(tolerance, p);
        }
    }
}

// Hand-picked sets where a cell-based search is most likely to go wrong.
TEST(PointIndexRandomized, MatchesOnBoundaryCases) {
    struct Case {
        const char* what;
        double tolerance;
        std::vector<Point> points;
    };
    const double t480 = std::ldexp(1.0, -480);
    const double t537 = std::ldexp(1.0, -537);
    const double tiny_border = std::ldexp(1.5, -535);
    const double close = std::ldexp(0.35, -537);  // twice this squares to 0.49 of the smallest double: 0
    const double apart = std::ldexp(0.36, -537);  // twice this squares to 0.52 of it: not 0
    const std::vector<Case> cases = {
        {"exactly the tolerance apart on each axis",
         0.5,
         {{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}, {0, 0, -0.5}, {1.0, 0, 0}, {0.25, 0.25, 0.25}}},
        {"3-4-5 at the tolerance", 0.5, {{0, 0, 0}, {0.3, 0.4, 0}, {-0.3, 0, 0.4}, {0.3 + 0.3, 0.8, 0}}},
        {"0.1 + 0.2 against 0.3", 0.0, {{0.1 + 0.2, 0, 0}, {0.3, 0, 0}, {0.30000000000000004, 0, 0}}},
        {"0.1 + 0.2 against 0.3 within a tiny tolerance", 1e-300, {{0.3, 0, 0}, {0.1 + 0.2, 0, 0}}},
        {"signed zeros", 0.0, {{-0.0, 0.0, -0.0}, {0.0, -0.0, 0.0}, {-0.0, -0.0, -0.0}}},
        {"squares underflow to 0 near 2^-537",
         0.0,
         {{t537, 0, 0}, {0, 0, 0}, {-t537, t537, -t537}, {2 * t537, 0, 0}, {std::sqrt(kDenormMin), 0, 0}}},
        {"around 2^-480",
         0.0,
         {{t480, 0, 0},
          {std::nextafter(t480, 0.0), 0, 0},
          {std::nextafter(t480, 1.0), 0, 0},
          {0, 0, 0},
          {-t480, 0, 0}}},
        {"denormals", kDenormMin, {{kDenormMin, 0, 0}, {0, 0, 0}, {-kDenormMin, kDenormMin, 0}, {1e-300, 0, 0}}},
        {"huge values whose differences overflow",
         1e300,
         {{1e308, 0, 0}, {-1e308, 0, 0}, {1e308, 1e308, 1e308}, {kMax, 0, 0}, {std::nextafter(kMax, 0.0), 0, 0}}},
        {"infinite tolerance",
         kInf,
         {{kInf, 0, 0}, {kInf, 0, 0}, {1e308, 0, 0}, {-1e308, 0, 0}, {kNaN, 0, 0}, {-kInf, 1, 1}}},
        {"infinite tolerance, finite first", kInf, {{1, 2, 3}, {kInf, 0, 0}, {-kInf, -kInf, -kInf}, {kNaN, 1, 1}}},
        {"infinities with a finite tolerance",
         1.0,
         {{kInf, 0, 0}, {kInf, 0, 0}, {0, 0, 0}, {-kInf, kInf, 0}, {kInf, 0.5, 0}, {1e300, 0, 0}}},
        {"NaN never merges", 0.5, {{kNaN, 0, 0}, {kNaN, 0, 0}, {0, 0, 0}, {0, kNaN, 0}, {0, 0, 0}}},
        {"tolerance too small for the cell width",
         1e-160,
         {{0, 0, 0}, {1e-160, 0, 0}, {2e-160, 0, 0}, {1e-160, 1e-160, 0}, {t537, 0, 0}}},
        {"a later, nearer point does not win", 1.0, {{0, 0, 0}, {1.5, 0, 0}, {0.9, 0, 0}, {1.0, 0, 0}, {2.5, 0, 0}}},
        // Tiny coordinates on either side of a border of their cells (at 1.5
        // cells of 2^-535), just close enough for their difference to square
        // to 0, and just not.
        {"tiny coordinates across a cell border",
         0.0,
         {{tiny_border - close, 0, 0},
          {tiny_border + close, 0, 0},
          {0, tiny_border + close, 0},
          {0, tiny_border - close, 0},
          {0, 0, -tiny_border + close},
          {0, 0, -tiny_border - close},
          {-tiny_border - apart, 0, 0},
          {-tiny_border + apart, 0, 0},
          {tiny_border - close, tiny_border + close, 0},
          {tiny_border + close, tiny_border - close, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model m(c.tolerance);
        LinearReference reference(c.tolerance);
        for (const Point& p : c.points) {
            SCOPED_TRACE(describe(c.tolerance, p));
            const int expected = reference.add(p[0], p[1], p[2]);
            EXPECT_EQ(m.model.add_point(p[0], p[1], p[2]), expected);
        }
    }
}

}  // namespace
}  // namespace tarnex
