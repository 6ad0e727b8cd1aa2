#include "dxf/block_directory.h"

namespace tarnex {

void BlockDirectory::remember_blocks(GroupReader& reader) {
    // Only the names matter here: the groups are skimmed, not converted, and
    // only the code-0 groups that start a block or end the section are looked at.
    static constexpr std::string_view kBlockOrEnd[] = {"BLOCK", "ENDSEC"};
    std::string_view text;
    for (;;) {
        if (reader.skim_until(0, text, kBlockOrEnd) == 0) return;
        if (text == "BLOCK") {
            if (reader.skim_until(2, text) == 0) return;
            status_.message(text);
            add_block(text);
        } else if (text == "ENDSEC") {
            return;
        }
    }
}

int16_t BlockDirectory::add_block(std::string_view name) {
    if (full()) {
        if (!full_reported_) {
            status_.error("too many blocks: blocks after the 32766th are not converted");
            full_reported_ = true;
        }
        return 0;
    }
    if (!blocks_.append(block_rec{std::string(name)})) {
        status_.mem_err();
        return 0;
    }
    index_.enter_first(name, static_cast<int32_t>(blocks_.size()) + 1, name_of());
    return 1;
}

int16_t BlockDirectory::find_sub(std::string_view name) const {
    return static_cast<int16_t>(index_.find(name, name_of()));
}

}  // namespace tarnex
