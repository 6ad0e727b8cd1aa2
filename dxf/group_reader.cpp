#include "dxf/group_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The wide skim is compiled for its own instructions whatever the target of
// the build, and is taken only on a processor that has them.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARNEX_WIDE_SKIM 1
#include <immintrin.h>
#endif

#include "driver/numerals.h"
#include "dxf/number_scan.h"

namespace tarnex {

namespace {

constexpr std::string_view kKeywords[2] = {"SECTION", "TABLE"};
constexpr int kSection = 0;
constexpr int kTable = 1;

int16_t clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The length of the line of `length` characters at `begin` as a reader
// stores it: at most `cap` characters, cut at its first NUL byte.
std::size_t line_extent(const char* begin, std::size_t length, std::size_t cap) {
    std::size_t n = std::min(length, cap);
    const void* nul = std::memchr(begin, '\0', n);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : n;
}

// The group code of a code line. The usual line, blanks and a few digits, is
// read here; any other goes through the full "%d"-style conversion.
inline bool read_code(std::string_view line, int64_t& code) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t digits = line.size() - i;
    if (digits == 0 || digits > 9) return scan_long(line, code);
    int64_t v = 0;
    for (; i < line.size(); ++i) {
        if (!is_digit(line[i])) return scan_long(line, code);
        v = v * 10 + (line[i] - '0');
    }
    code = v;
    return true;
}

// What a stripped value text surely holds, from its first characters.
constexpr uint8_t kIntCertain = 1;  // "%ld" finds a number: a digit after an optional sign
constexpr uint8_t kRealCertain =
    2;                            // "%lf" finds one: a digit (no "0x") or a point and a digit, after an optional sign
constexpr uint8_t kNoNumber = 4;  // neither finds one: a letter that begins no "inf" or "nan", or a
                                  // character that no number or white space begins with

enum Lead : uint8_t { kOtherLead, kDigitLead, kSignLead, kPointLead, kNoNumberLead };

constexpr std::array<uint8_t, 256> kLeads = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = kNoNumberLead;
    for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = kNoNumberLead;
    for (char c : std::string_view("iInN")) t[static_cast<unsigned char>(c)] = kOtherLead;
    for (char c : std::string_view("$*_\"(){}")) t[static_cast<unsigned char>(c)] = kNoNumberLead;
    for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = kDigitLead;
    t['+'] = t['-'] = kSignLead;
    t['.'] = kPointLead;
    return t;
}();

// A digit at s[i] that is not the "0" of a "0x" prefix.
inline bool decimal_digit_at(std::string_view s, std::size_t i) {
    if (i >= s.size() || !is_digit(s[i])) return false;
    return !(s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X'));
}

[[gnu::always_inline]] inline uint8_t classify(std::string_view s) {
    if (s.empty()) return kNoNumber;
    switch (kLeads[static_cast<unsigned char>(s[0])]) {
        case kDigitLead: return decimal_digit_at(s, 0) ? kIntCertain | kRealCertain : kIntCertain;
        case kSignLead:
            if (s.size() < 2) return 0;
            if (is_digit(s[1])) return decimal_digit_at(s, 1) ? kIntCertain | kRealCertain : kIntCertain;
            return s[1] == '.' && s.size() > 2 && is_digit(s[2]) ? kRealCertain : 0;
        case kPointLead: return s.size() > 1 && is_digit(s[1]) ? kRealCertain : 0;
        case kNoNumberLead: return kNoNumber;
        default: return 0;
    }
}

// classify() by the first character where that alone decides it, else
// kUndecided (a blank too: the text is stripped first).
constexpr uint8_t kUndecided = 0xFF;
constexpr std::array<uint8_t, 256> kHolds = [] {
    std::array<uint8_t, 256> t{};
    for (std::size_t c = 0; c < 256; ++c) {
        switch (kLeads[c]) {
            case kDigitLead: t[c] = c == '0' ? kUndecided : kIntCertain | kRealCertain; break;
            case kNoNumberLead: t[c] = kNoNumber; break;
            case kOtherLead: t[c] = 0; break;
            default: t[c] = kUndecided;
        }
    }
    t[' '] = kUndecided;
    return t;
}();

// The high bit of every byte of `word` that equals the byte repeated in
// `pattern` (exactly: no borrow from one byte reaches the next).
inline uint64_t bytes_equal(uint64_t word, uint64_t pattern) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const uint64_t x = word ^ pattern;
    return ~(((x & kLow7) + kLow7) | x) & 0x8080808080808080ULL;
}
inline uint64_t line_feeds(uint64_t word) { return bytes_equal(word, 0x0A0A0A0A0A0A0A0AULL); }
constexpr uint64_t kCarriageReturns = 0x0D0D0D0D0D0D0D0DULL;

// The low n bytes of a word, n from 1 to 8.
inline uint64_t low_bytes(std::size_t n) { return ~uint64_t{0} >> (64 - 8 * n); }

// Bit k set where p[k] equals `c`, k from 0 to 63.
inline uint64_t byte_mask_64(const char* p, char c) {
    uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi8(c);
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto bits = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)));
        mask |= uint64_t{bits} << (16 * k);
    }
#else
    for (int k = 0; k < 64; ++k) mask |= uint64_t{p[k] == c} << k;
#endif
    return mask;
}

// Bit k set where p[k] equals `c`, k from 0 to 31.
inline uint64_t byte_mask_32(const char* p, char c) {
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi8(c);
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const auto low_bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, pattern)));
    const auto high_bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, pattern)));
    return low_bits | uint64_t{high_bits} << 16;
#else
    uint64_t mask = 0;
    for (int k = 0; k < 32; ++k) mask |= uint64_t{p[k] == c} << k;
    return mask;
#endif
}

// Kinds of the codes 0 to 255; every larger or negative code is an integer's.
constexpr std::array<ValueKind, 256> kKinds = [] {
    std::array<ValueKind, 256> t{};
    for (int code = 0; code < 256; ++code) {
        ValueKind k = ValueKind::integer;
        if (code <= 9) k = ValueKind::text;
        if ((code >= 10 && code <= 48) || (code >= 50 && code <= 58)) k = ValueKind::real;
        if (code == 210 || code == 220 || code == 230) k = ValueKind::real;
        t[static_cast<std::size_t>(code)] = k;
    }
    return t;
}();

}  // namespace

static_assert(dxf_group::kTextCapacity >= kFieldReach);
void dxf_group::resolve_int() const {
    if (pending_ & kIntAside) [[unlikely]]
        return resolve_int_aside();
    pending_ = static_cast<uint8_t>(pending_ & ~kIntPending);
    scan_int32_in_field(text, length_, int_value_);
}

void dxf_group::resolve_real() const {
    pending_ = static_cast<uint8_t>(pending_ & ~kRealPending);
    if (std::size_t{length_} - 1 >= RealMemo::kMaxText) return resolve_real_directly();
    assert(memo_ != nullptr);
    memo_->look_up(text, length_, real_value_);
}

[[gnu::noinline]] void dxf_group::resolve_real_directly() const { scan_long_text_in_field(text, length_, real_value_); }

[[gnu::noinline]] void dxf_group::resolve_int_aside() const {
    static_assert(kAsideCapacity >= kFieldReach && kAsideCapacity >= 32);
    pending_ = static_cast<uint8_t>(pending_ & ~kIntAside);
    scan_int32_in_field(aside_, aside_length_, int_value_);
}

[[gnu::noinline]] void dxf_group::resolve_real_aside() const {
    pending_ = static_cast<uint8_t>(pending_ & ~kRealAside);
    scan_double_in_field(aside_, aside_length_, real_value_);
}

ValueKind kind_of_code(int16_t code) {
    const auto index = static_cast<uint16_t>(code);
    return index < kKinds.size() ? kKinds[index] : ValueKind::integer;
}

std::string_view strip(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

namespace {

// Where the input ends (its first 0x1A byte, or its last byte) and whether CR
// and NUL bytes occur before that.
struct InputMarks {
    std::size_t size = 0;
    bool has_cr = false;
    bool has_nul = false;
};

// True when the 64 bytes at `p` hold a 0x1A or NUL byte, or a CR byte unless one is known already.
// The compares are ORed before one movemask: two and a half times as fast as
// three byte masks, and faster than three memchr passes over the input. The
// two kinds of block are two functions, so that neither loop depends on the
// compiler unswitching it.
template <bool kCrKnown>
inline bool block_has_marks(const char* p) {
#if defined(__SSE2__)
    const __m128i eof = _mm_set1_epi8('\x1a');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i nul = _mm_setzero_si128();
    __m128i any = nul;
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        any = _mm_or_si128(any, _mm_or_si128(_mm_cmpeq_epi8(bytes, eof), _mm_cmpeq_epi8(bytes, nul)));
        if constexpr (!kCrKnown) any = _mm_or_si128(any, _mm_cmpeq_epi8(bytes, cr));
    }
    return _mm_movemask_epi8(any) != 0;
#else
    return (byte_mask_64(p, '\x1a') | byte_mask_64(p, '\0') | (kCrKnown ? 0 : byte_mask_64(p, '\r'))) != 0;
#endif
}

// One pass over the input, 64 bytes a step: only a block that holds one of
// the bytes looked for is gone through byte by byte.
InputMarks find_marks(const char* base, std::size_t size) {
    InputMarks marks{size, false, false};
    std::size_t at = 0;
    while (at < size) {
        if (size - at >= 64 && !(marks.has_cr ? block_has_marks<true>(base + at) : block_has_marks<false>(base + at))) {
            at += 64;
            continue;
        }
        for (const std::size_t end = std::min(size, at + 64); at < end; ++at) {
            const char c = base[at];
            if (c == '\x1a') {
                marks.size = at;
                return marks;
            }
            marks.has_cr = marks.has_cr || c == '\r';
            marks.has_nul = marks.has_nul || c == '\0';
        }
    }
    return marks;
}

// The texts at which a skim stops at a group of the code it looks for: its
// value line, as read_line would give it, is one of them or a keyword. Most
// texts differ from all of them in length or in their first character: the
// lengths are kept as bits (63 for 63 and more), the first characters as bits
// by their low six bits.
class SkimStops {
public:
    explicit SkimStops(std::span<const std::string_view> texts) : texts_(texts) {
        for (const std::string_view& one : kKeywords) add(one);
        for (const std::string_view& one : texts) add(one);
    }

    // True when the group of the `n` bytes at `value` (its line feed not
    // counted) is passed over: never without texts. `clean`: the value line
    // ends in CR LF and holds no other CR byte.
    template <bool kHasCr>
    [[gnu::always_inline]] bool passes(const char* value, std::size_t n, bool clean) const {
        if (texts_.empty()) return false;
        if constexpr (kHasCr) {
            if (clean) {
                --n;
            } else {
                if (n > 0 && value[n - 1] == '\r') --n;
                if (std::memchr(value, '\r', n) != nullptr) return false;
            }
        }
        if (n > GroupReader::kMaxLine) return false;
        const std::string_view t = strip(std::string_view(value, n));
        if ((lengths_ & length_bit(t.size())) == 0 || (firsts_ & first_bit(t)) == 0) return true;
        if (t == kKeywords[kSection] || t == kKeywords[kTable]) return false;
        for (const std::string_view& one : texts_)
            if (t == one) return false;
        return true;
    }

    // The first characters, by their low six bits, of the texts that may be
    // stops, and the blank, CR and LF, which strip or the line's end may take
    // away: every character without texts, when each group is a stop. A text
    // of fewer than 64 characters without CR bytes but one before its line
    // feed, whose first character is none of them, is passed over.
    uint64_t firsts_to_look_at() const {
        constexpr uint64_t kTakenAway = uint64_t{1} << ' ' | uint64_t{1} << '\r' | uint64_t{1} << '\n';
        return texts_.empty() ? ~uint64_t{0} : firsts_ | kTakenAway;
    }

private:
    static uint64_t length_bit(std::size_t n) { return uint64_t{1} << std::min<std::size_t>(n, 63); }
    static uint64_t first_bit(std::string_view t) { return t.empty() ? ~uint64_t{0} : uint64_t{1} << (t[0] & 63); }
    void add(std::string_view one) {
        lengths_ |= length_bit(one.size());
        firsts_ |= first_bit(one);
    }

    std::span<const std::string_view> texts_;
    uint64_t lengths_ = 0;
    uint64_t firsts_ = 0;
};

// True when the processor has what pass_over_wide is compiled for.
bool wide_skim_available() {
#if defined(TARNEX_WIDE_SKIM)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

}  // namespace

GroupReader::GroupReader(std::string raw) : GroupReader(InputData(std::move(raw))) {}

GroupReader::GroupReader(InputData input) : input_(std::move(input)) {
    // Text-mode input: a 0x1A byte ends the file, CR bytes vanish. The input
    // itself is left as it is: the line scanner drops the CR bytes.
    const std::string_view bytes = input_.bytes();
    base_ = bytes.data();
    const InputMarks marks = find_marks(base_, bytes.size());
    size_ = marks.size;
    has_cr_ = marks.has_cr;
    has_nul_ = marks.has_nul;
    usual_end_ = has_nul_ ? 0 : size_;
    usual_stop_ = usual_end_ >= kShortGroup ? usual_end_ - kShortGroup + 1 : 0;
    usual_limit_ = usual_stop_;
    wide_skim_ = wide_skim_available();
    last_group_.memo_ = &real_memo_;
}

// The line of `length` bytes at `begin` without its CR bytes, copied to
// `scratch`: at most kMaxLine characters.
std::string_view GroupReader::drop_cr(const char* begin, std::size_t length, char* scratch) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < length && n < kMaxLine; ++i)
        if (begin[i] != '\r') scratch[n++] = begin[i];
    return std::string_view(scratch, n);
}

// Inlined into the three readers: it runs for every line, and the call itself
// would cost as much as the work for the usual short line.
[[gnu::always_inline]] inline bool GroupReader::read_line(std::size_t& pos, std::string_view& line, char* scratch) {
    const std::size_t size = size_;
    if (pos >= size) return false;
    const char* begin = base_ + pos;
    const std::size_t left = size - pos;
    constexpr std::size_t kNone = ~std::size_t{0};
    std::size_t first_cr = kNone;
    std::size_t length;
    if (!has_nul_) {
        // A word at a time: the first line feed ends the line, the end of the
        // input at the latest; the slack after the input keeps the last word
        // readable. Only the lowest marked byte is used, and that one is exact
        // (a borrow marks only bytes above a line feed), so the cheaper test
        // than line_feeds() below will do.
        constexpr uint64_t kOnes = 0x0101010101010101ULL;
        constexpr uint64_t kHighs = 0x8080808080808080ULL;
        constexpr uint64_t kLineFeeds = 0x0A0A0A0A0A0A0A0AULL;
        std::size_t at = 0;
        for (;;) {
            uint64_t word;
            std::memcpy(&word, begin + at, sizeof word);
            const uint64_t lf = word ^ kLineFeeds;
            const uint64_t first = (lf - kOnes) & ~lf & kHighs;
            // The first CR byte of the line, found on the way.
            if (has_cr_ && first_cr == kNone) {
                uint64_t cr = bytes_equal(word, kCarriageReturns);
                if (first != 0) cr &= first - 1;  // the bytes before the line feed
                if (cr != 0) first_cr = at + static_cast<std::size_t>(std::countr_zero(cr)) / 8;
            }
            if (first != 0) {
                at += static_cast<std::size_t>(std::countr_zero(first)) / 8;
                break;
            }
            at += sizeof word;
            if (at >= left) break;
        }
        length = at < left ? at : left;
    } else {
        const void* lf = std::memchr(begin, '\n', left);
        length = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : left;
        if (has_cr_)
            if (const void* cr = std::memchr(begin, '\r', length))
                first_cr = static_cast<std::size_t>(static_cast<const char*>(cr) - begin);
    }
    const bool ended = length < left;  // by a line feed, not by the end of the input
    pos += ended ? length + 1 : length;
    if (first_cr < length) {  // a CR found past the end of the input is none
        if (first_cr == length - 1) {
            --length;  // the usual CR LF
        } else {
            line = drop_cr(begin, length, scratch);
            if (!ended && line.empty()) return false;  // CR bytes alone after the last line feed are no line
            if (has_nul_) line = line.substr(0, line_extent(line.data(), line.size(), kMaxLine));
            return true;
        }
        if (!ended && length == 0) return false;
    }
    std::size_t n = length < kMaxLine ? length : kMaxLine;
    if (has_nul_) n = line_extent(begin, n, kMaxLine);
    line = std::string_view(begin, n);
    return true;
}

// Inlined into the readers, like read_line.
[[gnu::always_inline]] inline bool GroupReader::code_of(std::string_view line, int16_t& code) {
    const std::size_t length = line.size();
    // The line and its line end as the usual read finds them in the input.
    const std::size_t end_length = has_cr_ ? 2 : 1;
    if (length + end_length > 8) {
        int64_t number;
        if (!read_code(line, number)) return false;
        code = clamp16(number);
        return true;
    }
    // Eight bytes can be read from any line start (the padding).
    uint64_t word;
    std::memcpy(&word, line.data(), sizeof word);
    const uint64_t line_end = has_cr_ ? uint64_t{0x0A0D} : uint64_t{0x0A};
    const uint64_t key = line_key(word, length) | line_end << (8 * length);
    const std::size_t slot = spelling_hash(key);
    if (spelling_keys_[slot] == key) {
        code = static_cast<int16_t>(spelling_kinds_codes_[slot] >> 16);
        return true;
    }
    int64_t number;
    if (!read_code(line, number)) return false;
    code = clamp16(number);
    spelling_keys_[slot] = key;
    spelling_kinds_codes_[slot] = kind_and_code(kind_of_code(code), code);
    return true;
}

[[gnu::always_inline]] inline bool GroupReader::short_group(std::size_t pos, std::string_view& code_line,
                                                            std::string_view& value_line, std::size_t& after) const {
    // Both line feeds lie in the input itself, within its next kShortGroup
    // bytes, and the code line within the first word.
    static_assert(kShortGroup == 32);
    if (has_nul_ || size_ - pos < kShortGroup) return false;
    const char* p = base_ + pos;
    auto word_at = [p](std::size_t k) {
        uint64_t w;
        std::memcpy(&w, p + 8 * k, sizeof w);
        return w;
    };
    const uint64_t first = line_feeds(word_at(0));
    if (first == 0) return false;
    const std::size_t code_end = static_cast<std::size_t>(std::countr_zero(first)) / 8;
    std::size_t value_end;
    if (const uint64_t rest = first & (first - 1)) {
        value_end = static_cast<std::size_t>(std::countr_zero(rest)) / 8;
    } else {
        std::size_t k = 1;
        uint64_t later = 0;
        for (; k < kShortGroup / 8; ++k)
            if ((later = line_feeds(word_at(k))) != 0) break;
        if (later == 0) return false;
        value_end = 8 * k + static_cast<std::size_t>(std::countr_zero(later)) / 8;
    }
    std::size_t code_length = code_end;
    std::size_t value_length = value_end - code_end - 1;
    if (has_cr_) {
        // A CR byte right before a line feed is dropped; a group with any
        // other CR byte before its second line feed goes the long way.
        const std::size_t last = value_end - 1;  // the byte before the second line feed
        bool code_cr = false, value_cr = false, other_cr = false;
        for (std::size_t k = 0; k <= last / 8; ++k) {
            uint64_t cr = bytes_equal(word_at(k), kCarriageReturns);
            if (k == last / 8) cr &= low_bytes(last % 8 + 1);
            for (; cr != 0; cr &= cr - 1) {
                const std::size_t at = 8 * k + static_cast<std::size_t>(std::countr_zero(cr)) / 8;
                if (at == last && value_length > 0)
                    value_cr = true;
                else if (at + 1 == code_end)
                    code_cr = true;
                else
                    other_cr = true;
            }
        }
        if (other_cr) return false;
        code_length -= code_cr ? 1 : 0;
        value_length -= value_cr ? 1 : 0;
    }
    code_line = std::string_view(p, code_length);
    value_line = std::string_view(p + code_end + 1, value_length);
    after = pos + value_end + 1;
    return true;
}

[[gnu::always_inline]] inline GroupReader::LinesOutcome GroupReader::read_group_lines(std::size_t& pos,
                                                                                      std::string_view& code_line,
                                                                                      std::string_view& value_line,
                                                                                      int16_t& code) {
    std::size_t after;
    if (short_group(pos, code_line, value_line, after)) {
        if (!code_of(code_line, code)) return LinesOutcome::kBadCode;
        pos = after;
        return LinesOutcome::kGroup;
    }
    if (!read_line(pos, code_line, scratch_[0])) return LinesOutcome::kEnd;
    if (!code_of(code_line, code)) return LinesOutcome::kBadCode;
    return read_line(pos, value_line, scratch_[1]) ? LinesOutcome::kGroup : LinesOutcome::kNoValue;
}

// Copies a text of fewer than 32 characters as one block of 32 bytes (the
// source always has that many readable bytes: a record's text field, a
// scratch line, or the input with its slack) and terminates it. The
// terminator and the bytes after it are zeros within the same two 16-byte
// stores as the text: a number's conversion loads the text again in words
// right after, and a word that took bytes from two stores would wait for
// both to reach memory.
// The masks of the bytes kept are two loads from a row of 32 ones and 32
// zeros, at n bytes before its zeros.
constexpr std::array<unsigned char, 64> kKeepRow = [] {
    std::array<unsigned char, 64> row{};
    for (std::size_t i = 0; i < 32; ++i) row[i] = 0xFF;
    return row;
}();

[[gnu::always_inline]] inline void copy_short_text(char* to, const char* from, std::size_t n) {
#if defined(__SSE2__)
    const unsigned char* keep = kKeepRow.data() + 32 - n;
    const __m128i low_keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep));
    const __m128i high_keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 16));
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_and_si128(low, low_keep));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_and_si128(high, high_keep));
#else
    std::memcpy(to, from, 32);
    to[n] = '\0';
#endif
}

// Copies a text of n characters (at most 99) and terminates it.
[[gnu::always_inline]] inline void copy_text(char* to, const char* from, std::size_t n) {
    if (n < 32) {
        copy_short_text(to, from, n);
    } else {
        std::memcpy(to, from, n);
        to[n] = '\0';
    }
}

// Copies a group field by field: a copy of the whole record right after its
// fields were stored one by one would wait for those stores to land. The
// text is taken from `text`: the record's own, or where it stands in the input.
void copy_group(dxf_group& to, const dxf_group& from, const char* text) {
    to.kind = from.kind;
    to.code = from.code;
    copy_text(to.text, text, from.length_);  // the text's length is kept with it
    to.int_value_ = from.int_value_;
    to.real_value_ = from.real_value_;
    to.pending_ = from.pending_;
    to.length_ = from.length_;
    if (from.pending_ & dxf_group::kFromAside) {
        std::memcpy(to.aside_, from.aside_, 32);  // no byte after the number's text counts
        to.aside_length_ = from.aside_length_;
    }
}

// The last group is the record as delivered, with the number text it keeps aside.
[[gnu::always_inline]] inline void GroupReader::keep_last_aside(const dxf_group& group) {
    std::memcpy(last_group_.aside_, group.aside_, 32);  // no byte after the number's text counts
    last_group_.aside_length_ = group.aside_length_;
}

[[gnu::noinline]] int16_t GroupReader::read_group_aside(dxf_group& group) {
    if (re_use_last_ == 1) return read_last_again(group);
    // A reader that took the pushed-back group another way leaves the limit at 0.
    usual_limit_ = usual_stop_;
    return read_group_slowly(group);
}

int16_t GroupReader::read_last_again(dxf_group& group) {
    // The text of a usual group is copied from the input, where it still stands.
    copy_group(group, last_group_, last_text_ != nullptr ? last_text_ : last_group_.text);
    re_use_last_ = 0;
    usual_limit_ = usual_stop_;
    return 1;
}

// The fast path makes no call but tail calls, so that it saves few registers.
template <bool kHasCr>
[[gnu::noinline]] int16_t GroupReader::read_usual_group(dxf_group& group) {
    const std::size_t pos = pos_;
    // The 32 bytes at pos lie in the input: both line feeds found in them lie
    // there too. Also the way to a pushed-back group.
    if (pos >= usual_limit_) return read_group_aside(group);
    const char* p = base_ + pos;
    // An input of LF lines takes the line feeds from the masks of an earlier
    // start. The longer groups of CR LF lines would take new masks nearly
    // every other group, which timed no faster than their own 32 bytes.
    uint32_t line_feeds;
    if constexpr (kHasCr) {
        line_feeds = static_cast<uint32_t>(byte_mask_32(p, '\n'));
    } else {
        std::size_t offset = pos - usual_masks_at_;
        if (offset > 32) [[unlikely]] {
            // New masks from here: the bytes up to 63 past a start before
            // usual_limit_ lie in the input or its slack, and the bits used of
            // them, 32 from a start, only in the input.
            static_assert(InputData::kSlack >= 64 - kShortGroup);
            usual_masks_at_ = pos;
            usual_line_feeds_ = byte_mask_64(p, '\n');
            offset = 0;
        }
        line_feeds = static_cast<uint32_t>(usual_line_feeds_ >> offset);
    }
    const uint32_t second = line_feeds & (line_feeds - 1);
    if (second == 0) return read_group_slowly(group);
    // Bit numbers of 32-bit masks: the mask tells that no widening is due.
    const std::size_t code_end = static_cast<std::size_t>(std::countr_zero(line_feeds)) & 31;
    const std::size_t value_end = static_cast<std::size_t>(std::countr_zero(second)) & 31;
    std::size_t code_length = code_end;
    std::size_t value_length = value_end - code_end - 1;
    if constexpr (kHasCr) {
        // A CR byte right before either line feed is dropped. (The byte
        // before the second line feed of an empty value line is the first
        // line feed.)
        const uint32_t group_bits = second ^ (second - 1);  // up to the second line feed
        const auto crs = static_cast<uint32_t>(byte_mask_32(p, '\r')) & group_bits;
        const uint32_t before_ends = (line_feeds & group_bits) >> 1;
        // The usual CR LF lines; any other group (a line without its CR
        // byte too) is read the long way.
        if (crs != before_ends) return read_group_slowly(group);
        --code_length;  // an empty code line is then no longer than 7 below
        --value_length;
    }
    // An empty code line, or one that does not fit a word with its line
    // end, or a spelling not met before.
    if (code_length - 1 >= (kHasCr ? 6 : 7)) return read_group_slowly(group);
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const uint64_t key = line_key(word, code_end + 1);
    const std::size_t slot = spelling_hash(key);
    if (spelling_keys_[slot] != key) return read_group_slowly(group);
    // The kind and the code in one load. Every way on from here delivers
    // the group: they go into the record and the last group at once, which
    // frees their register.
    const uint32_t kind_code = spelling_kinds_codes_[slot];
    const auto kind = static_cast<ValueKind>(static_cast<int16_t>(kind_code));
    const auto code = static_cast<int16_t>(kind_code >> 16);
    group.kind = kind;
    group.code = code;
    last_group_.kind = kind;
    last_group_.code = code;

    const std::size_t end = pos + value_end + 1;
    pos_ = end;
    // The first byte tells most values: a digit a number, but for the 0 of
    // a "0x" prefix (the byte after the first is in the group: at the latest
    // the line feed).
    const std::string_view line(p + code_end + 1, value_length);
    const unsigned digit = static_cast<unsigned char>(line.data()[0]) - unsigned{'0'};
    if (digit > 9 || (digit == 0 && (line.data()[1] | 0x20) == 'x')) return deliver_other(group, line, pos);
    if (line.data()[value_length - 1] == ' ') return deliver_other(group, line, pos);
    return deliver_number(group, line, pos, end);
}

// The two kinds of input have their own usual way, each with the registers it needs.
int16_t GroupReader::read_group(dxf_group& group) {
    group.memo_ = &real_memo_;
    return has_cr_ ? read_usual_group<true>(group) : read_usual_group<false>(group);
}

[[gnu::noinline]] int16_t GroupReader::deliver_other(dxf_group& group, std::string_view line, std::size_t pos) {
    // The first byte of an empty value is its line feed (or CR byte), which
    // sends it the general way below, as any byte that tells nothing. A blank
    // at either end is stripped first.
    uint8_t holds = kHolds[static_cast<unsigned char>(line.data()[0])];
    if (holds == kUndecided || (!line.empty() && line.back() == ' ')) {
        line = strip(line);
        holds = classify(line);
    }
    const std::size_t end = pos_;
    if (holds == (kIntCertain | kRealCertain)) return deliver_number(group, line, pos, end);
    const int16_t code = group.code;
    const bool at_frontier = pos == scan_pos_ && !scan_done_;
    if (holds != kNoNumber || (at_frontier && may_note(code, line))) return deliver(group, code, line, at_frontier);
    // A name keeps the numbers the record held: those pending from its
    // text are set aside first, those already aside go with the last group.
    // The record's kind is the code's already.
    uint8_t pending = group.pending_;
    if (pending & dxf_group::kFromText) {
        // A long text's numbers are converted now, before it is overwritten.
        if (group.length_ >= 32) [[unlikely]]
            return deliver_name(group, code, line, at_frontier);
        // A short one is set aside, to be converted when a reader asks. The
        // bytes after a number's text do not count in its conversion: the
        // text's field is copied as a block, loaded once for both stores.
        char number_text[32];
        std::memcpy(number_text, group.text, sizeof number_text);
        std::memcpy(group.aside_, number_text, sizeof number_text);
        std::memcpy(last_group_.aside_, number_text, sizeof number_text);
        group.aside_length_ = group.length_;
        last_group_.aside_length_ = group.length_;
        pending = static_cast<uint8_t>(pending << 2);
    } else if (pending != 0) {
        keep_last_aside(group);
    }
    return deliver_short(group, code, group.kind, line, pending, at_frontier, end);
}

[[gnu::noinline]] int16_t GroupReader::deliver_name(dxf_group& group, int16_t code, std::string_view line,
                                                    bool at_frontier) {
    group.settle_numbers();
    return deliver_short(group, code, group.kind, line, 0, at_frontier, pos_);
}

[[gnu::always_inline]] inline int16_t GroupReader::deliver_number(dxf_group& group, std::string_view line,
                                                                  std::size_t pos, std::size_t end) {
    // The section scan notes a number only as the name due after a keyword.
    if (pos == scan_pos_) {
        if (name_due()) return deliver(group, group.code, line, !scan_done_);
        scan_pos_ = end;
    }
    // The kind and the code are in both records already.
    const auto length = static_cast<uint8_t>(line.size());
    constexpr uint8_t kBoth = dxf_group::kIntPending | dxf_group::kRealPending;
    copy_short_text(group.text, line.data(), line.size());
    group.pending_ = kBoth;
    group.length_ = length;
    last_text_ = line.data();
    last_group_.pending_ = kBoth;
    last_group_.length_ = length;
    last_group_end_ = end;
    return 1;
}

[[gnu::always_inline]] inline int16_t GroupReader::deliver_short(dxf_group& group, int16_t code, ValueKind kind,
                                                                 std::string_view line, uint8_t pending,
                                                                 bool at_frontier, std::size_t end) {
    const auto length = static_cast<uint8_t>(line.size());
    group.code = code;
    group.kind = kind;
    copy_short_text(group.text, line.data(), line.size());
    group.pending_ = pending;
    group.length_ = length;
    if (at_frontier) scan_pos_ = end;
    // The text of the last group is copied from the input only when it is
    // asked for. With both numbers pending, they come from the text,
    // whatever the fields hold.
    last_text_ = line.data();
    if (pending != (dxf_group::kIntPending | dxf_group::kRealPending)) keep_last_numbers(group);
    keep_last(kind, code, pending, length, end);
    return 1;
}

void GroupReader::settle_last() {
    if (last_text_ == nullptr) return;
    copy_short_text(last_group_.text, last_text_, last_group_.length_);
    last_text_ = nullptr;
}

[[gnu::noinline]] int16_t GroupReader::read_group_slowly(dxf_group& group) {
    group.kind = ValueKind::none;
    // Reading on from the end of the section scan takes the scan along, so
    // that a later positioning call need not read these groups again.
    const bool at_frontier = pos_ == scan_pos_ && !scan_done_;
    if (at_frontier) scan_done_ = true;  // unless the group below is read whole
    // A read that fails converts nothing: the record keeps the numbers of
    // its last group although its text changes.
    std::string_view code_line, line;
    int16_t code = 0;
    switch (read_group_lines(pos_, code_line, line, code)) {
        case LinesOutcome::kGroup: break;
        case LinesOutcome::kBadCode:
            group.settle_numbers();
            std::memcpy(group.text, code_line.data(), code_line.size());
            group.text[code_line.size()] = '\0';
            group.length_ = static_cast<uint8_t>(code_line.size());
            // Nothing after a code line that is not a number is read in this pass.
            pos_ = size_;
            return 0;
        case LinesOutcome::kNoValue:
            group.code = code;
            group.kind = kind_of_code(code);
            [[fallthrough]];
        case LinesOutcome::kEnd:
            group.settle_numbers();
            group.text[0] = '\0';
            group.length_ = 0;
            return 0;
    }
    if (at_frontier) scan_done_ = false;
    return deliver(group, code, line, at_frontier);
}

[[gnu::noinline]] int16_t GroupReader::deliver(dxf_group& group, int16_t code, std::string_view line,
                                               bool at_frontier) {
    group.code = code;
    group.kind = kind_of_code(code);
    line = strip(line);
    // A text that certainly holds a number replaces the record's number: its
    // conversion can wait until a reader asks. Any other text keeps the number
    // the record held, which is settled first, while its text is still there.
    const uint8_t holds = classify(line);
    if (!(holds & kIntCertain)) group.int_value();
    if (!(holds & kRealCertain)) group.real_value();
    copy_text(group.text, line.data(), line.size());
    uint8_t pending = 0;
    if (!(holds & kNoNumber)) {
        // Names and keywords leave both numbers as they were; other texts
        // give what they surely hold later, anything else now.
        if (holds & kIntCertain) {
            pending |= dxf_group::kIntPending;
        } else if (int64_t v; scan_long(line, v)) {
            group.int_value_ = clamp32(v);
        }
        if (holds & kRealCertain)
            pending |= dxf_group::kRealPending;
        else
            scan_double(std::string_view(group.text, line.size()), group.real_value_);
    }
    group.pending_ = pending;
    group.length_ = static_cast<uint8_t>(line.size());
    if (at_frontier) {
        scan_pos_ = pos_;
        note_group(code, line, pos_);
    }
    copy_text(last_group_.text, line.data(), line.size());  // from the input: the record's text was just stored
    keep_last_numbers(group);
    keep_last(group.kind, code, pending, group.length_, pos_);
    last_text_ = nullptr;
    return 1;
}

[[gnu::always_inline]] inline void GroupReader::keep_last(ValueKind kind, int16_t code, uint8_t pending, uint8_t length,
                                                          std::size_t end) {
    last_group_.kind = kind;
    last_group_.code = code;
    last_group_.pending_ = pending;
    last_group_.length_ = length;
    last_group_end_ = end;
}

[[gnu::always_inline]] inline void GroupReader::keep_last_numbers(const dxf_group& group) {
    last_group_.int_value_ = group.int_value_;
    last_group_.real_value_ = group.real_value_;
}

std::string_view GroupReader::last_value_line() {
    if (last_group_end_ == 0) return {};
    std::size_t end = last_group_end_;
    if (base_[end - 1] == '\n') --end;  // else the value line is the last line, without a line feed
    // The code line before it ends in a line feed.
    std::size_t begin = end;
    while (base_[begin - 1] != '\n') --begin;
    std::string_view line(base_ + begin, end - begin);
    if (line.find('\r') != std::string_view::npos) {
        whole_value_.clear();
        for (char c : line)
            if (c != '\r') whole_value_ += c;
        line = whole_value_;
    }
    return line.substr(0, line.find('\0'));
}

int16_t GroupReader::skim_until(int16_t wanted, std::string_view& text, std::span<const std::string_view> texts) {
    auto one_of_texts = [&](std::string_view t) {
        return texts.empty() || std::find(texts.begin(), texts.end(), t) != texts.end();
    };
    if (re_use_last_ == 1) {
        re_use_last_ = 0;
        settle_last();
        if (last_group_.code == wanted && one_of_texts(last_group_.text_view())) {
            text = last_group_.text_view();
            return 1;
        }
    }
    for (;;) {
        // Groups read on from the end of the section scan are taken through it.
        const bool at_frontier = pos_ == scan_pos_ && !scan_done_;
        if (!has_nul_ && !expect_name_[0] && !expect_name_[1]) {
            // None of the groups passed over is a keyword, so the scan notes none of them.
            pos_ = pass_over(pos_, wanted, texts);
            if (at_frontier) scan_pos_ = pos_;
        }
        std::string_view code_line, line;
        int16_t code = 0;
        const LinesOutcome got = read_group_lines(pos_, code_line, line, code);
        if (got != LinesOutcome::kGroup) {
            // At the end already, or at a code line that is not a number, which ends the pass.
            pos_ = size_;
            if (at_frontier) scan_done_ = true;
            return 0;
        }
        if (at_frontier) {
            scan_pos_ = pos_;
            note_group(code, strip(line), pos_);
        }
        if (code == wanted && one_of_texts(strip(line))) {
            text = strip(line);
            return 1;
        }
    }
}

void GroupReader::pass_before(int16_t wanted) {
    if (re_use_last_ == 1) return;  // the pushed-back group comes first
    for (;;) {
        const bool at_frontier = pos_ == scan_pos_ && !scan_done_;
        if (!has_nul_ && !expect_name_[0] && !expect_name_[1]) {
            pos_ = pass_over(pos_, wanted, {});
            if (at_frontier) scan_pos_ = pos_;
        }
        std::size_t after = pos_;
        std::string_view code_line, line;
        int16_t code = 0;
        if (read_group_lines(after, code_line, line, code) != LinesOutcome::kGroup || code == wanted) return;
        // A group the quick pass leaves to the careful reading: taken here.
        if (pos_ == scan_pos_ && !scan_done_) {
            scan_pos_ = after;
            note_group(code, strip(line), after);
        }
        pos_ = after;
    }
}

[[gnu::always_inline]] inline bool GroupReader::skim_code(const char* line, std::size_t length, int16_t& code) {
    uint64_t word;
    std::memcpy(&word, line, sizeof word);
    if (length - 1 >= 7) return false;
    // The key and slot of code_of's cache: the length comes from the masks,
    // not from the bytes, so only the word's load precedes them.
    const uint64_t key = spelling_key(word, length);
    std::size_t slot = spelling_hash(key);
    if (skim_keys_[slot] != key) [[unlikely]] {
        slot = skim_spelling(slot, key, std::string_view(line, length));
        if (slot == kCodeSpellings) return false;
    }
    code = skim_codes_[slot];
    return true;
}

template <bool kHasCr, bool kWantedZero>
std::size_t GroupReader::pass_over_groups(std::size_t pos, int16_t wanted, std::span<const std::string_view> texts) {
    const char* const base = base_;
    // A code-0 or `wanted` group is passed over only when its text is outside
    // `texts` and the keywords.
    const SkimStops stops(texts);
    // The groups are walked by their line feeds alone (a line ends at a line
    // feed whatever else it holds), from a window of the 64 bytes at `window`:
    // `mask` holds its line feeds from `at` on, none at or after the end of
    // the input. A group that the window does not hold whole begins the next
    // one; a group longer than a window is left to the reader. With CR bytes,
    // `clean` tells a window whose every line ends in CR LF and holds no other
    // CR byte: its lines need no look at their bytes for CR.
    const char* at = base + pos;  // the group's first byte
    const char* const end = base + size_;
    const char* window = at;
    uint64_t mask = 0;
    bool clean = false;
    for (;;) {
        uint64_t rest = mask & (mask - 1);  // the line feeds after the code line's
        if (rest == 0) {
            if (at >= end) break;
            window = at;
            mask = byte_mask_64(at, '\n');
            uint64_t in_input = ~uint64_t{0};
            if (const auto left = static_cast<std::size_t>(end - at); left < 64) in_input = (uint64_t{1} << left) - 1;
            mask &= in_input;
            if constexpr (kHasCr) clean = ((byte_mask_64(at, '\r') << 1 ^ mask) & in_input) == 0;
            rest = mask & (mask - 1);
            if (rest == 0) break;
        }
        const char* const code_end = window + static_cast<unsigned>(std::countr_zero(mask));
        const char* const value_end = window + static_cast<unsigned>(std::countr_zero(rest));
        mask = rest & (rest - 1);
        // The code line as read_line gives it, a CR byte right before its line
        // feed dropped, of 1 to 7 bytes. A line with any other CR byte is no
        // spelling that skim_spelling enters, and takes the long way.
        auto length = static_cast<std::size_t>(code_end - at);
        if constexpr (kHasCr) {
            if (clean) [[likely]] {
                --length;  // the CR byte before its line feed, never at the window's first byte
            } else {
                if (length == 0) break;
                length -= at[length - 1] == '\r' ? 1 : 0;
            }
        }
        int16_t code;
        if (!skim_code(at, length, code)) break;
        if (code == 0 || (!kWantedZero && code == wanted)) [[unlikely]] {
            if (code != wanted ||
                !stops.passes<kHasCr>(code_end + 1, static_cast<std::size_t>(value_end - code_end - 1), clean))
                break;
        }
        at = value_end + 1;
    }
    return static_cast<std::size_t>(at - base);
}

#if defined(TARNEX_WIDE_SKIM)
namespace {

// Classes of bytes for the look at a whole window, found by a table of the
// low and one of the high half of the byte (the class is the AND of the two):
// the class of a byte b and that of the byte n after it share a bit when n
// may follow b in a code line of blanks and a number that does not begin
// with 0: a blank before a blank or a digit 1 to 9, a digit before a digit
// or the line's end, a CR byte before a line feed; a line feed (the one that
// ends a value line, the bit 0x80 of its class) before what may begin a code
// line, a blank or a digit 1 to 9. With CR bytes, a code line ends in CR LF.
constexpr uint8_t kBlankThenBlank = 0x01;
constexpr uint8_t kBlankThenDigit = 0x02;
constexpr uint8_t kDigitThenDigit = 0x04;
constexpr uint8_t kDigitThenEnd = 0x08;
constexpr uint8_t kCrThenLineFeed = 0x10;
constexpr uint8_t kLineFeedThenDigit = 0x20;
constexpr uint8_t kLineFeedThenBlank = 0x80;  // the top bit: the movemask of the classes gives the line feeds

struct NibbleTables {
    std::array<uint8_t, 16> low{};
    std::array<uint8_t, 16> high{};
};

// Every class bit stands for a set of bytes that is a product of a set of low
// halves and one of high halves, so the AND of the two tables is exact.
struct ClassBit {
    uint8_t bit;
    uint8_t low_first, low_last;  // low halves
    uint8_t high;                 // the one high half
};

constexpr NibbleTables nibble_tables(std::initializer_list<ClassBit> bits) {
    NibbleTables t;
    for (const ClassBit& c : bits) {
        for (int lo = c.low_first; lo <= c.low_last; ++lo) t.low[static_cast<std::size_t>(lo)] |= c.bit;
        t.high[c.high] |= c.bit;
    }
    return t;
}

// The class of a byte as the byte before: ' ' is 0x20, the digits 0x30 to
// 0x39, CR 0x0D, LF 0x0A.
constexpr NibbleTables kAsBefore = nibble_tables({{kBlankThenBlank | kBlankThenDigit, 0, 0, 2},
                                                  {kDigitThenDigit | kDigitThenEnd, 0, 9, 3},
                                                  {kCrThenLineFeed, 0xD, 0xD, 0},
                                                  {kLineFeedThenDigit | kLineFeedThenBlank, 0xA, 0xA, 0}});
// The class of a byte as the byte after; the end of a code line is its line
// feed, or with CR bytes the CR byte before it.
template <bool kHasCr>
constexpr NibbleTables kAsAfter = nibble_tables({{kBlankThenBlank | kLineFeedThenBlank, 0, 0, 2},
                                                 {kBlankThenDigit | kLineFeedThenDigit, 1, 9, 3},
                                                 {kDigitThenDigit, 0, 9, 3},
                                                 {kDigitThenEnd, kHasCr ? 0xD : 0xA, kHasCr ? 0xD : 0xA, 0},
                                                 {kCrThenLineFeed, 0xA, 0xA, 0}});

[[gnu::target("avx2")]] inline __m256i table_of(const std::array<uint8_t, 16>& t) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data())));
}

[[gnu::target("avx2")]] inline __m256i class_of(__m256i bytes, __m256i low, __m256i high) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    return _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(bytes, nibble)),
                            _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)));
}

}  // namespace

// A block's loads reach the 64th byte after its first, which may be the
// input's last: up to 63 bytes past the input.
static_assert(InputData::kSlack >= 64);

namespace {

// The two line feeds of the group at `group` from the masks `lf` and `cr` of
// the 64 bytes at `origin` (at or before the group): false when they do not
// hold both. `clean`: its value line's only CR byte stands before its line feed.
template <bool kHasCr>
[[gnu::target("avx2,bmi,bmi2,popcnt")]] inline bool line_feeds_in(uint64_t lf, uint64_t cr, const char* origin,
                                                                  const char* group, const char*& code_end,
                                                                  const char*& value_end, bool& clean) {
    const auto start = static_cast<std::size_t>(group - origin);
    if (start >= 64) return false;
    const uint64_t from = lf >> start;
    const uint64_t after_code = from & (from - 1);
    if (after_code == 0) return false;
    const auto code_at = start + static_cast<unsigned>(std::countr_zero(from));
    const auto value_at = start + static_cast<unsigned>(std::countr_zero(after_code));
    code_end = origin + code_at;
    value_end = origin + value_at;
    if constexpr (kHasCr) {
        const auto value_length = static_cast<unsigned>(value_at - code_at - 1);
        clean = value_length != 0 && _bzhi_u64(cr >> (code_at + 1), value_length) == uint64_t{1} << (value_length - 1);
    }
    return true;
}

}  // namespace

template <bool kHasCr>
[[gnu::target("avx2,bmi,bmi2,pclmul,popcnt")]] std::size_t GroupReader::pass_over_wide(
    std::size_t pos, std::span<const std::string_view> texts) {
    const SkimStops stops(texts);
    const __m256i before_low = table_of(kAsBefore.low), before_high = table_of(kAsBefore.high);
    const __m256i after_low = table_of(kAsAfter<kHasCr>.low), after_high = table_of(kAsAfter<kHasCr>.high);
    const __m256i line_feed = _mm256_set1_epi8('\n');
    const __m256i carriage_return = _mm256_set1_epi8('\r');
    const __m256i digit_zero = _mm256_set1_epi8('0');
    const __m256i code_line_end = kHasCr ? carriage_return : line_feed;
    // The bit of a byte's low six bits in firsts_to_look_at(): the byte of
    // the word by bits 3 to 5, the bit in it by bits 0 to 2.
    const __m256i first_bytes =
        _mm256_broadcastsi128_si256(_mm_cvtsi64_si128(static_cast<long long>(stops.firsts_to_look_at())));
    const __m256i bit_of =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128));
    const __m256i seven = _mm256_set1_epi8(7);
    const char* const base = base_;
    const char* const end = base + size_;
    // The input from `pos` (a group's first byte) is taken in blocks of 64
    // bytes one after the other, so that no block's loads wait for what the
    // block before held. The line feeds from `pos` on are even in number
    // before a code line and odd before a value line, so the evenness carried
    // from block to block tells the two apart. Groups whose code line is
    // blanks and a number of 1 to 7 characters that does not begin with 0
    // are passed over at once: their code is neither 0 nor a line that ends
    // the pass. Any other group is marked (a byte of its code line or the line
    // feed before it whose next byte may not follow it, or a code line of 8
    // characters or more, a CR byte before its line feed not counted) and
    // looked at as pass_over_groups looks at it; it may begin in a block
    // before and end in one after. The first group that does not end in the
    // input is where the skim stops.
    const char* group = base + pos;  // the first group that does not end before the block
    const char* looked_to = group;   // the marks before it are of groups looked at already
    uint64_t odd_before = 0;         // all ones when the line feeds before the block are odd in number
    // The code-line bytes of the block before, and those that end a run of
    // 2 and of 4 of them: the runs of 8 go on across the blocks.
    uint64_t code_before = 0, run2_before = 0, run4_before = 0;
    // A misfit at the line feed before a group marks it as one at its first
    // byte would: that of the first group, whose line feed is not read.
    const auto first = static_cast<unsigned char>(group[0]);
    uint64_t first_misfit = first != ' ' && static_cast<unsigned>(first - '1') > 8 ? 1 : 0;
    for (const char* block = group; block < end; block += 64) {
        uint64_t line_feeds = 0, misfits = 0;  // misfits: bytes whose next byte may not follow them
        uint64_t carriage_returns = 0;
        // Bytes followed by "0" and then by the end of a code line (never the
        // block's last: the byte two after it is not loaded), bytes that begin
        // no stop's text, CR bytes without a line feed after them.
        uint64_t zero_code_lines = 0, plain_firsts = 0, lone_carriage_returns = 0;
        uint64_t code_line_ends = 0;  // bytes followed by a code line's end (its CR byte, or its line feed)
        for (int half = 0; half < 2; ++half) {
            const char* const p = block + 32 * half;
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
            const __m256i here = class_of(bytes, before_low, before_high);
            const __m256i next = class_of(after, after_low, after_high);
            const auto zero = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(after, digit_zero)));
            const auto ends = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(after, code_line_end)));
            const __m256i first_bits =
                _mm256_and_si256(_mm256_shuffle_epi8(first_bytes, _mm256_and_si256(_mm256_srli_epi16(bytes, 3), seven)),
                                 _mm256_shuffle_epi8(bit_of, _mm256_and_si256(bytes, seven)));
            const auto plain =
                static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(first_bits, _mm256_setzero_si256())));
            zero_code_lines |= uint64_t{zero} << (32 * half);
            code_line_ends |= uint64_t{ends} << (32 * half);
            plain_firsts |= uint64_t{plain} << (32 * half);
            if constexpr (kHasCr) {
                const auto lone = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(
                    _mm256_cmpeq_epi8(after, line_feed), _mm256_cmpeq_epi8(bytes, carriage_return))));
                lone_carriage_returns |= uint64_t{lone} << (32 * half);
            }
            const auto lf = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, line_feed)));
            const auto misfit = static_cast<uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(here, next), _mm256_setzero_si256())));
            line_feeds |= uint64_t{lf} << (32 * half);
            misfits |= uint64_t{misfit} << (32 * half);
            if constexpr (kHasCr) {
                const auto cr = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, carriage_return)));
                carriage_returns |= uint64_t{cr} << (32 * half);
            }
        }
        const uint64_t in_input =
            _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(std::min<std::ptrdiff_t>(end - block, 64)));
        line_feeds &= in_input;
        // Bit k of `odd`: an odd number of line feeds from `pos` to byte k.
        const uint64_t odd =
            odd_before ^ static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_clmulepi64_si128(
                             _mm_cvtsi64_si128(static_cast<long long>(line_feeds)), _mm_set1_epi8(-1), 0)));
        // The evenness by the block's own count: the next block waits for it alone.
        odd_before ^= uint64_t{0} - static_cast<uint64_t>(std::popcount(line_feeds) & 1);
        const uint64_t value_ends = line_feeds & ~odd;
        const uint64_t code_lines = ~odd & ~line_feeds;
        // Bytes that end a run of 8 code-line bytes (9 with CR bytes, the one
        // before the line feed being one of them).
        const uint64_t run2 = code_lines & (code_lines << 1 | code_before >> 63);
        const uint64_t run4 = run2 & (run2 << 2 | run2_before >> 62);
        uint64_t long_lines = run4 & (run4 << 4 | run4_before >> 60);
        if constexpr (kHasCr) long_lines &= code_lines << 8 | code_before >> 56;
        code_before = code_lines;
        run2_before = run2;
        run4_before = run4;
        // The code-0 groups that end in the block, whose code line is blanks
        // and "0" and whose value line begins with none of the first
        // characters of a stop, are passed over without a look: a misfit
        // before the "0" is their only mark but for the misfits and long
        // lines of any other spelling, which are looked at as they stand.
        // With CR bytes, only in a block without a lone CR byte, so that their
        // value lines hold none.
        zero_code_lines &= code_line_ends >> 1;
        uint64_t passed_zeros = zero_code_lines & plain_firsts >> (kHasCr ? 4 : 3) &
                                _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(63 - std::countl_zero(value_ends | 1)));
        if constexpr (kHasCr) passed_zeros = (lone_carriage_returns & in_input) == 0 ? passed_zeros : 0;
        uint64_t look = ((misfits & ~odd & ~passed_zeros) | long_lines | first_misfit) & in_input;
        first_misfit = 0;
        if (looked_to > block) look &= looked_to - block < 64 ? ~uint64_t{0} << (looked_to - block) : 0;
        // Few blocks hold a mark once the plain code-0 groups are passed over.
        if (look != 0) [[unlikely]] {
            do {
                // The group of the first mark: after the last value line that ends
                // before it, in this block or one before.
                const auto marked_at = static_cast<unsigned>(std::countr_zero(look));
                const uint64_t ends_before = _bzhi_u64(value_ends, marked_at + 1);
                const char* const at =
                    ends_before != 0 ? block + 64 - static_cast<unsigned>(std::countl_zero(ends_before)) : group;
                // Its line feeds from the block's masks, else from 64 bytes of
                // its own, else by a search to the end of the input.
                const char* code_end = nullptr;
                const char* value_end = nullptr;
                bool clean = false;
                if (!line_feeds_in<kHasCr>(line_feeds, carriage_returns, block, at, code_end, value_end, clean)) {
                    const uint64_t own_input =
                        _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(std::min<std::ptrdiff_t>(end - at, 64)));
                    if (!line_feeds_in<kHasCr>(byte_mask_64(at, '\n') & own_input, kHasCr ? byte_mask_64(at, '\r') : 0,
                                               at, at, code_end, value_end, clean)) {
                        code_end = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
                        if (code_end == nullptr) return static_cast<std::size_t>(at - base);
                        value_end = static_cast<const char*>(
                            std::memchr(code_end + 1, '\n', static_cast<std::size_t>(end - code_end - 1)));
                        if (value_end == nullptr) return static_cast<std::size_t>(at - base);
                    }
                }
                auto length = static_cast<std::size_t>(code_end - at);
                if constexpr (kHasCr) {
                    if (length == 0) return static_cast<std::size_t>(at - base);
                    length -= at[length - 1] == '\r' ? 1 : 0;
                }
                int16_t code;
                if (!skim_code(at, length, code)) return static_cast<std::size_t>(at - base);
                if (code == 0 &&
                    !stops.passes<kHasCr>(code_end + 1, static_cast<std::size_t>(value_end - code_end - 1), clean))
                    return static_cast<std::size_t>(at - base);
                // The marks up to its end are its own; one at its last line feed is the next group's.
                looked_to = value_end;
                const auto done = static_cast<std::size_t>(value_end - block);
                look = done < 64 ? look & ~uint64_t{0} << done : 0;
            } while (look != 0);
        }
        if (value_ends != 0) group = block + 64 - static_cast<unsigned>(std::countl_zero(value_ends));
    }
    return static_cast<std::size_t>(group - base);
}
#endif

std::size_t GroupReader::pass_over(std::size_t pos, int16_t wanted, std::span<const std::string_view> texts) {
    // The usual skims, for code 0, have loops of their own.
    if (wanted == 0) {
#if defined(TARNEX_WIDE_SKIM)
        if (wide_skim_) return has_cr_ ? pass_over_wide<true>(pos, texts) : pass_over_wide<false>(pos, texts);
#endif
        return has_cr_ ? pass_over_groups<true, true>(pos, wanted, texts)
                       : pass_over_groups<false, true>(pos, wanted, texts);
    }
    return has_cr_ ? pass_over_groups<true, false>(pos, wanted, texts)
                   : pass_over_groups<false, false>(pos, wanted, texts);
}

std::size_t GroupReader::skim_spelling(std::size_t slot, uint64_t key, std::string_view line) {
    constexpr std::size_t kProbes = 4;
    for (std::size_t k = 1; k < kProbes; ++k)
        if (const std::size_t next = (slot + k) % kCodeSpellings; skim_keys_[next] == key) return next;
    int64_t number;
    if (line.find('\r') != std::string_view::npos || !read_code(line, number)) return kCodeSpellings;
    std::size_t free = slot;  // the first empty slot of the probed ones, else the first
    for (std::size_t k = 0; k < kProbes; ++k) {
        if (skim_keys_[(slot + k) % kCodeSpellings] == 0) {
            free = (slot + k) % kCodeSpellings;
            break;
        }
    }
    skim_keys_[free] = key;
    skim_codes_[free] = clamp16(number);  // as code_of gives it
    return free;
}

bool GroupReader::note_keyword_or_name(int16_t code, std::string_view text, std::size_t after) {
    bool recorded = false;
    for (int k = 0; k < 2; ++k) {
        if (expect_name_[k]) {
            // The group after a keyword is its name group, never a keyword itself.
            expect_name_[k] = false;
            if (code == 2 && found_[k].find(text) == found_[k].end()) {
                found_[k].emplace(std::string(text), after);
                recorded = true;
            }
        } else if (code == 0 && text == kKeywords[k]) {
            expect_name_[k] = true;
        }
    }
    return recorded;
}

bool GroupReader::scan_for(int keyword, std::string_view name) {
    // Walks the groups from where the scan stopped, as a search from the start
    // walks them, and records the first match of every (keyword, name).
    auto found = [&] { return found_[keyword].find(name) != found_[keyword].end(); };
    if (found()) return true;
    while (!scan_done_) {
        // Only the keywords matter until a name group is due.
        if (!has_nul_ && !expect_name_[0] && !expect_name_[1]) scan_pos_ = pass_over(scan_pos_, 0, kKeywords);
        std::size_t p = scan_pos_;
        std::string_view code_line, line;
        int16_t code = 0;
        if (read_group_lines(p, code_line, line, code) != LinesOutcome::kGroup) {
            scan_done_ = true;
            break;
        }
        scan_pos_ = p;
        if (note_group(code, strip(line), p) && found()) return true;
    }
    return found();
}

int16_t GroupReader::position_by_reading(int keyword, std::string_view name) {
    pos_ = 0;
    dxf_group g;
    for (;;) {
        do {
            if (read_group(g) == 0) return 1;
        } while (!g.is(0, kKeywords[keyword]));
        // The group after the keyword is the name group, and is not looked at as a keyword again.
        if (read_group(g) == 0) return 1;
        if (g.is(2, name)) return 0;
    }
}

int16_t GroupReader::position(int keyword, std::string_view name) {
    // A group still pushed back at the rewind is the first group the search
    // meets; only a search group by group takes it in, so it is made that way.
    if (re_use_last_ == 1) return position_by_reading(keyword, name);
    if (scan_for(keyword, name)) {
        pos_ = found_[keyword].find(name)->second;
        return 0;
    }
    pos_ = size_;
    return 1;
}

int16_t GroupReader::position_file(std::string_view name) { return position(kSection, name); }
int16_t GroupReader::position_table(std::string_view name) { return position(kTable, name); }

}  // namespace tarnex
