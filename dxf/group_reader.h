// Reading the drawing group by group: a group is a code line and a value line.
// The input is read once; CR bytes are dropped and a 0x1A byte ends it. The
// passes of a run replay it from memory, and the positions of sections and
// tables are found in one scan that every later positioning call reuses.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "driver/input_data.h"
#include "dxf/number_scan.h"

namespace tarnex {

// One group as delivered to a reader. The value line is converted to an
// integer ("%ld") and a real ("%lf") only when a reader asks for the number;
// a text that holds no number leaves the number that the record held before.
// Kind of value of a group, decided by its code alone.
enum class ValueKind : int16_t { none = 0, integer = 1, real = 2, text = 3 };

struct dxf_group {
    static constexpr std::size_t kTextCapacity = 100;  // 99 characters and a terminator

    ValueKind kind = ValueKind::none;  // none until a code was converted
    int16_t code = 0;
    char text[kTextCapacity] = {};  // written by the reader only: its length is kept with it

    int32_t int_value() const {
        if (pending_ & (kIntPending | kIntAside)) resolve_int();
        return int_value_;
    }
    [[gnu::always_inline]] double real_value() const {
        if (pending_ & kRealPending)
            resolve_real();
        else if (pending_ & kRealAside) [[unlikely]]
            resolve_real_aside();
        return real_value_;
    }
    // The numbers a record holds before a read, as a reader's own record keeps them.
    void set_int_value(int32_t v) {
        int_value_ = v;
        pending_ = static_cast<uint8_t>(pending_ & ~(kIntPending | kIntAside));
    }
    void set_real_value(double v) {
        real_value_ = v;
        pending_ = static_cast<uint8_t>(pending_ & ~(kRealPending | kRealAside));
    }

    std::string_view text_view() const { return std::string_view(text, length_); }
    bool is(int16_t c, std::string_view t) const { return code == c && text_view() == t; }

private:
    friend class GroupReader;
    friend void copy_group(dxf_group& to, const dxf_group& from, const char* text);
    static constexpr uint8_t kIntPending = 1;   // int_value_ is to be taken from text
    static constexpr uint8_t kRealPending = 2;  // real_value_ is to be taken from text
    // The same, from the number text set aside when a name group replaced
    // the text: the record keeps that number until a reader asks for it.
    // A record's pending numbers come either from text or from aside_.
    static constexpr uint8_t kIntAside = kIntPending << 2;
    static constexpr uint8_t kRealAside = kRealPending << 2;
    static constexpr uint8_t kFromText = kIntPending | kRealPending;
    static constexpr uint8_t kFromAside = kIntAside | kRealAside;
    // A number text set aside is shorter than 32 characters; it is copied as
    // a block of 32 bytes and read as a field of up to 33.
    static constexpr std::size_t kAsideCapacity = 48;

    void resolve_int() const;
    void resolve_real() const;
    // The number pending from a text too long for the memo.
    void resolve_real_directly() const;
    // The number pending from aside_.
    void resolve_int_aside() const;
    void resolve_real_aside() const;
    // Converts what is still pending, before the text it comes from is overwritten.
    void settle_numbers() const {
        int_value();
        real_value();
    }

    // The memo of the reader that delivered the record; set with every
    // delivery, so that a number pending from the text has one.
    RealMemo* memo_ = nullptr;
    mutable int32_t int_value_ = 0;
    mutable double real_value_ = 0.0;
    mutable uint8_t pending_ = 0;
    uint8_t length_ = 0;        // length of the text
    uint8_t aside_length_ = 0;  // length of the number text in aside_
    char aside_[kAsideCapacity] = {};
};

// Kind of value by group code alone.
ValueKind kind_of_code(int16_t code);

// The text without its leading and trailing blanks (spaces only; tabs stay).
std::string_view strip(std::string_view text);

class GroupReader {
public:
    static constexpr std::size_t kMaxLine = dxf_group::kTextCapacity - 1;
    static constexpr std::size_t kPadding = 32;  // lets lines be scanned and copied in blocks of 32 bytes
    static_assert(InputData::kSlack >= kPadding);

    // `input` is the file as stored: CR bytes are dropped as lines are read,
    // and a 0x1A byte ends it; the bytes themselves are never written.
    explicit GroupReader(InputData input);
    explicit GroupReader(std::string raw);
    // The records delivered point into the reader (its memo of reals): it stays where it was made.
    GroupReader(const GroupReader&) = delete;
    GroupReader& operator=(const GroupReader&) = delete;

    // Delivers the next group into `group`: 1 when delivered, 0 at the end of
    // the input or at a code line that is not a number (which ends the pass).
    int16_t read_group(dxf_group& group);

    // Reads groups as read_group does up to the next one with code `wanted`,
    // for a reader that needs only the texts of such groups and never pushes
    // back: 1 with that group's text (valid until the next read), 0 at the
    // end of the input or at a code line that is not a number. No number is
    // converted, and no group read here becomes the last group for push-back.
    // With `texts`, a group of code `wanted` whose text is none of them is
    // passed over too.
    int16_t skim_until(int16_t wanted, std::string_view& text, std::span<const std::string_view> texts = {});

    // Passes over the groups before the next one of code `wanted`, for a
    // reader that needs neither their texts nor their numbers: the next
    // read_group then delivers that group as it would after reading them one
    // by one. Stops before any group that would end the pass (a code line that
    // is not a number, the end of the input), which read_group then meets.
    void pass_before(int16_t wanted);

    // One-group push-back: the next read_group delivers the last group again.
    // Its text stays where it is until it is delivered or asked for.
    void push_back() {
        re_use_last_ = 1;
        usual_limit_ = 0;  // the next read takes the way that hands it back
    }
    int16_t re_use_last() const { return re_use_last_; }
    const dxf_group& last_group() {
        settle_last();
        return last_group_;
    }
    // The value line of the last group, whole, for a reader whose values may
    // be longer than a text holds or end in blanks: neither cut nor stripped,
    // CR bytes dropped, up to a NUL byte as every text. Valid until the next read.
    std::string_view last_value_line();

    // Rewind and position just after the name group of a section / table;
    // 0 when found, 1 when not (the input is then at its end).
    int16_t position_file(std::string_view name);
    int16_t position_table(std::string_view name);

    // The input up to its end (a 0x1A byte or the last byte), CR bytes and all.
    std::string_view data() const { return std::string_view(base_, size_); }
    // True when the file read was cut short while it was read.
    bool input_changed() const { return input_.changed(); }

    // Passes over groups one by one as on a processor without the wide
    // instructions, for comparing the two ways; the results are the same.
    void use_plain_skim() { wide_skim_ = false; }
    // True when code-0 skims take the line feeds of 64 bytes at once.
    bool wide_skim() const { return wide_skim_; }

private:
    friend struct SkimProbe;  // the tests' look at where pass_over stops

    // The line at `pos` as a reader stores it (cut to kMaxLine characters and
    // at a NUL byte), without copying; `pos` moves past its line feed. False
    // when the input was already at its end.
    // A line that holds CR bytes other than one before its line feed is
    // copied to `scratch` without them, and `line` is valid until the next
    // line is read into the same scratch.
    bool read_line(std::size_t& pos, std::string_view& line, char* scratch);
    static std::string_view drop_cr(const char* begin, std::size_t length, char* scratch);
    // The next group's two lines at `pos`, and its code: kGroup with both
    // lines (`pos` then after them); kBadCode with the code line when it is
    // not a number; kNoValue when the input ends after the code line; kEnd
    // when it ends before it.
    enum class LinesOutcome { kGroup, kBadCode, kNoValue, kEnd };
    LinesOutcome read_group_lines(std::size_t& pos, std::string_view& code_line, std::string_view& value_line,
                                  int16_t& code);
    // The usual group, read from the masks of the line feeds and CR bytes of
    // the 32 bytes at pos_: both its line feeds lie there and before the end
    // of the input, its only CR bytes stand right before them, its code line
    // is a spelling met before (and no longer than 7 characters), and the
    // input has no NUL bytes. Any other group is read by read_group_slowly.
    template <bool kHasCr>
    int16_t read_usual_group(dxf_group& group);
    // A read at or past usual_limit_: the group pushed back, or one read slowly.
    int16_t read_group_aside(dxf_group& group);
    int16_t read_group_slowly(dxf_group& group);
    int16_t read_last_again(dxf_group& group);
    // The group of code `code` and the value line `line`, ending at pos_, into
    // the record and the last group; 1.
    int16_t deliver(dxf_group& group, int16_t code, std::string_view line, bool at_frontier);
    // The usual group of fewer than 32 characters, of a text that is a
    // number (`pending` is then both from the text) or a name (none, or the
    // numbers deliver_other keeps aside), that the section scan need not note.
    int16_t deliver_short(dxf_group& group, int16_t code, ValueKind kind, std::string_view line, uint8_t pending,
                          bool at_frontier, std::size_t end);
    // The usual group of fewer than 32 characters, at `pos`, ending at `end`,
    // of a text that is a number, into a record and a last group that hold
    // its kind and code already.
    int16_t deliver_number(dxf_group& group, std::string_view line, std::size_t pos, std::size_t end);
    // The same for the usual group (ending at pos_) whose value is no number
    // told by its first bytes, or ends in a blank.
    int16_t deliver_other(dxf_group& group, std::string_view line, std::size_t pos);
    // The usual name group into a record whose numbers are pending from a
    // text too long to be set aside: they are converted first.
    int16_t deliver_name(dxf_group& group, int16_t code, std::string_view line, bool at_frontier);
    // The fields of the record just delivered, but for its text and
    // numbers, as the last group, which ends at `end`; keep_last_numbers()
    // its numbers.
    void keep_last(ValueKind kind, int16_t code, uint8_t pending, uint8_t length, std::size_t end);
    void keep_last_numbers(const dxf_group& group);
    void keep_last_aside(const dxf_group& group);
    // The last group whole in last_group_: the text of a usual group is
    // copied there from the input only now, when it is asked for.
    void settle_last();
    // The usual group: the code line ends within 8 bytes at `pos`, the value
    // line within kShortGroup, in an input without NUL bytes. False for any
    // other group.
    static constexpr std::size_t kShortGroup = 32;
    bool short_group(std::size_t pos, std::string_view& code_line, std::string_view& value_line,
                     std::size_t& after) const;
    // The group code of a code line, clamped to 16 bits; false when the line
    // is not a number. Short lines, the usual kind, are looked up in a small
    // cache of the spellings met before.
    bool code_of(std::string_view line, int16_t& code);
    // The start of the first group from `pos` on that skim_until must look
    // at: one of code 0 or `wanted` (one of code `wanted` only when its text
    // is one of `texts` or a section or table keyword, given `texts`), one
    // longer than 64 bytes (the plain way only), one whose code line is not a number of 1 to 7
    // bytes (a CR byte before its line feed not counted) or holds another CR
    // byte, or one that does not end in the input with its value line. For
    // an input without NUL bytes, while no name group is due.
    std::size_t pass_over(std::size_t pos, int16_t wanted, std::span<const std::string_view> texts);
    // pass_over for an input with or without CR bytes, and for code 0 or another.
    template <bool kHasCr, bool kWantedZero>
    std::size_t pass_over_groups(std::size_t pos, int16_t wanted, std::span<const std::string_view> texts);
    // pass_over for code 0 with the code lines of a whole 64-byte block told
    // apart at once, on x86-64 processors with AVX2, BMI2 and the carry-less
    // multiply; the same stopping points as pass_over_groups, but that it
    // passes over the groups longer than 64 bytes as any other.
    template <bool kHasCr>
    std::size_t pass_over_wide(std::size_t pos, std::span<const std::string_view> texts);
    int16_t position(int keyword, std::string_view name);
    int16_t position_by_reading(int keyword, std::string_view name);
    bool scan_for(int keyword, std::string_view name);
    // The slot of the code-line spelling `key` (of `line`) that is not at its
    // home `slot`: one of the next few, or, for a spelling not met before,
    // the first empty one of them (else the home) with the line's code
    // entered. kCodeSpellings when the line is not a number or holds a CR
    // byte (which read_line would drop).
    std::size_t skim_spelling(std::size_t slot, uint64_t key, std::string_view line);
    // The code of the code line of `length` bytes at `line` as read_line
    // gives it, through skim_spelling's cache; false when it is not of 1 to
    // 7 bytes, not a number or holds a CR byte.
    bool skim_code(const char* line, std::size_t length, int16_t& code);
    // Takes one group, ending at `after`, through the search for sections and
    // tables; true when it recorded a name.
    bool note_group(int16_t code, std::string_view text, std::size_t after) {
        if (!may_note(code, text)) return false;
        return note_keyword_or_name(code, text, after);
    }
    // False for the usual group, neither a keyword nor due as a name group,
    // told by its code and the length of its text.
    bool may_note(int16_t code, std::string_view text) const {
        return name_due() || (code == 0 && (text.size() == std::string_view("SECTION").size() ||
                                            text.size() == std::string_view("TABLE").size()));
    }
    // True when the next group the scan takes is a name group.
    bool name_due() const {
        uint16_t due;  // both of expect_name_ in one load
        static_assert(sizeof expect_name_ == sizeof due);
        std::memcpy(&due, expect_name_, sizeof due);
        return due != 0;
    }
    bool note_keyword_or_name(int16_t code, std::string_view text, std::size_t after);

    static constexpr std::size_t kCodeSpellings = 256;
    // The key of a code line of `length` bytes (at most 7) that begins the
    // word, and its slot in the cache.
    static uint64_t spelling_key(uint64_t word, std::size_t length) {
        static constexpr uint64_t kLowBytes[8] = {0,          0xFF,         0xFFFF,         0xFFFFFF,
                                                  0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF};
        return (word & kLowBytes[length]) | (uint64_t{length} << 56);
    }
    static std::size_t spelling_hash(uint64_t key) { return (key * 0x9E3779B97F4A7C15ULL) >> 56; }
    // The key of a code line in spelling_keys_: its bytes and the line end
    // after them ("\n", or "\r\n" in an input with CR bytes), the low
    // `bytes` bytes (2 to 8) of the word they begin; no two lines share one,
    // and none is 0. The usual read takes it from the input as it stands.
    static uint64_t line_key(uint64_t word, std::size_t bytes) {
        static constexpr uint64_t kLowBytes[9] = {
            0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF, ~uint64_t{0}};
        return word & kLowBytes[bytes];
    }
    // A record's kind and code as one word, the kind in the low 16 bits.
    static uint32_t kind_and_code(ValueKind kind, int16_t code) {
        return static_cast<uint16_t>(kind) | uint32_t{static_cast<uint16_t>(code)} << 16;
    }

    InputData input_;
    const char* base_ = nullptr;  // the first byte of the input
    std::size_t size_ = 0;        // length of the input up to its end
    std::size_t pos_ = 0;
    bool has_cr_ = false;         // CR bytes are dropped from the lines that hold them
    bool has_nul_ = false;        // a NUL byte ends the text of its line
    bool wide_skim_ = false;      // pass_over_wide serves the code-0 skims
    std::size_t usual_end_ = 0;   // size_, or 0 when the input has NUL bytes: where the usual groups end
    std::size_t usual_stop_ = 0;  // the first position whose next kShortGroup bytes reach past usual_end_
    // usual_stop_, or 0 while a group is pushed back: the usual read takes
    // only positions before it, and re_use_last_ == 1 only while it is 0.
    std::size_t usual_limit_ = 0;
    // The mask of the line feeds of the 64 bytes at usual_masks_at_, for the
    // usual read of LF lines: a group starting up to 32 bytes past there
    // takes its line feeds by a shift, without a load of its own bytes on the
    // way from the previous group's end. The bytes never change, so the mask
    // holds wherever pos_ moves; a start outside that range takes a new one.
    // No start is in range before the first mask.
    std::size_t usual_masks_at_ = ~std::size_t{0} - 64;
    uint64_t usual_line_feeds_ = 0;
    // Lines without their CR bytes: code line, value line; readable in words.
    char scratch_[2][kMaxLine + kPadding] = {};
    int16_t re_use_last_ = 0;
    RealMemo real_memo_;  // the records delivered point to it
    dxf_group last_group_;
    const char* last_text_ = nullptr;  // the last group's text in the input, until last_group_ holds it
    std::size_t last_group_end_ = 0;   // just past the last group's value line and its line feed
    std::string whole_value_;          // the last value line without its CR bytes
    // The code lines read before, by the hash of their line_key() (0 for
    // none), and kind_and_code() of their code: two arrays, so that an index
    // reaches both without a multiplication.
    uint64_t spelling_keys_[kCodeSpellings] = {};
    uint32_t spelling_kinds_codes_[kCodeSpellings] = {};
    // The code lines pass_over has met, by the hash of their spelling key
    // (0 for none: every key holds its line's length), and their code.
    uint64_t skim_keys_[kCodeSpellings] = {};
    int16_t skim_codes_[kCodeSpellings] = {};

    // Section and table index: the first place where a search from the start
    // for (keyword, name) succeeds, filled by one forward scan that goes only
    // as far as it has been asked to.
    std::map<std::string, std::size_t, std::less<>> found_[2];
    // Where the scan goes on; no longer looked at once it is done (the usual
    // read may still move it along then).
    std::size_t scan_pos_ = 0;
    bool scan_done_ = false;
    bool expect_name_[2] = {false, false};
};

}  // namespace tarnex
