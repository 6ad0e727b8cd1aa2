// The one-line progress display on the error stream, error lines, and the list
// of entity types that were not converted.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/alloc_budget.h"
#include "driver/budgeted_list.h"
#include "driver/console.h"
#include "driver/name_index.h"

namespace tarnex {

class StatusLine {
public:
    static constexpr int kWidth = 79;

    StatusLine(Console& console, AllocBudget& budget) : console_(console), skipped_(budget) {}

    // Shows a text on the status line; a leading line feed first ends the line.
    // The usual call, the text shown last once more after its "s", changes
    // nothing and returns at once.
    void message(std::string_view text) {
        if (repeat_shown_ == 1 && !text.empty() && text.front() != '\n' && same_as_last(text)) return;
        show(text);
    }
    // Shows the text on a line of its own and ends that line.
    void newline(std::string_view text);
    void error(std::string_view text);
    void mem_err();
    // Shows "skipping NAME" and records the name for the closing report.
    void skipping(std::string_view name);
    // Writes the list of skipped entity types to the standard output.
    void report_skipped();

    int16_t status_length() const { return status_length_; }
    std::string_view status_text() const {
        return std::string_view(frame_.data() + kWidth, static_cast<std::size_t>(status_length_));
    }
    const std::vector<std::string>& skipped() const { return skipped_.items(); }
    Console& console() { return console_; }

private:
    // Room for the name in "skipping NAME" without a string: an entity's name
    // is at most 99 characters.
    static constexpr std::size_t kNameRoom = 100;

    // message() for any call but the repeat already shown.
    void show(std::string_view text);
    // Whether the text is the one shown last. A short one is compared with
    // the words kept of it: loading back the bytes just copied for it would
    // wait on the stores of that copy.
    bool same_as_last(std::string_view text) const {
        if (text.size() != last_length_) return false;
        if (text.size() > kShortName) return text == std::string_view(last_message_.data(), last_length_);
        return name_words(text) == last_words_;
    }

    // kWidth backspaces, then the text of the status line (status_length_
    // characters) and room to move it: every update is one piece of it, the
    // backspaces before the text when the line is written again. Its size
    // lets a move always copy kWidth characters.
    static std::array<char, 3 * kWidth + 1> blank_frame();

    Console& console_;
    std::array<char, 3 * kWidth + 1> frame_ = blank_frame();
    int16_t status_length_ = 0;
    // The text shown last: its characters when longer than kShortName (at
    // most kWidth - 1), its words otherwise.
    std::array<char, kWidth> last_message_{};
    NameWords last_words_;
    std::size_t last_length_ = 0;
    int16_t repeat_shown_ = 0;
    BudgetedList<std::string> skipped_;  // in the order first skipped, each once
    NameIndex skipped_index_;            // the names of skipped_, for a look-up without a walk
};

}  // namespace tarnex
