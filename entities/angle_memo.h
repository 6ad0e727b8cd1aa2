// The cosines and sines of the angles met last. Drawings use few distinct
// angles for arcs and inserts (0, 90, 180, 270 degrees and a handful of
// others), so most find theirs here instead of calling the library again.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace tarnex {

struct CosSin {
    double cos = 1.0, sin = 0.0;
};

// A table keyed by the angle's bits: an angle is found only when its bits
// are exactly those kept, so -0.0 and +0.0, and NaNs of different payloads,
// are different angles. The values are those std::cos and std::sin give.
// The bits choose a set of two slots, the one used last first: two angles
// that share a set both stay, which a single slot per set would not allow
// (two dozen angles in a few dozen single slots collide several times).
class AngleMemo {
public:
    static constexpr int kSetBits = 6;
    static constexpr std::size_t kSets = std::size_t{1} << kSetBits;

    AngleMemo() {
        const Slot zero{std::bit_cast<std::uint64_t>(0.0), {std::cos(0.0), std::sin(0.0)}};
        sets_.fill({zero, zero});
    }

    CosSin of(double angle) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(angle);
        Set& set = sets_[set_of(bits)];
        if (set[0].bits != bits) {
            if (set[1].bits == bits) {
                std::swap(set[0], set[1]);
            } else {
                set[1] = set[0];
                set[0] = {bits, {std::cos(angle), std::sin(angle)}};
            }
        }
        return set[0].values;
    }

    // The set of an angle of these bits: the top bits of their product with
    // an odd constant, which mixes the mantissa's low bits into them.
    static std::size_t set_of(std::uint64_t bits) {
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15u) >> (64 - kSetBits));
    }

private:
    struct Slot {
        std::uint64_t bits;
        CosSin values;
    };
    using Set = std::array<Slot, 2>;
    std::array<Set, kSets> sets_;
};

}  // namespace tarnex
