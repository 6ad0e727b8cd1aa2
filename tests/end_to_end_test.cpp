// The built program on real files: each test runs it in a folder of its own,
// with its standard output and error stream sent to files, and compares the
// bytes it leaves behind. Every TX3 file written is also given to the checker.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

namespace fs = std::filesystem;

// Makes a run of n backspaces, for the expected status text in which the program moves the cursor
// back along the row.
std::string bs(std::size_t n) { return std::string(n, '\b'); }

// Wraps an argument in single quotes for the shell, so blanks, backslashes and dollar signs reach
// the program unchanged. A single quote can't stand inside such a string, so it closes the string,
// adds an escaped quote and opens a new string: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Puts a carriage return before each line feed. The text must have bare line feeds, since one that
// already follows a carriage return would get a second.
std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A line from (0,0,0) to (1,0,0), a circle with centre (1,2,0) and radius 3, and a SOLID, which
// the program skips and reports. The expected points and the skipped report in the tests below
// depend on these values.
const Groups kLineCircleSolid = {
    {0, "LINE"},   {8, "0"},  {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"},    {31, "0"},
    {0, "CIRCLE"}, {8, "0"},  {10, "1"}, {20, "2"}, {30, "0"}, {40, "3"}, {0, "SOLID"}, {8, "0"},
    {10, "0"},     {20, "0"}, {11, "1"}, {21, "0"}, {12, "0"}, {22, "1"},
};

// Gives each test a root folder with a "work" folder inside. The program runs in "work", while
// captured output goes to the root beside it, so listing() shows what the program left and not the
// test's own files.
class EndToEnd : public ::testing::Test {
protected:
    struct Result {
        // Stays at -1, which no exit code equals, until run() fills it in.
        int status = -1;
        std::string out;
        std::string err;
    };

    void SetUp() override {
        static int serial = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test processes running side by side apart, and the serial number
        // does the same for tests within one process.
        root_ = fs::temp_directory_path() /
                ("tarnex-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + "-" + info->name());
        // A process id can come round again, so a folder left by an earlier run is cleared first.
        fs::remove_all(root_);
        fs::create_directories(root_ / "work");
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload doesn't throw, so a folder that can't be removed doesn't fail a
        // test that has passed.
        fs::remove_all(root_, ec);
    }

    fs::path work() const { return root_ / "work"; }

    // Writes in binary mode so that the bytes land exactly as given, line ends included.
    // ASSERT_TRUE returns without a value on failure, so this must stay a void function.
    void put(const std::string& name, const std::string& content) {
        std::ofstream f(work() / name, std::ios::binary);
        f << content;
        ASSERT_TRUE(f.good()) << name;
    }
    // Reads a whole file as raw bytes. A file that is missing gives an empty string, just as an
    // empty file does.
    static std::string slurp(const fs::path& path) {
        std::ifstream f(path, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string get(const std::string& name) const { return slurp(work() / name); }

    // The names in the working folder, symbolic links included.
    std::set<std::string> listing() const {
        std::set<std::string> names;
        // The iterator doesn't go into subfolders: a folder shows up as its own name, and what it
        // holds is not listed.
        for (const auto& entry : fs::directory_iterator(work())) names.insert(entry.path().filename().string());
        return names;
    }

    // Turns the wait status from std::system into an exit code. Anything but a normal exit becomes
    // a negative number, which can't be mistaken for an exit code of 0 to 255: wait status 9 gives
    // -1009, and a -1 from std::system itself gives -999.
    static int exit_status(int wait_status) {
        return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1000 - wait_status;
    }

    // A shell command that runs `program` with `args` in the working folder.
    std::string in_work(const char* program, const std::vector<std::string>& args) const {
        std::string command = "cd ";
        // With "&&" the program doesn't start if the change of folder fails. The change also comes
        // before the program path is looked up, so that path has to be valid from the working
        // folder.
        command.append(quote(work().string())).append(" && ").append(quote(program));
        for (const std::string& a : args) command.append(" ").append(quote(a));
        return command;
    }

    Result run(const std::vector<std::string>& args) {
        std::string command = in_work(TARNEX_BINARY, args);
        // Input comes from /dev/null, so a program that reads it gets end of file instead of
        // waiting at a terminal. The redirections create or empty their files, so a second run in
        // the same test doesn't see the first one's output.
        command.append(" </dev/null >").append(quote((root_ / "stdout").string()));
        command.append(" 2>").append(quote((root_ / "stderr").string()));
        Result r;
        r.status = exit_status(std::system(command.c_str()));
        r.out = slurp(root_ / "stdout");
        r.err = slurp(root_ / "stderr");
        return r;
    }

    // Both streams into one file, as a console shows them.
    std::string run_combined(const std::vector<std::string>& args) {
        std::string command = in_work(TARNEX_BINARY, args);
        // The order matters: "2>&1" copies wherever standard output points at that moment, so it
        // has to follow the redirection to the file. Both streams then share one file position and
        // neither overwrites the other.
        command.append(" </dev/null >").append(quote((root_ / "both").string())).append(" 2>&1");
        EXPECT_EQ(exit_status(std::system(command.c_str())), 0);
        return slurp(root_ / "both");
    }

    // Runs the checker on TX3 files of the working folder; its messages go to `faults`.
    int check(const std::vector<std::string>& names, std::string& faults) {
        std::string command = in_work(TX3CHECK_BINARY, names);
        command.append(" >/dev/null 2>").append(quote((root_ / "check").string()));
        const int status = exit_status(std::system(command.c_str()));
        faults = slurp(root_ / "check");
        return status;
    }
    void expect_clean(const std::string& name) {
        std::string faults;
        EXPECT_EQ(check({name}, faults), 0) << name << ":\n" << faults;
    }

    fs::path root_;
};

TEST_F(EndToEnd, NoArgumentsPrintsTheUsage) {
    // A missing file name counts as an error: status 1, with the banner, message and usage on the
    // error stream and no file created.
    Result r = run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kBanner + "Need a file name\n" + kUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(listing().empty());
}

TEST_F(EndToEnd, SmallDrawingWithALineACircleAndASkippedSolid) {
    put("small.dxf", with_crlf(entities_only(kLineCircleSolid)));
    Result r = run({"small.dxf"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each stretch of status words that ends in bs(77) is itself 77 characters long, so the
    // backspaces lead back to the start of the row. The first runs from "Part" to "Writing lines".
    // The last stretch is also 77 long, but a new line follows it instead.
    EXPECT_EQ(r.err, kBanner + "Reading small.dxf, writing SMALL.TX3\n" + "\nProcessing layer tables\n" +
                         "\nscanning blocks\n" + "\nEntities section\n" +
                         "Part,Line,Circle,skipping SOLID,Writing points,Writing subparts,Writing lines" + bs(77) +
                         ",skipping SOLID,Writing points,Writing subparts,Writing lines,Writing circles" + bs(77) +
                         ",Writing points,Writing subparts,Writing lines,Writing circles,Writing planes" + bs(77) +
                         ",Writing subparts,Writing lines,Writing circles,Writing planes,Writing curves" +
                         "\nCreating blocks\n" + "Use FILE READ MULTI on:\n\tSMALL.TX3 and create SMALL.DT3\n");
    EXPECT_EQ(r.out, "\n\nEntity types skipped: \nSOLID\n\n");

    // Points are numbered from 1 in the order listed. The LINES row joins 1 and 2. The CIRCLE row
    // uses 3, the centre (1,2), 4, which is the centre plus the radius in x (4,2), and 5, the
    // centre minus the radius in y (1,-1). The SOLID adds no points.
    std::string expected =
        "Part name=\"DATABASE\"\r\n"
        "**** POINTS     5\r\n"
        "         0.000000E+00        0.000000E+00        0.000000E+00   1   1\r\n"
        "         1.000000E+00        0.000000E+00        0.000000E+00   1   1\r\n"
        "         1.000000E+00        2.000000E+00        0.000000E+00   1   1\r\n"
        "         4.000000E+00        2.000000E+00        0.000000E+00   1   1\r\n"
        "         1.000000E+00       -1.000000E+00        0.000000E+00   1   1\r\n"
        "**** SUBFIL     1\r\n"
        " SMALL.DT3\r\n"
        "**** SUBPAR     0\r\n"
        "**** LINES      1\r\n"
        "          1         2   1   1 0\r\n"
        "**** CIRCLE     1\r\n"
        "          3         4         5         0         0   1   1\r\n"
        "**** PLANES     0\r\n"
        "**** CURVES     0\r\n"
        "**** END        0\r\n";
    // After DATABASE come 95 empty parts with a name of eight blanks, 96 parts in all.
    for (int k = 0; k < 95; ++k) expected += "Part name=\"        \"\r\n**** END        0\r\n";
    EXPECT_EQ(get("SMALL.TX3"), expected);
    EXPECT_EQ(listing(), (std::set<std::string>{"small.dxf", "SMALL.TX3"}));
    expect_clean("SMALL.TX3");
}

TEST_F(EndToEnd, SkippedReportComesBetweenTheStatusLinesAndTheInstructions) {
    put("small.dxf", entities_only(kLineCircleSolid));
    const std::string both = run_combined({"small.dxf"});
    const std::string instructions = "Use FILE READ MULTI on:\n\tSMALL.TX3 and create SMALL.DT3\n";
    const std::string report = "\n\nEntity types skipped: \nSOLID\n\n";
    const std::string status_end = "Writing curves\nCreating blocks\n";
    EXPECT_EQ(both.substr(0, kBanner.size()), kBanner);
    // Guards the subtraction below: the sizes are unsigned, so with a shorter output the start
    // would wrap to a huge number and substr would throw.
    ASSERT_GE(both.size(), status_end.size() + report.size() + instructions.size());
    EXPECT_EQ(both.substr(both.size() - status_end.size() - report.size() - instructions.size()),
              status_end + report + instructions);
}

TEST_F(EndToEnd, CommandLineExamplesGiveTheSameBytesAsAConversionInMemory) {
    const std::string dxf =
        drawing({{0, "LAYER"}, {2, "0"}, {62, "3"}},
                {{0, "BLOCK"}, {2, "B1"}, {10, "5"}, {0, "LINE"}, {10, "5"}, {11, "6"}, {0, "ENDBLK"}},
                {{0, "LINE"},
                 {8, "0"},
                 {10, "0"},
                 {11, "0.005"},
                 {0, "POINT"},
                 {10, "0.5"},
                 {0, "INSERT"},
                 {2, "B1"},
                 {10, "2"},
                 {0, "TEXT"},
                 {1, "A"},
                 {40, "1"},
                 {0, "TRACE"}});
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string output;
    };
    // A name without a dot is found as "drawing.DXF". Output names are in capitals and cut at the
    // first dot, so "plan.old\draw", where the backslash is an ordinary character, gives PLAN.TX3.
    // Options count before the input name: in "drawing -t 5" the "-t" is taken as the output name
    // and gives -T.TX3.
    const std::vector<Case> cases = {
        {{"-t", "0.01", "drawing"}, "drawing.DXF", "DRAWING.TX3"},
        {{"-t", "abc", "drawing"}, "drawing.DXF", "DRAWING.TX3"},
        {{"plan.old\\draw"}, "plan.old\\draw", "PLAN.TX3"},
        {{"drawing.dxf", "out.abc"}, "drawing.dxf", "OUT.TX3"},
        {{"drawing", "-t", "5"}, "drawing.DXF", "-T.TX3"},
        {{"-s", "symbols.dt3", "drawing"}, "drawing.DXF", "DRAWING.TX3"},
        {{"-q", "-s", "..\\sym\\text.dt3", "drawing"}, "drawing.DXF", "DRAWING.TX3"},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.args) trace += "[" + a + "] ";
        SCOPED_TRACE(trace);
        // Empties the folder between cases, so that the exact listing below holds for this case
        // alone.
        for (const auto& entry : fs::directory_iterator(work())) fs::remove(entry.path());
        put(c.input, dxf);

        Result r = run(c.args);
        RunOptions in_memory;
        in_memory.args = c.args;
        in_memory.input_name = c.input;
        RunResult m = convert(dxf, in_memory);
        ASSERT_EQ(m.status, 0) << m.err;
        // Stops here if the expected name is absent, since at() below would throw.
        ASSERT_EQ(m.files.count(c.output), 1u);

        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, m.err);
        EXPECT_EQ(r.out, m.out);
        // Equal messages from both conversions could still share a wrong name, so the names are
        // also compared with the table.
        EXPECT_NE(r.err.find("Reading " + c.input + ", writing " + c.output + "\n"), std::string::npos);
        EXPECT_EQ(listing(), (std::set<std::string>{c.input, c.output}));
        EXPECT_EQ(get(c.output), m.files.at(c.output));
        // The "./" keeps a name such as -T.TX3 from starting with a dash, which the checker could
        // take for an option.
        expect_clean("./" + c.output);
    }
}

TEST_F(EndToEnd, OutputFolderThatDoesNotExist) {
    put("small.dxf", entities_only(kLineCircleSolid));
    Result r = run({"small.dxf", "nodir/out"});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.err.substr(0, kBanner.size()), kBanner);
    const std::string line = r.err.substr(kBanner.size());
    // The folder keeps its spelling, and just the file name is put in capitals.
    EXPECT_NE(line.find("nodir/OUT.TX3"), std::string::npos) << line;
    // The first line feed is also the last character, so the message is a single line.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
    EXPECT_EQ(r.out, "");
    // The missing folder isn't created either.
    EXPECT_EQ(listing(), (std::set<std::string>{"small.dxf"}));
}

TEST_F(EndToEnd, OutputThatIsTheInputIsRefusedUnderAnySpelling) {
    const std::string dxf = entities_only(kLineCircleSolid);
    put("X.TX3", dxf);
    fs::create_symlink("X.TX3", work() / "x.tx3");
    // A hard link is a second name for the same file with no link to follow, so comparing resolved
    // paths would not reveal it.
    fs::create_hard_link(work() / "X.TX3", work() / "x.dxf");
    const std::set<std::string> before = listing();
    // Each of these names leads to X.TX3, which is also the output name it gives.
    for (const std::string input : {"X.TX3", "x.tx3", "x.dxf", "x.TX3.dxf", "./X.TX3", "../work/X.TX3"}) {
        SCOPED_TRACE(input);
        // This link is made in its own turn, after "before" was taken, and has to be removed again
        // before the final comparison.
        if (input == std::string("x.TX3.dxf")) fs::create_symlink("X.TX3", work() / input);
        Result r = run({input});
        EXPECT_EQ(r.status, 1);
        ASSERT_EQ(r.err.substr(0, kBanner.size()), kBanner);
        const std::string line = r.err.substr(kBanner.size());
        EXPECT_NE(line.find("X.TX3"), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
        // The refusal comes before the status line that announces reading.
        EXPECT_EQ(line.find("Reading"), std::string::npos);
        EXPECT_EQ(get("X.TX3"), dxf);
    }
    fs::remove(work() / "x.TX3.dxf");
    EXPECT_EQ(listing(), before);
}

TEST_F(EndToEnd, DrawingInAFolderIsConvertedBesideIt) {
    fs::create_directories(work() / "plans");
    put("plans/house.dxf", entities_only(kLineCircleSolid));
    // No "." in "house": "plans/house.DXF" is not there, "plans/house.dxf" is.
    Result r = run({"plans/house"});
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind with position 0 tests whether the text starts with this line.
    EXPECT_EQ(r.err.substr(kBanner.size()).rfind("Reading plans/house.dxf, writing plans/HOUSE.TX3\n", 0), 0u) << r.err;
    const std::string instructions = "Use FILE READ MULTI on:\n\tplans/HOUSE.TX3 and create plans/HOUSE.DT3\n";
    EXPECT_TRUE(r.err.ends_with(instructions)) << r.err;
    // The output belongs next to the drawing, so the working folder must still hold nothing but
    // "plans".
    EXPECT_EQ(listing(), (std::set<std::string>{"plans"}));
    std::set<std::string> in_plans;
    for (const auto& entry : fs::directory_iterator(work() / "plans"))
        in_plans.insert(entry.path().filename().string());
    EXPECT_EQ(in_plans, (std::set<std::string>{"house.dxf", "HOUSE.TX3"}));
    EXPECT_NE(get("plans/HOUSE.TX3").find("**** SUBFIL     1\r\n plans/HOUSE.DT3\r\n"), std::string::npos);
    expect_clean("plans/HOUSE.TX3");
}

TEST_F(EndToEnd, ExistingTx3FileIsLeftUntouchedWhenTheRunStopsBeforeWriting) {
    const std::string previous = "previous contents\r\n";
    const std::string dxf = entities_only(kLineCircleSolid);
    put("IN.TX3", previous);
    // The length is given because the bytes include NULs, where a plain C string would end. The
    // count of 24 takes in the literal's own closing NUL.
    put("binary.dxf", std::string("Sample Binary DXF\r\n\x1a\0\x00\x01", 24));
    put("real.dxf", dxf);
    struct Case {
        std::vector<std::string> args;
        std::string err;  // empty: any one line after the banner
    };
    // The rows stop for different reasons: no input under a completed or a full name, a binary
    // drawing, and an -s name or output extension of 100 characters. In the first row the message
    // names in.DXF, the completed name, and in the last in.dxf as typed.
    const std::vector<Case> cases = {
        {{"in"}, kBanner + "Error opening in.DXF for input\n"},
        {{"binary.dxf", "in"}, kBanner + "binary.dxf is not an ASCII DXF file\n"},
        {{"-s", std::string(100, 's'), "real.dxf", "in"}, ""},
        {{"real.dxf", std::string("in.").append(100, 'x')}, ""},
        {{"-t", "1", "in.dxf"}, kBanner + "Error opening in.dxf for input\n"},
    };
    const std::set<std::string> before = listing();
    for (const Case& c : cases) {
        std::string trace;
        // Shows at most 12 characters of each argument, to keep the 100-character ones from
        // filling the trace.
        for (const std::string& a : c.args) trace.append("[").append(a, 0, 12).append("] ");
        SCOPED_TRACE(trace);
        Result r = run(c.args);
        EXPECT_EQ(r.status, 1);
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        } else {
            ASSERT_EQ(r.err.substr(0, kBanner.size()), kBanner);
            const std::string line = r.err.substr(kBanner.size());
            EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
        }
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(get("IN.TX3"), previous);
        // An unchanged listing shows that a stopped run leaves no partial or temporary file
        // behind.
        EXPECT_EQ(listing(), before);
    }

    // A run that completes replaces it.
    Result ok = run({"real.dxf", "in"});
    ASSERT_EQ(ok.status, 0) << ok.err;
    // 22 is the length of this first line with its line end, enough to show that the old contents
    // are gone.
    EXPECT_EQ(get("IN.TX3").substr(0, 22), "Part name=\"DATABASE\"\r\n");
    EXPECT_EQ(listing(), before);
    expect_clean("IN.TX3");
}

}  // namespace
}  // namespace tarnex::test
