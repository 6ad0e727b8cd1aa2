// The TX3 part file format: a finished part written as its seven sections,
// and the set of output files of a run (the main file, then continuation
// files of 96 parts each). Every line ends in CR LF.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "driver/file_system.h"
#include "driver/settings.h"
#include "driver/status_line.h"
#include "model/number_format.h"
#include "model/part_model.h"
#include "model/records.h"

namespace tarnex {

// The text gathered for an output file. Room at its end is handed out
// without being filled first, so that lines are formed in place at no more
// cost than writing them.
class TextBuffer {
public:
    // Room for `bytes` more characters at the end; end_at() then says where the text now ends.
    char* room(std::size_t bytes) {
        if (capacity_ - size_ < bytes || !data_) grow(bytes);
        return data_.get() + size_;
    }
    // Room for `bytes` characters in all, so that text up to that size is never moved.
    void reserve(std::size_t bytes) {
        if (capacity_ < bytes) grow(bytes - size_);
    }
    void end_at(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    void append(std::string_view text) {
        if (text.empty()) return;
        char* at = room(text.size());
        std::memcpy(at, text.data(), text.size());
        size_ += text.size();
    }
    TextBuffer& operator+=(std::string_view text) {
        append(text);
        return *this;
    }
    TextBuffer& operator+=(char c) {
        *room(1) = c;
        ++size_;
        return *this;
    }
    std::string_view view() const { return std::string_view(data_.get(), size_); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    // The coordinate fields formed lately into this text, for those that follow.
    E20Memo& coordinates() { return coordinates_; }

private:
    void grow(std::size_t bytes);

    E20Memo coordinates_;
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The output files of a run and the count of parts in the current one. The
// files are one set: none of them is put in place before all are complete.
class Tx3Output {
public:
    // `input_name` is the drawing being read, which no output file may be.
    Tx3Output(FileSystem& fs, std::string input_name) : fs_(fs), input_name_(std::move(input_name)) {}
    Tx3Output(const Tx3Output&) = delete;
    Tx3Output& operator=(const Tx3Output&) = delete;
    ~Tx3Output();

    // Opens a file as the current output; false when it cannot be opened.
    // A name that leads to the input ends the run.
    bool open(const std::string& name);
    // After a failed open of an existing file that could be written in place:
    // why it cannot be replaced (no temporary file beside it). Empty otherwise.
    std::string open_failure() const { return set_ ? set_->replace_failure() : std::string(); }
    // Writes to the current file; nothing when none is open. The text is
    // gathered and handed on in batches of kBatch bytes, which the file
    // takes without copying them again.
    void write(std::string_view data);
    // Completes the current file, still under its temporary name; a write
    // that failed ends the run.
    void close();
    // Puts every file of the run in place together; a failure ends the run
    // with every earlier file of those names as it was.
    void put_in_place();
    // Ends the run when a write to the current file has failed.
    void throw_if_failed();
    // Drops every file of the run without putting any in place.
    void abandon();

    // The text gathered for the current file: a part is formatted straight
    // onto its end, then handed on with hand_on_full_batch().
    TextBuffer& append_buffer() { return pending_; }
    // Hands the gathered text on to the file once it fills a batch.
    void hand_on_full_batch();

    int16_t part_count = 0;  // parts written into the current file
    int16_t file_count = 0;  // continuation files begun

private:
    FileSystem& fs_;
    std::string input_name_;
    std::unique_ptr<OutputSet> set_;
    OutputFile* fpout_ = nullptr;  // the current file, owned by set_
    static constexpr std::size_t kBatch = std::size_t{1} << 20;
    void flush();

    std::string name_;
    TextBuffer pending_;
};

// Writes the sections of a finished part and its end line into `out`, showing
// the writing steps on the status line.
void write_part(const PartModel& model, int16_t block_count, const RunSettings& settings, StatusLine& status,
                TextBuffer& out);

// The two lines of an empty part, used to fill a file up to 96 parts.
inline constexpr std::string_view kEmptyPart = "Part name=\"        \"\r\n**** END        0\r\n";

}  // namespace tarnex
