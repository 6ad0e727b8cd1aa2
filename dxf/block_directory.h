// Block names of the BLOCKS section in section order; the position of a name
// fixes the part number of the block's part (the first block is part 2).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/alloc_budget.h"
#include "driver/budgeted_list.h"
#include "driver/name_index.h"
#include "driver/status_line.h"
#include "dxf/group_reader.h"

namespace tarnex {

struct block_rec {
    std::string name;  // whole, as the BLOCK entity's group 2 gave it
};

class BlockDirectory {
public:
    // Part numbers are 16-bit: the last block that can be numbered is part 32767.
    static constexpr int16_t kMaxBlocks = 32766;

    BlockDirectory(StatusLine& status, AllocBudget& budget) : status_(status), blocks_(budget) {}

    // Scans the BLOCKS section at the reader's position for block names.
    void remember_blocks(GroupReader& reader);
    // Appends a name; 1 when added, 0 when not (no memory, directory full).
    int16_t add_block(std::string_view name);
    // Part number of the first block of that name, 0 when there is none.
    int16_t find_sub(std::string_view name) const;
    // The same for a short name in two steps: its key, whose place in the
    // index starts loading at once, and the look-up by that key.
    FirstNameIndex::Key short_sub_key(std::string_view name) const {
        const FirstNameIndex::Key key = FirstNameIndex::key_of(name);
        index_.prefetch(key);
        return key;
    }
    int16_t find_short_sub(const FirstNameIndex::Key& key) const {
        return static_cast<int16_t>(index_.find_short(key));
    }

    int16_t block_count() const { return static_cast<int16_t>(blocks_.size()); }
    bool full() const { return blocks_.size() >= static_cast<std::size_t>(kMaxBlocks); }
    const std::vector<block_rec>& blocks() const { return blocks_.items(); }

private:
    // The name of a part number, for the index: the first block is part 2.
    auto name_of() const {
        return
            [this](int32_t number) -> std::string_view { return blocks_[static_cast<std::size_t>(number) - 2].name; };
    }

    StatusLine& status_;
    BudgetedList<block_rec> blocks_;
    FirstNameIndex index_;  // name to the part number of its first block
    bool full_reported_ = false;
};

}  // namespace tarnex
