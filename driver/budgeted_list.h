// A list of records that keeps a record only through the allocation budget:
// every append asks the budget first, and a refusal or an exhausted heap
// leaves the list as it was. Records keep the order in which they were
// appended.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "driver/alloc_budget.h"

namespace tarnex {

template <typename T>
class BudgetedList {
public:
    explicit BudgetedList(AllocBudget& budget) : budget_(&budget) {}

    // Appends a record; false, and nothing appended, when the budget refuses
    // it or no memory is left.
    // A record that fits the room already taken is placed in the caller's
    // own code; only a list that must grow (or a record whose move may
    // throw) takes the call that catches a failed allocation.
    [[nodiscard, gnu::always_inline]] bool append(T record) {
        if (!budget_->take()) return false;
        if constexpr (std::is_nothrow_move_constructible_v<T>) {
            if (items_.size() != items_.capacity()) {
                items_.push_back(std::move(record));
                return true;
            }
        }
        return append_growing(std::move(record));
    }

    // append of the record made of `fields`, formed in its place in the list:
    // a record gathered first and then copied is stored piece by piece and
    // loaded whole, which the processor cannot forward from the pieces.
    template <typename... Fields>
    [[nodiscard, gnu::always_inline]] bool emplace(Fields... fields) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!budget_->take()) return false;
        if (items_.size() != items_.capacity()) {
            items_.push_back(T{});
            items_.back() = T{fields...};
            return true;
        }
        return append_growing(T{fields...});
    }

    // Room for `count` records without moving them as the list grows; when
    // no memory is left for it, the list grows as it would without.
    void reserve(std::size_t count) {
        try {
            items_.reserve(count);
        } catch (const std::bad_alloc&) {}
    }
    void pop_back() { items_.pop_back(); }
    // Keeps the first `count` records.
    void truncate(std::size_t count) {
        if (count < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(count), items_.end());
    }
    void clear() { items_.clear(); }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const T& operator[](std::size_t i) const { return items_[i]; }
    T& operator[](std::size_t i) { return items_[i]; }
    const T& front() const { return items_.front(); }
    const T& back() const { return items_.back(); }
    T& back() { return items_.back(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    const std::vector<T>& items() const { return items_; }

private:
    // The append of a record the budget granted, where the list may have to
    // grow: false when no memory is left for it.
    [[gnu::noinline]] bool append_growing(T&& record) {
        try {
            items_.push_back(std::move(record));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    AllocBudget* budget_;
    std::vector<T> items_;
};

}  // namespace tarnex
