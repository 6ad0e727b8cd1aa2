// Allocation of single records. Every list that keeps records asks the budget
// first (see budgeted_list.h); a test can make chosen allocations fail, which
// exercises the "insuficient memory" paths. By default it always grants.
#pragma once

#include <cstdint>

namespace tarnex {

class AllocBudget {
public:
    // Grants one record allocation, or refuses it.
    bool take() {
        ++taken_;
        if (taken_ == fail_at_) return false;
        if (remaining_ == 0) return false;
        if (remaining_ > 0) --remaining_;
        return true;
    }
    // Allows `count` further allocations, then refuses all; negative: no limit.
    void limit(int64_t count) { remaining_ = count; }
    // Refuses only the n-th allocation from now (1 = the next one).
    void fail_once_at(int64_t n) { fail_at_ = taken_ + n; }
    // Allocations asked for so far, granted or refused.
    int64_t asked() const { return taken_; }

private:
    int64_t remaining_ = -1;
    int64_t taken_ = 0;
    int64_t fail_at_ = -1;
};

}  // namespace tarnex
