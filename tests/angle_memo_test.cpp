// The memo of arc angles' cosines and sines: every answer bit for bit that of
// std::cos and std::sin, whatever angles came before and wherever they fall.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "entities/angle_memo.h"
#include "entities/entities.h"

namespace tarnex::test {
namespace {

uint64_t bits_of(double v) { return std::bit_cast<uint64_t>(v); }

void expect_library_values(AngleMemo& memo, double angle) {
    const CosSin got = memo.of(angle);
    EXPECT_EQ(bits_of(got.cos), bits_of(std::cos(angle))) << "cos of " << angle << " (bits " << bits_of(angle) << ")";
    EXPECT_EQ(bits_of(got.sin), bits_of(std::sin(angle))) << "sin of " << angle << " (bits " << bits_of(angle) << ")";
}

// Angles of every kind: whole degrees as a drawing gives them, random radians
// small and large, both zeros, infinities, NaNs of several payloads and signs,
// subnormals and the extremes.
std::vector<double> angle_pool() {
    std::vector<double> pool;
    for (int degrees : {0, 15, 30, 45, 60, 90, 120, 135, 180, 225, 270, 300, 315, 360, -90, -180, 720})
        pool.push_back(degrees * kDegree);
    std::mt19937_64 random(84);
    std::uniform_real_distribution<double> radians(-7.0, 7.0);
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    for (int i = 0; i < 40; ++i) pool.push_back(radians(random));
    for (int i = 0; i < 10; ++i) pool.push_back(wide(random));
    const double inf = std::numeric_limits<double>::infinity();
    pool.insert(pool.end(), {0.0, -0.0, inf, -inf, std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 1e300});
    for (uint64_t nan : {0x7ff8000000000000u, 0xfff8000000000000u, 0x7ff8000000000001u, 0x7ff0000000000001u,
                         0x7fffffffffffffffu, 0xfff0000000abcdefu})
        pool.push_back(std::bit_cast<double>(nan));
    return pool;
}

TEST(AngleMemo, RandomAndRepeatedAnglesGiveTheLibraryValues) {
    const std::vector<double> pool = angle_pool();
    AngleMemo memo;
    // Each angle first once in order, then in a random order many times: new
    // angles, repeated ones and evicted ones, all against the library.
    for (double a : pool) expect_library_values(memo, a);
    std::mt19937_64 random(3);
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    for (int i = 0; i < 20000; ++i) expect_library_values(memo, pool[pick(random)]);
}

// A fresh memo holds +0.0 in every slot: -0.0 is another angle, whose sine
// is -0.0, and both stay apart however they alternate.
TEST(AngleMemo, SignedZerosStayApart) {
    AngleMemo memo;
    for (int i = 0; i < 4; ++i) {
        const CosSin minus = memo.of(-0.0), plus = memo.of(0.0);
        EXPECT_EQ(bits_of(minus.sin), bits_of(-0.0));
        EXPECT_EQ(bits_of(plus.sin), bits_of(0.0));
        EXPECT_EQ(minus.cos, 1.0);
        EXPECT_EQ(plus.cos, 1.0);
    }
}

// Angles that share a set: two of them both stay, a third evicts the one
// used less recently. In every order the values stay those of the library.
TEST(AngleMemo, AnglesOfOneSet) {
    std::map<std::size_t, std::vector<double>> by_set;
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> radians(-7.0, 7.0);
    std::vector<double> same;
    while (same.size() < 4) {
        const double a = radians(random);
        std::vector<double>& group = by_set[AngleMemo::set_of(bits_of(a))];
        group.push_back(a);
        if (group.size() == 4) same = group;
    }
    const std::vector<std::vector<int>> orders = {
        {0, 1, 0, 1, 0, 1},           // two alternating
        {0, 1, 2, 0, 1, 2, 0, 1, 2},  // three in turn: each evicted before it comes back
        {0, 1, 2, 2, 1, 0, 3, 0, 3, 1, 2, 3},
        {3, 3, 2, 3, 1, 3, 0, 3},
    };
    for (const std::vector<int>& order : orders) {
        AngleMemo memo;
        for (int k : order) {
            SCOPED_TRACE(k);
            expect_library_values(memo, same[static_cast<std::size_t>(k)]);
        }
    }
    // Zeros and NaNs in the set of +0.0, which every slot holds at first.
    const std::size_t zero_set = AngleMemo::set_of(bits_of(0.0));
    std::vector<double> with_zero = {0.0, -0.0};
    for (uint64_t b = 0x7ff8000000000000u; with_zero.size() < 5; ++b)
        if (AngleMemo::set_of(b) == zero_set) with_zero.push_back(std::bit_cast<double>(b));
    AngleMemo memo;
    for (int round = 0; round < 3; ++round)
        for (double a : with_zero) expect_library_values(memo, a);
}

}  // namespace
}  // namespace tarnex::test
