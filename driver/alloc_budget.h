// Allocation of single records. Every list that keeps records asks the budget
// first (see budgeted_list.h); a test can make chosen allocations fail, which
// exercises the "insuficient memory" paths. By default it always grants.
#pragma once

#include <cstdint>
#include <limits>

namespace tarnex {

class AllocBudget {
public:
    // Grants one record allocation, or refuses it. The usual ask, before any
    // refusal is due, is one count and one compare.
    bool take() {
        if (++taken_ < quick_until_) return true;
        return take_at_threshold();
    }
    // Allows `count` further allocations, then refuses all; negative: no limit.
    void limit(int64_t count) {
        grant_end_ = count < 0 || count > kNever - taken_ ? kNever : taken_ + count;
        update_threshold();
    }
    // Refuses only the n-th allocation from now (1 = the next one).
    void fail_once_at(int64_t n) {
        fail_at_ = taken_ + n;
        update_threshold();
    }
    // Allocations asked for so far, granted or refused.
    int64_t asked() const { return taken_; }

private:
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

    // The ask numbered taken_ where a refusal may be due: the one refused
    // once, or one past the grants allowed. A refusal once does not use up
    // a grant; past the grants, every ask is refused until a new limit.
    [[gnu::noinline]] bool take_at_threshold() {
        bool granted = true;
        if (taken_ == fail_at_) {
            granted = false;
            if (grant_end_ != kNever) ++grant_end_;
        } else if (taken_ > grant_end_) {
            granted = false;
            grant_end_ = taken_;
        }
        update_threshold();
        return granted;
    }
    void update_threshold() {
        const int64_t past_grants = grant_end_ == kNever ? kNever : grant_end_ + 1;
        quick_until_ = fail_at_ > taken_ && fail_at_ < past_grants ? fail_at_ : past_grants;
    }

    int64_t taken_ = 0;
    int64_t quick_until_ = kNever;  // asks numbered below it are granted without a look
    int64_t grant_end_ = kNever;    // the last ask the limit grants
    int64_t fail_at_ = -1;
};

}  // namespace tarnex
