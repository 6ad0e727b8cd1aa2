// The TX3 part file format: a finished part written as its seven sections,
// and the set of output files of a run (the main file, then continuation
// files of 96 parts each). Every line ends in CR LF.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "driver/file_system.h"
#include "driver/settings.h"
#include "driver/status_line.h"
#include "model/part_model.h"
#include "model/records.h"

namespace tarnex {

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
    std::string& append_buffer() { return pending_; }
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
    std::string pending_;
};

// Writes the sections of a finished part and its end line into `out`, showing
// the writing steps on the status line.
void write_part(const PartModel& model, int16_t block_count, const RunSettings& settings, StatusLine& status,
                std::string& out);

// The two lines of an empty part, used to fill a file up to 96 parts.
inline constexpr std::string_view kEmptyPart = "Part name=\"        \"\r\n**** END        0\r\n";

}  // namespace tarnex
