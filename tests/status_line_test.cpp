// The status line: texts strung together with commas, repeats shown as "s",
// scrolling at 79 characters, lines of their own for headings and errors, and
// the closing list of skipped entity types.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "driver/alloc_budget.h"
#include "driver/console.h"
#include "driver/status_line.h"

namespace tarnex {
namespace {

std::string bs(std::size_t n) { return std::string(n, '\b'); }
std::string rep(std::size_t n, char c) { return std::string(n, c); }

// One call on the status line.
struct Op {
    // A call is kept as data so that a whole sequence can be listed in a table and replayed by
    // apply() on any StatusLine. The text goes unused for kMemErr, whose wording comes from the
    // status line itself.
    enum Kind { kMessage, kNewline, kError, kMemErr, kSkipping } kind;
    std::string text;
};
Op msg(std::string t) { return {Op::kMessage, std::move(t)}; }
Op nl(std::string t) { return {Op::kNewline, std::move(t)}; }
Op err(std::string t) { return {Op::kError, std::move(t)}; }
Op mem() { return {Op::kMemErr, ""}; }
Op skip(std::string t) { return {Op::kSkipping, std::move(t)}; }

void apply(StatusLine& status, const Op& op) {
    switch (op.kind) {
        case Op::kMessage: status.message(op.text); break;
        case Op::kNewline: status.newline(op.text); break;
        case Op::kError: status.error(op.text); break;
        case Op::kMemErr: status.mem_err(); break;
        case Op::kSkipping: status.skipping(op.text); break;
    }
}

class StatusLineTest : public ::testing::Test {
protected:
    void run(const std::vector<Op>& ops) {
        for (const Op& op : ops) apply(status, op);
    }
    // The order of these members matters: members are constructed in the order they are declared,
    // and status is given console and budget, so both must stand before it. Tests read console
    // after the calls and set limits on budget after status exists, and expect both to take
    // effect.
    MemoryConsole console;
    AllocBudget budget;
    StatusLine status{console, budget};
};

TEST_F(StatusLineTest, WorkedExampleOfOneLine) {
    run({nl("Entities section"), msg("Part"), msg("Line"), msg("Line"), msg("Line"), msg("Circle"), skip("SOLID"),
         msg("Line")});
    EXPECT_EQ(console.err_text(), "\nEntities section\nPart,Lines,Circle,skipping SOLID,Line");
    EXPECT_EQ(status.status_text(), "Part,Lines,Circle,skipping SOLID,Line");
    EXPECT_EQ(status.status_length(), 37);
    EXPECT_EQ(console.out_text(), "");
}

TEST_F(StatusLineTest, FullLineScrollsByTheWidthOfTheNewPiece) {
    const std::string first = rep(38, 'a');
    const std::string second = rep(37, 'b');
    run({msg(first), msg(second)});
    ASSERT_EQ(status.status_length(), 76);
    const std::string line = first + "," + second;
    // The line holds 38 + 1 + 37 = 76 characters and ",Circle" needs 7, which makes 83 and is over
    // 79. So 76 backspaces go back to the first column, the first 7 characters are dropped, and
    // the remaining 69 are written again with the new piece after them. The length is 76 as
    // before.
    status.message("Circle");
    const std::string remaining = line.substr(7);
    ASSERT_EQ(remaining.size(), 69u);
    EXPECT_EQ(console.err_text(), line + bs(76) + remaining + ",Circle");
    EXPECT_EQ(status.status_text(), remaining + ",Circle");
    EXPECT_EQ(status.status_length(), 76);
}

struct LineCase {
    const char* name;
    std::vector<Op> ops;
    std::string bytes;  // written to the error stream
    std::string text;   // status_text afterwards
};

TEST_F(StatusLineTest, SequencesOfCalls) {
    const std::string a40 = rep(40, 'a');
    const std::string b38 = rep(38, 'b');
    const std::string t78 = rep(78, 'x');
    const std::string t79 = rep(79, 'y');
    // The widths in this table follow one rule: a text counts with its comma, even where no comma
    // is written. So 78 characters need 79 columns and are shown, while 79 need 80 and are not. A
    // repeat needs one column: on the full line of 40 + 1 + 38 = 79, the "s" pushes out a single
    // 'a', after 79 backspaces.
    const std::vector<LineCase> cases = {
        {"78 characters are shown", {msg(t78)}, t78, t78},
        {"79 characters are not shown", {msg(t79)}, "", ""},
        {"79 characters on a line leave it and the last text alone",
         {msg("Line"), msg(t79), msg("Line")},
         "Lines",
         "Lines"},
        {"80 characters are not shown either", {msg("Arc"), msg(rep(80, 'z'))}, "Arc", "Arc"},
        {"repeat shows s, then nothing", {msg("Line"), msg("Line"), msg("Line"), msg("Line")}, "Lines", "Lines"},
        {"a different text between repeats",
         {msg("Line"), msg("Line"), msg("Arc"), msg("Line"), msg("Line"), msg("Line")},
         "Lines,Arc,Lines",
         "Lines,Arc,Lines"},
        {"an empty text between repeats",
         {msg("Line"), msg("Line"), msg(""), msg("Line"), msg("Line")},
         "Lines,Lines",
         "Lines,Lines"},
        {"an empty text alone writes nothing", {msg("")}, "", ""},
        {"repeat on a line of 79 characters",
         {msg(a40), msg(b38), msg(b38)},
         a40 + "," + b38 + bs(79) + rep(39, 'a') + "," + b38 + "s",
         rep(39, 'a') + "," + b38 + "s"},
        {"a piece wider than the line empties it",
         {msg(rep(10, 'a')), msg(rep(75, 'b'))},
         rep(10, 'a') + bs(10) + rep(75, 'b'),
         rep(75, 'b')},
        {"a piece as wide as the line empties it",
         {msg(a40), msg(rep(39, 'b'))},
         a40 + bs(40) + rep(39, 'b'),
         rep(39, 'b')},
        {"78 characters after a short text", {msg("ab"), msg(t78)}, "ab" + bs(2) + t78, t78},
        {"newline ends the line and stands alone",
         {msg("Part"), nl("Entities section"), msg("Line")},
         "Part\nEntities section\nLine",
         "Line"},
        {"newline on an empty line leaves an empty line",
         {nl("Processing layer tables"), nl("scanning blocks")},
         "\nProcessing layer tables\n\nscanning blocks\n",
         ""},
        {"the text after a newline is shown in full even if equal",
         {msg("Line"), nl("Line"), msg("Line"), msg("Line")},
         "Line\nLine\nLines",
         "Lines"},
        {"error", {err("zero radius")}, "\nERROR: zero radius\n", ""},
        {"error in a line, then a fresh line",
         {msg("Circle"), err("zero radius"), msg("Circle")},
         "Circle\nERROR: zero radius\nCircle",
         "Circle"},
        {"mem_err, then a fresh line",
         {msg("Part"), msg("Line"), mem(), msg("Line")},
         "Part,Line\nERROR: insuficient memory\nLine",
         "Line"},
        {"a leading line feed starts a new line",
         {msg("Part"), msg("\nWriting blocks to "), msg("OUT1.TX3"), msg("\n"), msg("Part")},
         "Part\nWriting blocks to ,OUT1.TX3\nPart",
         "Part"},
        {"a leading line feed breaks a run of equal texts",
         {msg("Part"), msg("\nPart"), msg("Part")},
         "Part\nParts",
         "Parts"},
        {"skipping twice", {skip("SOLID"), skip("SOLID"), skip("SOLID")}, "skipping SOLIDs", "skipping SOLIDs"},
        {"skipping names that differ in case",
         {skip("Solid"), skip("SOLID")},
         "skipping Solid,skipping SOLID",
         "skipping Solid,skipping SOLID"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A console, budget and status line of its own for each case, so that neither the last
        // text nor the written bytes of one case reach the next. The objects of the fixture stay
        // unused here.
        MemoryConsole con;
        AllocBudget bud;
        StatusLine line(con, bud);
        for (const Op& op : c.ops) apply(line, op);
        EXPECT_EQ(con.err_text(), c.bytes);
        EXPECT_EQ(line.status_text(), c.text);
        EXPECT_EQ(line.status_length(), static_cast<int>(c.text.size()));
        // Status text belongs on the error stream only; standard output must stay empty.
        EXPECT_EQ(con.out_text(), "");
    }
}

TEST_F(StatusLineTest, SkippedTypesAreListedOnceInFirstOrder) {
    run({skip("SOLID"), msg("Line"), skip("Solid"), skip("SOLID"), skip("TRACE"), skip("Solid")});
    // Names are compared with their case, so "SOLID" and "Solid" are two entries, and a name keeps
    // the place of its first skipping. The report below goes to standard output and must leave the
    // error stream as it was.
    EXPECT_EQ(status.skipped(), (std::vector<std::string>{"SOLID", "Solid", "TRACE"}));
    const std::string err_before = console.err_text();
    status.report_skipped();
    EXPECT_EQ(console.out_text(), "\n\nEntity types skipped: \nSOLID, Solid, TRACE\n\n");
    EXPECT_EQ(console.err_text(), err_before);
}

// The status line as a plain string that drops its first characters when
// the line is full.
struct PlainStatusLine {
    // `line` is what stands on the current row, `last` the latest text shown, without its comma or
    // "s", and `bytes` everything written since the start. `repeat_shown` tells whether the "s"
    // for `last` is already there, so that a third equal text writes nothing.
    std::string line, last, bytes;
    bool repeat_shown = false;

    void message(std::string_view text) {
        // A leading line feed starts an empty line and forgets the last text, so the same text is
        // then written in full. Only one line feed is taken off. For a bare "\n" nothing is left,
        // and the empty-text branch below ends the call.
        if (!text.empty() && text.front() == '\n') {
            bytes += '\n';
            line.clear();
            last.clear();
            text.remove_prefix(1);
        }
        if (text.empty()) {
            // An empty text leaves the line as it is but ends a run of repeats: "Line", "", "Line"
            // gives "Line,Line" and not "Lines".
            last.clear();
            return;
        }
        bool repeat = false;
        std::size_t n = text.size() + 1;
        if (text == last) {
            if (repeat_shown) return;
            repeat = true;
            n = 1;
        }
        // This is set before the width check, so a text too wide to show still changes it: after
        // "Line", "Line" and a text of 79 characters, one more "Line" equals `last` and adds a
        // second "s", giving "Liness".
        repeat_shown = repeat;
        if (n > static_cast<std::size_t>(StatusLine::kWidth)) return;
        // Decided from the old length, before anything is dropped, because it also chooses below
        // between writing only the new piece and writing the whole line again.
        const bool full = line.size() + n > static_cast<std::size_t>(StatusLine::kWidth);
        std::string update;
        if (full) {
            update.assign(line.size(), '\b');
            // This must come before the piece is formed. When the piece needs at least as many
            // columns as the line has, the line becomes empty and the comma is left out: 10
            // characters followed by a text of 75 (n = 76) leave just the 75. Otherwise n
            // characters go and n come, and the length stays the same.
            line.erase(0, std::min(n, line.size()));
        }
        const std::string piece = repeat ? "s" : (line.empty() ? "" : ",") + std::string(text);
        if (!repeat) last = text;
        line += piece;
        bytes += full ? update + line : piece;
    }
};

// Thousands of updates of every kind, the line full in most of them: the
// same bytes and the same line as the plain one.
TEST(StatusLinePlain, LongRunsGiveWhatAPlainLineGives) {
    // The seed is fixed and the numbers are taken straight from the generator with %, so every
    // platform sees the same sequence and a failure can be repeated. One generator serves all four
    // runs, so each run continues the sequence with new picks.
    std::mt19937 random(7373);
    const std::vector<std::string> texts = {"Line",
                                            "Plane",
                                            "Circle",
                                            "Polyline",
                                            "sequence",
                                            "curve",
                                            "P",
                                            "\nWriting blocks to ",
                                            "\n",
                                            "",
                                            std::string(70, 'x'),
                                            std::string(78, 'y'),
                                            std::string(79, 'z'),
                                            std::string(200, 'w')};
    for (int run = 0; run < 4; ++run) {
        MemoryConsole console;
        AllocBudget budget;
        StatusLine status(console, budget);
        PlainStatusLine plain;
        for (int i = 0; i < 20000; ++i) {
            // Mostly short names, in runs; the long and line-feed texts seldom.
            const std::size_t pick = random() % 8 == 0 ? random() % texts.size() : random() % 7;
            // One to three calls in a row cover the full text, the "s" and the repeat that writes
            // nothing.
            const int times = 1 + static_cast<int>(random() % 3);
            for (int t = 0; t < times; ++t) {
                status.message(texts[pick]);
                plain.message(texts[pick]);
            }
            // The short line is compared after every group of calls, which gives the step of the
            // first difference. The whole stream grows with every run of texts and is compared
            // once, at the end.
            ASSERT_EQ(status.status_text(), plain.line) << "after " << i;
        }
        EXPECT_EQ(console.err_text(), plain.bytes);
    }
}

// Texts of every length from 0 to 100 of two letters, so that equal texts
// and texts that differ in one character (first, last or any other) follow
// one another often; repeats, leading line feeds, headings and errors in
// between. Every call writes what the plain line writes for it.
TEST(StatusLinePlain, EveryLengthAndNearRepeatsGiveWhatAPlainLineGivesCallByCall) {
    std::mt19937 random(8585);
    MemoryConsole console;
    AllocBudget budget;
    StatusLine status(console, budget);
    PlainStatusLine plain;
    std::string previous = "ab";
    std::vector<std::size_t> lengths_shown(101, 0);
    for (int i = 0; i < 60000; ++i) {
        std::string text;
        const unsigned kind = random() % 16;
        // Of the sixteen kinds, 0 to 4 repeat the previous text, 5 to 8 change one letter of it,
        // and the others make a new text of 0 to 100 letters. Kinds 14 and 15 therefore pass new
        // random texts to error() and newline(). An empty previous text has no letter to change,
        // so it also leads to a new one.
        if (kind < 5) {
            text = previous;
        } else if (kind < 9 && !previous.empty()) {
            text = previous;
            // One time in three the changed letter is the first or the last, where a comparison
            // that stops short or starts late would miss it; otherwise it can be any letter.
            const std::size_t at = random() % 3 == 0 ? (random() % 2 ? 0 : text.size() - 1) : random() % text.size();
            text[at] = text[at] == 'a' ? 'b' : 'a';
        } else {
            const std::size_t length = random() % 101;
            for (std::size_t k = 0; k < length; ++k) text += random() % 2 ? 'a' : 'b';
        }
        const std::size_t before = console.err_text().size();
        const std::string plain_before = plain.bytes;
        if (kind == 14) {
            status.error(text);
            // An error is expected to write what two plain messages write: the first starts a new
            // line, the second ends it and forgets the text. "ERROR: " takes 7 columns, so 71
            // characters are the most that fit (7 + 71 + 1 = 79); a longer text leaves only the
            // two line feeds.
            plain.message("\nERROR: " + text);
            plain.message("\n");
        } else if (kind == 15) {
            status.newline(text);
            plain.message("\n" + text);
            plain.message("\n");
        } else {
            if (random() % 10 == 0) text.insert(0, 1, '\n');
            status.message(text);
            plain.message(text);
            // The line feed is taken off again so that `previous` is the bare text, which the
            // status line now holds as its last one. A repeat in the next call is then a true
            // repeat, and the length counted below is that of the text alone.
            if (!text.empty() && text.front() == '\n') text.erase(0, 1);
        }
        if (kind < 14) ++lengths_shown[text.size()];
        previous = text;
        ASSERT_EQ(console.err_text().substr(before), plain.bytes.substr(plain_before.size())) << "call " << i;
        ASSERT_EQ(status.status_text(), plain.line) << "call " << i;
    }
    EXPECT_EQ(console.err_text(), plain.bytes);
    // Makes sure the random mix really tried each length in message(). Should a change to the seed
    // or the kinds leave one out, the test fails instead of quietly covering less.
    for (std::size_t length = 0; length <= 100; ++length) EXPECT_GT(lengths_shown[length], 0u) << length;
}

// Names of every length about those a line can show and the longest an
// entity's name can be: the text is the same whether formed on the stack or not.
TEST_F(StatusLineTest, SkippingNamesOfEveryLengthShowsWhatAMessageOfTheSameTextShows) {
    for (std::size_t length : {1u, 68u, 69u, 70u, 71u, 99u, 100u, 101u, 150u, 300u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'N');
        MemoryConsole skipped_console, message_console;
        AllocBudget skipped_budget, message_budget;
        StatusLine skipped_line(skipped_console, skipped_budget), message_line(message_console, message_budget);
        // With "Line" in between, each name is a new text and not a repeat, so its full form is
        // written and scrolled in all three rounds.
        for (int i = 0; i < 3; ++i) {
            skipped_line.message("Line");
            skipped_line.skipping(name);
            message_line.message("Line");
            message_line.message("skipping " + name);
        }
        EXPECT_EQ(skipped_console.err_text(), message_console.err_text());
        // The name is recorded even when it is too long to be shown, and three skippings give one
        // entry.
        EXPECT_EQ(skipped_line.skipped(), std::vector<std::string>{name});
    }
    // A name short enough is shown; "skipping " and 70 characters are a line too long.
    status.skipping(std::string(69, 'N'));
    // "skipping " has 9 characters: with 69 more it makes 78, the widest text shown, and with 70
    // it makes 79, so this second call writes nothing.
    status.skipping(std::string(70, 'M'));
    EXPECT_EQ(console.err_text(), "skipping " + std::string(69, 'N'));
}

TEST_F(StatusLineTest, ReportWithoutSkippedTypesStillHasItsHeading) {
    status.report_skipped();
    EXPECT_EQ(console.out_text(), "\n\nEntity types skipped: \n\n\n");
}

TEST_F(StatusLineTest, NameWithoutMemoryIsShownButNotRecorded) {
    // Only one allocation is refused, the one that would record "SOLID". The status text must not
    // depend on it, and "TRACE" right after is recorded as usual. When "SOLID" is recorded later
    // it comes after "TRACE", since the list follows the order of successful recording.
    budget.fail_once_at(1);
    run({skip("SOLID"), skip("TRACE")});
    EXPECT_EQ(console.err_text(), "skipping SOLID,skipping TRACE");
    EXPECT_EQ(status.skipped(), (std::vector<std::string>{"TRACE"}));
    // Not in the list, so its next skipping tries again.
    status.skipping("SOLID");
    status.report_skipped();
    EXPECT_EQ(console.out_text(), "\n\nEntity types skipped: \nTRACE, SOLID\n\n");

    MemoryConsole con;
    AllocBudget none;
    // Here every allocation is refused: the text is still shown, and the report prints its heading
    // over an empty list.
    none.limit(0);
    StatusLine line(con, none);
    line.skipping("SOLID");
    line.report_skipped();
    EXPECT_EQ(con.err_text(), "skipping SOLID");
    EXPECT_EQ(con.out_text(), "\n\nEntity types skipped: \n\n\n");
}

// What a terminal shows: one row per line, a cursor moved by backspaces.
struct Terminal {
    // A byte counts as one column, also for characters of several bytes. The last row is the
    // current one, and earlier rows no longer change. An empty `fault` means that no rule was
    // broken so far.
    std::vector<std::string> rows{""};
    std::size_t cursor = 0;
    std::string fault;
    bool wide = false;  // lines may be longer than the status line

    void feed(const std::string& bytes) {
        for (char c : bytes) {
            if (c == '\n') {
                rows.emplace_back();
                cursor = 0;
            } else if (c == '\b') {
                if (cursor == 0)
                    fault = "backspace in the first column";
                else
                    --cursor;
            } else if (c == '\t') {
                // From column 0 or 7 the cursor goes to 8, from 8 to 16. The row itself is not
                // lengthened here; the next character written fills the gap with spaces.
                cursor = (cursor / 8 + 1) * 8;  // moves to the next tab stop, writes nothing
            } else {
                // Columns are counted from 0, so a cursor at 79 would write the 80th character.
                // The fault is noted and the character still placed, so the rows keep showing what
                // was sent.
                if (cursor >= 79 && !wide) fault = "character written beyond column 79";
                std::string& row = rows.back();
                if (row.size() <= cursor) row.resize(cursor + 1, ' ');
                row[cursor++] = c;
            }
        }
    }
};

TEST(StatusLineProperty, LongRandomRunStaysWithin79ColumnsAndMatchesTheScreen) {
    std::mt19937 rng(79);
    const std::vector<std::string> pool = {"Part",
                                           "Line",
                                           "Circle",
                                           "Plane",
                                           "Polyline",
                                           "Writing points",
                                           "Writing subparts",
                                           "WALLS",
                                           "DOORS_AND_WINDOWS_OF_THE_GROUND_FLOOR"};
    MemoryConsole console;
    AllocBudget budget;
    StatusLine status(console, budget);
    Terminal screen;
    std::size_t written = 0;
    int scrolls = 0;
    for (int step = 0; step < 20000; ++step) {
        const auto pick = static_cast<unsigned>(rng() % 100);
        std::string text;
        if (pick < 55) {
            text = pool[rng() % pool.size()];
        } else if (pick < 85) {
            // Lengths run from 0 to 85, so some of these texts are empty and those of 79 or more
            // must leave the screen alone.
            text = rep(rng() % 86, static_cast<char>('a' + rng() % 26));
        } else if (pick < 90) {
            text = "";
        } else if (pick < 93) {
            text = "\n" + pool[rng() % pool.size()];
        }
        if (pick < 93)
            status.message(text);
        else if (pick < 95)
            status.newline(pool[rng() % pool.size()]);
        else if (pick < 96)
            status.error("zero radius");
        else if (pick < 97)
            status.mem_err();
        else
            status.skipping(rng() % 2 ? "SOLID" : "TRACE");

        const std::string& all = console.err_text();
        // Only the bytes added by this step are fed to the screen, which keeps its rows and cursor
        // from one step to the next.
        const std::string fresh = all.substr(written);
        written = all.size();
        if (fresh.find('\b') != std::string::npos) ++scrolls;
        screen.feed(fresh);

        ASSERT_EQ(screen.fault, "") << "step " << step;
        ASSERT_GE(status.status_length(), 0);
        ASSERT_LE(status.status_length(), 79) << "step " << step;
        ASSERT_EQ(static_cast<std::size_t>(status.status_length()), status.status_text().size());
        // The cursor stands after the status text, and the screen up to it shows that text.
        ASSERT_EQ(screen.cursor, status.status_text().size()) << "step " << step;
        // Only the part before the cursor is compared, since an old character can remain after it,
        // as the next test shows.
        ASSERT_EQ(screen.rows.back().substr(0, screen.cursor), status.status_text()) << "step " << step;
    }
    // A run that hardly ever filled the line would pass the checks above without proving much, so
    // a minimum of steps with backspaces is required.
    EXPECT_GT(scrolls, 1000);
    EXPECT_EQ(status.skipped().size(), 2u) << "each name once";
}

TEST(StatusLineProperty, StaleCharacterBeyondTheCursorAfterAnEqualWidthScroll) {
    // A piece exactly as wide as the line empties it and is written without a
    // comma, one column short: the old last character stays on the screen
    // beyond the cursor until something overwrites it.
    MemoryConsole console;
    AllocBudget budget;
    StatusLine status(console, budget);
    status.message(rep(40, 'a'));
    // The 39 letters count as 40 with their comma, exactly the length of the line. This is the one
    // case where a scroll ends shorter than before: a shorter line is covered by the new piece,
    // and a longer one drops as many characters as it gains.
    status.message(rep(39, 'b'));
    Terminal screen;
    screen.feed(console.err_text());
    EXPECT_EQ(screen.rows.back(), rep(39, 'b') + "a");
    EXPECT_EQ(screen.cursor, 39u);
    const std::size_t before = console.err_text().size();
    status.message("c");
    screen.feed(console.err_text().substr(before));
    EXPECT_EQ(screen.rows.back(), rep(39, 'b') + ",c");
    EXPECT_EQ(status.status_text(), rep(39, 'b') + ",c");
}

// The bytes a TerminalFilter hands on, and what a terminal shows of them, for
// the bytes of the whole stream and a settle at every "|".
struct FilterCase {
    const char* name;
    std::vector<std::string> writes;  // "|" alone settles
    std::string filtered;
};

TEST(TerminalFilter, HandsOnWhatChangedSinceTheLastSettle) {
    // Only the difference between two settles counts. For "abcdef" followed by "\b\b\bdXf\b\b",
    // the cursor ends at column 4 and only column 4 has changed: two backspaces lead there from 6,
    // "X" moves on to 5, and one more backspace returns to 4. The equal "d" and "f" are not
    // written.
    const std::vector<FilterCase> cases = {
        {"text is handed on at a settle", {"Part", ",Line", "|"}, "Part,Line"},
        {"nothing before a settle", {"Part"}, ""},
        {"a line feed hands on its line", {"Part", "\nEntities", "\n"}, "Part\nEntities\n"},
        {"a repeat marker", {"Line", "|", "s", "|"}, "Lines"},
        {"a scroll is written once, from the first changed column",
         {"abcdef", "|", "\b\b\b\b\b\bcdef", ",gh", "|"},
         "abcdef\b\b\b\b\b\bcdef,gh"},
        {"written back to where it was: nothing", {"abc", "|", "\b\b\babc", "|"}, "abc"},
        {"the same text after backspaces moves the cursor only", {"abc", "|", "\b\bbcx", "|"}, "abcx"},
        {"cursor back behind unchanged columns", {"abcdef", "|", "\b\b\bdXf\b\b", "|"}, "abcdef\b\bX\b"},
        {"a settle with nothing new writes nothing", {"abc", "|", "|", "|"}, "abc"},
        {"a tab passes the rest of the line on unchanged",
         {"Use", "|", "\b\bx\tA.TX3\b", "\n", "abc\b", "|"},
         "Use\b\bx\tA.TX3\b\nabc\b"},
        {"a byte above ASCII likewise", {"ab", "\xc4x\by", "\nz", "|"}, "ab\xc4x\by\nz"},
        {"a backspace in the first column stays there", {"\b\bab", "|"}, "ab"},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalFilter filter;
        std::string out;
        for (const std::string& w : c.writes) {
            if (w == "|")
                filter.settle(out);
            else
                filter.write(w, out);
        }
        EXPECT_EQ(out, c.filtered);
    }
}

// Runs of printable characters and of backspaces are taken several bytes at a
// time: a run must end exactly at the first other byte, wherever it falls.
TEST(TerminalFilter, RunsEndAtTheFirstOtherByteAtEveryPosition) {
    const std::string row = " !09AZaz~ the status line, Part,Line,Circle";  // ' ' and '~' are printable
    // 0x1f and 0x7f lie directly outside the printable range from ' ' to '~', and the bytes from
    // 0x80 up are negative where char is signed. The length 7 is given because the string is built
    // from a counted array, and the zero byte is appended separately.
    const std::string odd = std::string("\x7f\x1f\x80\xc3\xff\t\r", 7) + std::string(1, '\0');
    for (std::size_t p = 0; p < row.size(); ++p) {
        for (char c : odd) {
            SCOPED_TRACE("other byte " + std::to_string(static_cast<unsigned char>(c)) + " at column " +
                         std::to_string(p));
            // The same text written again over itself, up to the other byte:
            // only the cursor moves, then the rest of the line, backspaces
            // included, goes on unchanged.
            std::string rewritten = row;
            rewritten[p] = c;
            TerminalFilter filter;
            std::string out;
            filter.write(row, out);
            filter.settle(out);
            filter.write(std::string(row.size(), '\b') + rewritten + "\b\b\bxyz", out);
            filter.settle(out);
            // The cursor goes back over the whole row and passes p unchanged characters, so
            // row.size() - p backspaces remain. From the other byte on, everything is expected as
            // it was written, even characters equal to those already shown.
            EXPECT_EQ(out, row + std::string(row.size() - p, '\b') + rewritten.substr(p) + "\b\b\bxyz");
        }
    }
    for (std::size_t k = 0; k <= row.size() + 9; ++k) {
        SCOPED_TRACE(std::to_string(k) + " backspaces");
        // The cursor cannot go left of the first column, so of up to nine backspaces too many none
        // may be handed on. '#' does not occur in the row, so it is a change at every position and
        // has to be written.
        const std::size_t back = std::min(k, row.size());
        TerminalFilter filter;
        std::string out;
        filter.write(row, out);
        filter.settle(out);
        filter.write(std::string(k, '\b') + "#", out);
        filter.settle(out);
        EXPECT_EQ(out, row + std::string(back, '\b') + "#");
    }
}

// The whole stream of a long run of status-line calls, other console text
// among them, replayed on one terminal; what a filter hands on, settled at
// random points and at the end of every run of calls, replayed on another.
// At every settle both terminals show the same, with far fewer bytes.
TEST(TerminalFilter, ScreenAfterEverySettleIsTheScreenOfTheWholeStream) {
    std::mt19937 rng(17);
    const std::vector<std::string> pool = {
        "Part",       "Line", "Circle", "Polyline", "Writing points", "WALLS", "DOORS_AND_WINDOWS_OF_THE_GROUND_FLOOR",
        "caf\xc3\xa9"};
    MemoryConsole console;
    AllocBudget budget;
    StatusLine status(console, budget);
    TerminalFilter filter;
    std::string filtered;
    Terminal whole, shown;
    // The line of 600 characters below would otherwise be noted as a fault.
    whole.wide = shown.wide = true;
    std::size_t written = 0;
    int settles = 0;
    for (int step = 0; step < 40000; ++step) {
        const auto pick = static_cast<unsigned>(rng() % 1000);
        if (pick < 900)
            status.message(pool[rng() % pool.size()]);
        else if (pick < 960)
            status.message(rep(rng() % 60, static_cast<char>('a' + rng() % 26)));
        else if (pick < 975)
            status.newline(pool[rng() % pool.size()]);
        else if (pick < 985)
            status.error("zero radius");
        else if (pick < 990)
            status.skipping("SOLID");
        else if (pick < 995) {  // other text stands on lines of its own
            status.newline("Use");
            // newline() has just ended its row, and this text ends with a line feed of its own.
            // The status line does not know of it, but its idea of an empty line stays true. The
            // tab brings in the filter's path for lines it passes on unchanged.
            console.err("\tOUT" + std::to_string(step) + ".TX3 and create OUT.DT3\n");
        } else {
            status.newline("Long");
            console.err(rep(600, 'w') + "\n");
        }
        const std::string fresh = console.err_text().substr(written);
        written = console.err_text().size();
        whole.feed(fresh);
        filter.write(fresh, filtered);
        // A settle comes about every 50 steps, and one is forced at the last step so that the end
        // of the stream is compared too.
        if (rng() % 50 == 0 || step == 39999) {
            filter.settle(filtered);
            shown.feed(filtered);
            filtered.clear();
            ++settles;
            // Whole rows are compared, so characters left standing after the cursor must match as
            // well. `filtered` was emptied after the feed, so no byte reaches the second terminal
            // twice.
            ASSERT_EQ(shown.rows, whole.rows) << "step " << step;
            ASSERT_EQ(shown.cursor, whole.cursor) << "step " << step;
        }
    }
    EXPECT_EQ(whole.fault, "");
    EXPECT_EQ(shown.fault, "");
    EXPECT_GT(settles, 500);
    // Adds up the characters standing in all rows at the end, line feeds not counted. The whole
    // stream must be more than four times that, which shows that the run rewrote its lines often
    // enough to put the filter to work.
    std::size_t shown_bytes = 0;
    for (const std::string& row : shown.rows) shown_bytes += row.size();
    EXPECT_GT(written, 4 * shown_bytes) << "the whole stream is written over and over";
}

}  // namespace
}  // namespace tarnex
