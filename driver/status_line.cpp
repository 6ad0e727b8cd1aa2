#include "driver/status_line.h"

#include <algorithm>
#include <cstring>

namespace tarnex {

void StatusLine::message(std::string_view text) {
    if (!text.empty() && text.front() == '\n') {
        console_.err("\n");
        status_text_.clear();
        status_length_ = 0;
        last_message_.clear();
        text.remove_prefix(1);
    }
    if (text.empty()) {
        last_message_.clear();
        return;
    }

    bool repeat = false;
    int n;
    if (text == last_message_) {
        if (repeat_shown_ == 1) return;
        repeat = true;
        n = 1;
        repeat_shown_ = 1;
    } else {
        n = static_cast<int>(std::min<std::size_t>(text.size(), 1000)) + 1;
        repeat_shown_ = 0;
    }
    if (n > kWidth) return;

    // The bytes of this update, handed to the console in one piece: at most a
    // run of backspaces, the line written again, and the new piece.
    char out[3 * (kWidth + 1)];
    std::size_t used = 0;
    auto put = [&](std::string_view bytes) {
        std::memcpy(out + used, bytes.data(), bytes.size());
        used += bytes.size();
    };
    if (status_length_ + n > kWidth) {
        static constexpr char kBackspaces[kWidth + 1] =
            "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b"
            "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b";
        put(std::string_view(kBackspaces, static_cast<std::size_t>(status_length_)));
        status_text_.erase(0, std::min<std::size_t>(static_cast<std::size_t>(n), status_text_.size()));
        status_length_ = static_cast<int16_t>(status_text_.size());
        put(status_text_);
    }

    if (repeat) {
        status_text_ += 's';
        put("s");
        status_length_ = static_cast<int16_t>(status_length_ + 1);
    } else if (status_length_ == 0) {
        status_text_.assign(text);
        put(text);
        status_length_ = static_cast<int16_t>(text.size());
        last_message_.assign(text);
    } else {
        status_text_ += ',';
        status_text_.append(text);
        put(",");
        put(text);
        status_length_ = static_cast<int16_t>(status_length_ + n);
        last_message_.assign(text);
    }
    console_.err(std::string_view(out, used));
}

void StatusLine::newline(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    line += '\n';
    line.append(text);
    message(line);
    message("\n");
}

void StatusLine::error(std::string_view text) {
    std::string line = "ERROR: ";
    line.append(text);
    newline(line);
}

void StatusLine::mem_err() { error("insuficient memory"); }

void StatusLine::skipping(std::string_view name) {
    std::string text = "skipping ";
    text.append(name);
    message(text);
    if (skipped_index_.find(name) != skipped_index_.end()) return;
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
