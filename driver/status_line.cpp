/*
 * Builds the progress line in one frame buffer and sends the console only the bytes each update
 * needs. Messages, line ends and errors all go through show(), which keeps the line's length and
 * the last text in step with what was sent. Skipped names are shown the same way and also
 * gathered, each once, for the list written to standard output at the end.
 */
#include "driver/status_line.h"

#include <algorithm>
#include <cstring>

namespace tarnex {

std::array<char, 3 * StatusLine::kWidth + 1> StatusLine::blank_frame() {
    std::array<char, 3 * kWidth + 1> frame{};
    std::fill_n(frame.begin(), kWidth, '\b');
    return frame;
}

void StatusLine::show(std::string_view text) {
    if (!text.empty() && text.front() == '\n') {
        // Forgetting the last text as well makes the same text appear in full on the new line
        // instead of as an "s".
        console_.err("\n");
        status_length_ = 0;
        last_length_ = 0;
        text.remove_prefix(1);
    }
    if (text.empty()) {
        last_length_ = 0;
        return;
    }

    bool repeat = false;
    int n;
    if (same_as_last(text)) {
        if (repeat_shown_ == 1) return;
        repeat = true;
        n = 1;
        repeat_shown_ = 1;
    } else {
        // The extra 1 is room for the comma; the cap keeps the cast to int in range, and a text
        // over 78 characters is then not shown.
        n = static_cast<int>(std::min<std::size_t>(text.size(), 1000)) + 1;
        repeat_shown_ = 0;
    }
    if (n > kWidth) return;

    // The update is the new piece after the text, or, when the line is full,
    // a backspace for each character shown, the text without its first n
    // characters, and the new piece.
    char* const line = frame_.data() + kWidth;
    // With 75 characters shown, "LINE" needs 5 and 80 exceeds 79: sending starts at 79 - 75 = 4,
    // so 75 backspaces go out, then the 70 characters kept and ",LINE".
    std::size_t from = kWidth + static_cast<std::size_t>(status_length_);
    if (status_length_ + n > kWidth) {
        from = kWidth - static_cast<std::size_t>(status_length_);
        const int dropped = std::min<int>(n, status_length_);
        std::memmove(line, line + dropped, kWidth);
        status_length_ = static_cast<int16_t>(status_length_ - dropped);
    }

    char* const end = line + status_length_;
    if (repeat) {
        *end = 's';
        status_length_ = static_cast<int16_t>(status_length_ + 1);
    } else {
        char* piece = end;
        if (status_length_ != 0) *piece++ = ',';
        std::memcpy(piece, text.data(), text.size());
        status_length_ = static_cast<int16_t>(piece + text.size() - line);
        // same_as_last() chooses by the same length limit, so both must change together.
        if (text.size() > kShortName)
            std::memcpy(last_message_.data(), text.data(), text.size());
        else
            last_words_ = name_words(text);
        last_length_ = text.size();
    }
    console_.err(std::string_view(frame_.data() + from, kWidth + static_cast<std::size_t>(status_length_) - from));
}

void StatusLine::newline(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    line += '\n';
    line.append(text);
    message(line);
    // Ends the line, so the next message starts an empty one.
    message("\n");
}

void StatusLine::error(std::string_view text) {
    std::string line = "ERROR: ";
    line.append(text);
    newline(line);
}

void StatusLine::mem_err() { error("insuficient memory"); }

void StatusLine::skipping(std::string_view name) {
    // The text is formed on the stack when it fits, as an entity's name does.
    static constexpr std::string_view kSkipping = "skipping ";
    std::array<char, kSkipping.size() + kNameRoom> on_stack;
    if (name.size() <= kNameRoom) {
        std::memcpy(on_stack.data(), kSkipping.data(), kSkipping.size());
        std::memcpy(on_stack.data() + kSkipping.size(), name.data(), name.size());
        message(std::string_view(on_stack.data(), kSkipping.size() + name.size()));
    } else {
        std::string text(kSkipping);
        text.append(name);
        message(text);
    }
    if (skipped_index_.find(name) != skipped_index_.end()) return;
    // Returning before the index is touched keeps it matched to the list; the name is tried again
    // when next skipped.
    if (!skipped_.append(std::string(name))) return;  // not recorded, not reported
    skipped_index_.emplace(skipped_.back(), static_cast<int32_t>(skipped_.size()));
}

void StatusLine::report_skipped() {
    std::string report = "\n\nEntity types skipped: \n";
    for (std::size_t i = 0; i < skipped_.size(); ++i) {
        if (i > 0) report += ", ";
        report += skipped_[i];
    }
    report += "\n\n";
    console_.out(report);
}

}  // namespace tarnex
