// The budgeted list: every append asks the budget once, whether the record
// lands in room already taken or the list grows, and a refusal (by the budget
// or the heap) leaves the list as it was.
#include "driver/budgeted_list.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "driver/alloc_budget.h"

namespace tarnex {
namespace {

constexpr int kAppends = 12;

// The records a list of `kAppends` appends keeps and each append's result,
// for a budget that refuses the `fail_at`-th allocation (0: none) and grants
// `limit` in all (negative: no limit).
struct Expected {
    std::vector<int> kept;
    std::vector<bool> results;
};
Expected expected_of(int fail_at, int limit) {
    Expected e;
    int granted = 0;
    for (int i = 1; i <= kAppends; ++i) {
        const bool ok = i != fail_at && (limit < 0 || granted < limit);
        if (ok) {
            ++granted;
            e.kept.push_back(i);
        }
        e.results.push_back(ok);
    }
    return e;
}

// Appends the records 1 to kAppends (as T, each by add(list, i), by default
// append(make(i))) with room for `reserved` of them taken first, under the
// budget described, and compares with the plain account of expected_of.
template <typename T, typename Make, typename Add>
void check_appends(std::size_t reserved, int fail_at, int limit, Make make, Add add) {
    SCOPED_TRACE("reserved " + std::to_string(reserved) + ", fail at " + std::to_string(fail_at) + ", limit " +
                 std::to_string(limit));
    AllocBudget budget;
    if (fail_at > 0) budget.fail_once_at(fail_at);
    if (limit >= 0) budget.limit(limit);
    BudgetedList<T> list(budget);
    list.reserve(reserved);
    std::vector<bool> results;
    for (int i = 1; i <= kAppends; ++i) results.push_back(add(list, i));
    const Expected e = expected_of(fail_at, limit);
    EXPECT_EQ(results, e.results);
    EXPECT_EQ(budget.asked(), kAppends);
    ASSERT_EQ(list.size(), e.kept.size());
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i], make(e.kept[i])) << "record " << i;
}

template <typename T, typename Make>
void check_appends(std::size_t reserved, int fail_at, int limit, Make make) {
    check_appends<T>(reserved, fail_at, limit, make,
                     [&make](BudgetedList<T>& list, int i) { return list.append(make(i)); });
}

// A record of the kind the part model keeps: fields of two sizes and padding.
struct Mixed {
    double x;
    int16_t a, b;
    bool operator==(const Mixed&) const = default;
};
static_assert(std::is_trivially_copyable_v<Mixed>);

// Lists with room for none, some or all of the records: the same answers,
// requests and records, for trivial records and for records that own memory.
TEST(BudgetedList, RoomTakenOrNotTheSameAppends) {
    for (std::size_t reserved :
         {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{kAppends}, std::size_t{2 * kAppends}}) {
        for (int fail_at = 0; fail_at <= kAppends + 1; ++fail_at) {
            check_appends<int>(reserved, fail_at, -1, [](int i) { return i * 7; });
            check_appends<std::string>(reserved, fail_at, -1,
                                       [](int i) { return std::string(static_cast<std::size_t>(20 + i), 'a'); });
        }
        for (int limit : {0, 1, 4, kAppends - 1, kAppends}) {
            check_appends<int>(reserved, 0, limit, [](int i) { return -i; });
            check_appends<std::string>(reserved, 3, limit, [](int i) { return std::to_string(i); });
        }
    }
}

// A record formed in place from its fields: the same answers, requests and
// records as its append, in room taken or not.
TEST(BudgetedList, RecordFormedInPlaceAsAppended) {
    const auto make = [](int i) {
        return Mixed{i * 0.25 - 1.0, static_cast<int16_t>(i), static_cast<int16_t>(-3 * i)};
    };
    const auto emplace = [](BudgetedList<Mixed>& list, int i) {
        return list.emplace(i * 0.25 - 1.0, static_cast<int16_t>(i), static_cast<int16_t>(-3 * i));
    };
    for (std::size_t reserved : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{kAppends}}) {
        for (int fail_at = 0; fail_at <= kAppends + 1; ++fail_at)
            check_appends<Mixed>(reserved, fail_at, -1, make, emplace);
        for (int limit : {0, 1, 4, kAppends}) check_appends<Mixed>(reserved, 2, limit, make, emplace);
    }
}

// A record whose move may throw goes the growing way, room or not; one whose
// move runs out of memory is not kept, the list keeps what it held and the
// budget was asked for it.
struct Fragile {
    int value = 0;
    bool fails = false;
    Fragile(int v, bool f) : value(v), fails(f) {}
    Fragile(const Fragile& other) : value(other.value), fails(other.fails) {
        if (fails) throw std::bad_alloc();
    }
    Fragile(Fragile&& other) : value(other.value), fails(other.fails) {
        if (fails) throw std::bad_alloc();
    }
    Fragile& operator=(const Fragile&) = default;
};
static_assert(!std::is_nothrow_move_constructible_v<Fragile>);

TEST(BudgetedList, RecordThatRunsOutOfMemoryIsNotKept) {
    for (std::size_t reserved : {std::size_t{0}, std::size_t{8}}) {
        SCOPED_TRACE("reserved " + std::to_string(reserved));
        AllocBudget budget;
        BudgetedList<Fragile> list(budget);
        list.reserve(reserved);
        EXPECT_TRUE(list.append(Fragile(1, false)));
        EXPECT_TRUE(list.append(Fragile(2, false)));
        EXPECT_FALSE(list.append(Fragile(3, true)));
        EXPECT_TRUE(list.append(Fragile(4, false)));
        EXPECT_EQ(budget.asked(), 4);
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0].value, 1);
        EXPECT_EQ(list[1].value, 2);
        EXPECT_EQ(list[2].value, 4);
    }
}

}  // namespace
}  // namespace tarnex
