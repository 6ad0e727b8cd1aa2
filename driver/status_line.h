// The one-line progress display on the error stream, error lines, and the list
// of entity types that were not converted.
#pragma once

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
    void message(std::string_view text);
    // Shows the text on a line of its own and ends that line.
    void newline(std::string_view text);
    void error(std::string_view text);
    void mem_err();
    // Shows "skipping NAME" and records the name for the closing report.
    void skipping(std::string_view name);
    // Writes the list of skipped entity types to the standard output.
    void report_skipped();

    int16_t status_length() const { return status_length_; }
    const std::string& status_text() const { return status_text_; }
    const std::vector<std::string>& skipped() const { return skipped_.items(); }
    Console& console() { return console_; }

private:
    Console& console_;
    std::string status_text_;
    int16_t status_length_ = 0;
    std::string last_message_;
    int16_t repeat_shown_ = 0;
    BudgetedList<std::string> skipped_;  // in the order first skipped, each once
    NameIndex skipped_index_;            // the names of skipped_, for a look-up without a walk
};

}  // namespace tarnex
