// The command line and the run sequence, in memory: options, input and
// output names, the console text of a whole run, and the runs that stop;
// "--help" and "--version" also on a full device.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/file_system.h"
#include "driver/run.h"
#include "tests/test_support.h"

namespace tarnex::test {
namespace {

// The report printed on standard output when no entity type was skipped; the empty line stands
// where the names would be.
const std::string kNoReport = "\n\nEntity types skipped: \n\n\n";

// The status line is redrawn by stepping back over its visible text and writing it again without
// its beginning. The count must equal the number of visible characters, or remains of the old text
// would stay on the screen.
std::string bs(std::size_t n) { return std::string(n, '\b'); }

std::string empty_parts(int n) {
    std::string s;
    // A filler part has a blank name of eight spaces and the END line alone, unlike the "DATABASE"
    // part, which is written with all its sections even when it is empty.
    for (int k = 0; k < n; ++k) s += "Part name=\"        \"\r\n**** END        0\r\n";
    return s;
}

// The sections of a part without entities, in a run without blocks or symbol file.
std::string empty_body(const std::string& base) {
    // SUBFIL is 1 even here, because the part lists the DT3 file named after the output. Lines end
    // in CR LF, unlike the console text, which uses a bare newline.
    return "**** POINTS     0\r\n**** SUBFIL     1\r\n " + base +
           ".DT3\r\n**** SUBPAR     0\r\n**** LINES      0\r\n**** CIRCLE     0\r\n"
           "**** PLANES     0\r\n**** CURVES     0\r\n**** END        0\r\n";
}

// The status line of a part without entities, from "Part" to "Writing curves".
const std::string kEmptyPartStatus = "Part,Writing points,Writing subparts,Writing lines,Writing circles" + bs(66) +
                                     "ints,Writing subparts,Writing lines,Writing circles,Writing planes" + bs(66) +
                                     "bparts,Writing lines,Writing circles,Writing planes,Writing curves";

std::string instructions(const std::string& base) {
    // The closing text of a run that succeeds. The base name includes any folder, since both names
    // are formed from it.
    return "Use FILE READ MULTI on:\n\t" + base + ".TX3 and create " + base + ".DT3\n";
}

RunOptions with_args(std::vector<std::string> args, std::string input_name) {
    // The arguments and the name under which the drawing is stored are independent, so a test can
    // have the program look for a name that does not exist.
    RunOptions o;
    o.args = std::move(args);
    o.input_name = std::move(input_name);
    return o;
}

const Groups kLineCircleSolid = {
    {0, "LINE"},   {8, "0"},  {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"},    {31, "0"},
    {0, "CIRCLE"}, {8, "0"},  {10, "1"}, {20, "2"}, {30, "0"}, {40, "3"}, {0, "SOLID"}, {8, "0"},
    {10, "0"},     {20, "0"}, {11, "1"}, {21, "0"}, {12, "0"}, {22, "1"},
};

TEST(CommandLine, WholeRunWritesTheExpectedConsoleTextAndFile) {
    // Layer "0" has colour 7 and the entities below carry no colour, so every line of the expected
    // file shows colour 7 and layer 1.
    const Groups layers = {{0, "LAYER"}, {2, "0"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"}};
    // The block's base point is (1,0,0), so its line from x = 1 to x = 2 is written from 0 to 1 in
    // the DOOR part.
    const Groups blocks = {{0, "BLOCK"}, {8, "0"},    {2, "DOOR"}, {70, "0"},    {10, "1"}, {20, "0"},
                           {30, "0"},    {0, "LINE"}, {8, "0"},    {10, "1"},    {20, "0"}, {30, "0"},
                           {11, "2"},    {21, "0"},   {31, "0"},   {0, "ENDBLK"}};
    RunResult r = convert(drawing(layers, blocks, kLineCircleSolid));
    ASSERT_EQ(r.status, 0) << r.err;

    // The number of backspaces is the width of the text shown. "Part,Line,Circle" up to "Writing
    // lines" has 77 characters; adding ",Writing circles" adds 16, so the first 16,
    // "Part,Line,Circle", drop out and the redrawn text starts at ",skipping SOLID". For the block
    // the width is 66 and the same step drops "Block,DOOR,Part,".
    const std::string expected_err =
        kBanner + "Reading IN.DXF, writing IN.TX3\n" + "\nProcessing layer tables\n0" + "\nscanning blocks\nDOOR" +
        "\nEntities section\n" + "Part,Line,Circle,skipping SOLID,Writing points,Writing subparts,Writing lines" +
        bs(77) + ",skipping SOLID,Writing points,Writing subparts,Writing lines,Writing circles" + bs(77) +
        ",Writing points,Writing subparts,Writing lines,Writing circles,Writing planes" + bs(77) +
        ",Writing subparts,Writing lines,Writing circles,Writing planes,Writing curves" + "\nCreating blocks\n" +
        "Block,DOOR,Part,Line,Writing points,Writing subparts,Writing lines" + bs(66) +
        "Line,Writing points,Writing subparts,Writing lines,Writing circles" + bs(66) +
        "ints,Writing subparts,Writing lines,Writing circles,Writing planes" + bs(66) +
        "bparts,Writing lines,Writing circles,Writing planes,Writing curves" + instructions("IN");
    EXPECT_EQ(r.err, expected_err);
    // The skipped types go to standard output, apart from the progress text on the error stream.
    EXPECT_EQ(r.out, "\n\nEntity types skipped: \nSOLID\n\n");

    // The five points are the line's two ends and the circle's centre, 0 degree and 270 degree
    // points. The SOLID adds none, although its corners are given. The file is filled up to 96
    // parts: DATABASE, DOOR and 94 blank ones.
    const std::string expected_tx3 =
        "Part name=\"DATABASE\"\r\n"
        "**** POINTS     5\r\n"
        "         0.000000E+00        0.000000E+00        0.000000E+00   7   1\r\n"
        "         1.000000E+00        0.000000E+00        0.000000E+00   7   1\r\n"
        "         1.000000E+00        2.000000E+00        0.000000E+00   7   1\r\n"
        "         4.000000E+00        2.000000E+00        0.000000E+00   7   1\r\n"
        "         1.000000E+00       -1.000000E+00        0.000000E+00   7   1\r\n"
        "**** SUBFIL     1\r\n"
        " IN.DT3\r\n"
        "**** SUBPAR     0\r\n"
        "**** LINES      1\r\n"
        "          1         2   7   1 0\r\n"
        "**** CIRCLE     1\r\n"
        "          3         4         5         0         0   7   1\r\n"
        "**** PLANES     0\r\n"
        "**** CURVES     0\r\n"
        "**** END        0\r\n"
        "Part name=\"DOOR    \"\r\n"
        "**** POINTS     2\r\n"
        "         0.000000E+00        0.000000E+00        0.000000E+00   7   1\r\n"
        "         1.000000E+00        0.000000E+00        0.000000E+00   7   1\r\n"
        "**** SUBFIL     1\r\n"
        " IN.DT3\r\n"
        "**** SUBPAR     0\r\n"
        "**** LINES      1\r\n"
        "          1         2   7   1 0\r\n"
        "**** CIRCLE     0\r\n"
        "**** PLANES     0\r\n"
        "**** CURVES     0\r\n"
        "**** END        0\r\n" +
        empty_parts(94);
    ASSERT_EQ(r.files.count("IN.TX3"), 1u);
    EXPECT_EQ(r.files.at("IN.TX3"), expected_tx3);
    // The input and the output, so no temporary file is left behind.
    EXPECT_EQ(r.files.size(), 2u);
}

TEST(CommandLine, DrawingWithoutEntitiesIsFilledWith95EmptyParts) {
    // An empty ENTITIES section and a file without any section give the same run.
    for (const std::string& dxf : {entities_only({}), std::string("0\nEOF\n")}) {
        // The drawing's text serves as the label, which tells the two inputs apart when a check
        // fails.
        SCOPED_TRACE(dxf);
        RunResult r = convert(dxf, with_args({"in", "out.abc"}, "in.DXF"));
        ASSERT_EQ(r.status, 0) << r.err;
        // One named part and 95 blank ones again make 96, the same total as in a run with blocks.
        EXPECT_EQ(r.files.at("OUT.TX3"), "Part name=\"DATABASE\"\r\n" + empty_body("OUT") + empty_parts(95));
        EXPECT_EQ(r.err, kBanner + "Reading in.DXF, writing OUT.TX3\n" + "\nProcessing layer tables\n" +
                             "\nscanning blocks\n" + "\nEntities section\n" + kEmptyPartStatus + "\nCreating blocks\n" +
                             instructions("OUT"));
        EXPECT_EQ(r.out, kNoReport);
    }
}

TEST(CommandLine, MissingSectionsLeaveTheirPassEmpty) {
    const Groups line = {{0, "LINE"}, {8, "WALLS"}, {10, "0"}, {11, "1"}};
    // A LAYER table and entities, no BLOCKS section: the line takes its layer's colour.
    Groups g = {{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"},  {2, "LAYER"},   {0, "LAYER"},   {2, "WALLS"},
                {62, "5"},      {0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}};
    // The sections are put together by hand because the test needs a drawing in which one of them
    // is absent, not just empty.
    g.insert(g.end(), line.begin(), line.end());
    g.insert(g.end(), {{0, "ENDSEC"}, {0, "EOF"}});
    RunResult no_blocks = convert(dxf_from_groups(g));
    ASSERT_EQ(no_blocks.status, 0) << no_blocks.err;
    // The last three numbers are colour 5 from the WALLS layer, layer number 1 and a closing 0.
    EXPECT_EQ(section(no_blocks.files.at("IN.TX3"), 0, "LINES"),
              (std::vector<std::string>{"**** LINES      1", "          1         2   5   1 0"}));
    // The layer pass shows each layer name as it reads it, and the block pass shows nothing
    // because there is no section to scan.
    EXPECT_EQ(status_after(no_blocks.err, "Processing layer tables"), "WALLS");
    EXPECT_EQ(status_after(no_blocks.err, "scanning blocks"), "");

    // A block and no ENTITIES section: "DATABASE" is written empty, the block follows it.
    Groups b = {{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B"}};
    b.insert(b.end(), line.begin(), line.end());
    b.insert(b.end(), {{0, "ENDBLK"}, {0, "ENDSEC"}, {0, "EOF"}});
    RunResult no_entities = convert(dxf_from_groups(b));
    ASSERT_EQ(no_entities.status, 0) << no_entities.err;
    const std::string& tx3 = no_entities.files.at("IN.TX3");
    // The first 22 characters are the line naming the part: 20 characters and CR LF. With the
    // empty sections after it, the comparison covers the whole first part.
    EXPECT_EQ(tx3.substr(0, 22 + empty_body("IN").size()), "Part name=\"DATABASE\"\r\n" + empty_body("IN"));
    // Part names are padded to eight characters, so "B" is followed by seven spaces.
    EXPECT_EQ(part_lines(tx3, 1).front(), "Part name=\"B       \"");
    EXPECT_EQ(section(tx3, 1, "LINES").front(), "**** LINES      1");
    EXPECT_EQ(part_lines(tx3, 95).front(), "Part name=\"        \"");
    // Parts are numbered from 0, so 95 is the last of the 96 and asking for part 96 gives no
    // lines.
    EXPECT_TRUE(part_lines(tx3, 96).empty());
    EXPECT_EQ(status_after(no_entities.err, "Entities section"), kEmptyPartStatus);
}

TEST(CommandLine, InputAndOutputNames) {
    struct Case {
        std::vector<std::string> args;
        std::string input;   // the name opened for reading
        std::string output;  // the TX3 file written
        std::string base;
    };
    // An option is taken as such only before the input name and with a value after it: a lone "-t"
    // is the input name, and in "drawing -t 5" it is the output name. An unknown modifier such as
    // "-q" or "-T" is skipped without taking a value, which makes "5" the input. A dot in the file
    // name stops ".DXF" from being added, and the output is cut at the first dot, so
    // "Mixed.Case.dxf" gives MIXED. A backslash is an ordinary character: "plan.old\draw" becomes
    // PLAN.
    const std::vector<Case> cases = {
        {{"drawing"}, "drawing.DXF", "DRAWING.TX3", "DRAWING"},
        {{"-t", "0.01", "drawing"}, "drawing.DXF", "DRAWING.TX3", "DRAWING"},
        {{"-t"}, "-t.DXF", "-T.TX3", "-T"},
        {{"-q", "drawing"}, "drawing.DXF", "DRAWING.TX3", "DRAWING"},
        {{"drawing", "-t", "5"}, "drawing.DXF", "-T.TX3", "-T"},
        {{"-T", "5", "drawing"}, "5.DXF", "DRAWING.TX3", "DRAWING"},
        {{"plan.old\\draw"}, "plan.old\\draw", "PLAN.TX3", "PLAN"},
        {{"drawing.dxf", "out.abc"}, "drawing.dxf", "OUT.TX3", "OUT"},
        {{"drawing.dxf", "out.abc", "more", "args"}, "drawing.dxf", "OUT.TX3", "OUT"},
        {{"Mixed.Case.dxf"}, "Mixed.Case.dxf", "MIXED.TX3", "MIXED"},
        // A folder (up to the last "/") is kept as given; the rules apply to the file name after it.
        {{"drawing.dxf", "sub.dir/out"}, "drawing.dxf", "sub.dir/OUT.TX3", "sub.dir/OUT"},
        {{"dir/drawing"}, "dir/drawing.DXF", "dir/DRAWING.TX3", "dir/DRAWING"},
        {{"./plans/house.dxf"}, "./plans/house.dxf", "./plans/HOUSE.TX3", "./plans/HOUSE"},
        {{"../a.dxf"}, "../a.dxf", "../A.TX3", "../A"},
        {{"../plans/house"}, "../plans/house.DXF", "../plans/HOUSE.TX3", "../plans/HOUSE"},
        {{"Plans.v2/House.Old.dxf"}, "Plans.v2/House.Old.dxf", "Plans.v2/HOUSE.TX3", "Plans.v2/HOUSE"},
        {{"a/b.c/d"}, "a/b.c/d.DXF", "a/b.c/D.TX3", "a/b.c/D"},
        {{"a/b.c/d", "/tmp/x.y/Out.z"}, "a/b.c/d.DXF", "/tmp/x.y/OUT.TX3", "/tmp/x.y/OUT"},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.args) trace += "[" + a + "] ";
        SCOPED_TRACE(trace);
        // The drawing exists under the expected input name alone, so a run that forms any other
        // name cannot open it and fails the status check.
        RunResult r = convert(entities_only({}), with_args(c.args, c.input));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.substr(0, kBanner.size()), kBanner);
        // Matching the line together with the two newlines after it makes sure that the output
        // name ends where it should.
        EXPECT_EQ(r.err.substr(kBanner.size()).rfind("Reading " + c.input + ", writing " + c.output + "\n\n", 0), 0u)
            << r.err;
        ASSERT_EQ(r.files.count(c.output), 1u);
        EXPECT_EQ(r.files.size(), 2u);
        EXPECT_EQ(section(r.files.at(c.output), 0, "SUBFIL"),
                  (std::vector<std::string>{"**** SUBFIL     1", " " + c.base + ".DT3"}));
        // The instructions are compared at the end of the text, so nothing may be printed after
        // them.
        const std::string tail = instructions(c.base);
        EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
    }
}

TEST(CommandLine, DxfInSmallLettersIsTriedWhenTheDXFNameCannotBeOpened) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;  // present, each a drawing whose POINT stands at x = its position
        std::string err;                 // after the banner: the "Reading" line, or the whole error
        // Doubles as the marker for the failing cases: drawings are numbered from 1, so 0 can
        // never be a real position.
        int point_x = 0;                 // the drawing read; 0 when the run stops
    };
    const std::vector<Case> cases = {
        {{"house"}, {"house.dxf"}, "Reading house.dxf, writing HOUSE.TX3\n", 1},
        {{"house"}, {"house.dxf", "house.DXF"}, "Reading house.DXF, writing HOUSE.TX3\n", 2},
        {{"house", "out"}, {"house.dxf"}, "Reading house.dxf, writing OUT.TX3\n", 1},
        {{"../plans/house"}, {"../plans/house.dxf"}, "Reading ../plans/house.dxf, writing ../plans/HOUSE.TX3\n", 1},
        // Only a name that was given ".DXF" is tried again, and only in small letters.
        {{"house.DXF"}, {"house.dxf"}, "Error opening house.DXF for input\n"},
        {{"house"}, {"house.Dxf", "HOUSE.DXF"}, "Error opening house.DXF for input\n"},
        {{"house"}, {"plans/house.dxf"}, "Error opening house.DXF for input\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " with " + c.files.front());
        RunOptions o = with_args(c.args, c.files.front());
        // Fills the file system just before the run. The first file has the same name as the input
        // given to with_args, so the empty text passed to convert is replaced by a drawing.
        o.setup = [&c](MemoryFileSystem& fs) {
            for (std::size_t k = 0; k < c.files.size(); ++k)
                fs.files[c.files[k]] = entities_only({{0, "POINT"}, {10, std::to_string(k + 1)}});
        };
        RunResult r = convert("", o);
        ASSERT_EQ(r.err.substr(0, kBanner.size()), kBanner);
        if (c.point_x == 0) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.substr(kBanner.size()), c.err);
            // A run that stops leaves the number of files as it was, so no output was created.
            EXPECT_EQ(r.files.size(), c.files.size());
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.substr(kBanner.size(), c.err.size()), c.err);
        // Cuts the output name out of the "Reading" line: from after the last space up to the
        // final newline. For "Reading house.dxf, writing HOUSE.TX3" the last space is at 26 and
        // the size with the newline is 37, so the length is 37 - 26 - 2 = 9, that of HOUSE.TX3.
        const std::string output = c.err.substr(c.err.rfind(' ') + 1, c.err.size() - c.err.rfind(' ') - 2);
        ASSERT_EQ(r.files.count(output), 1u) << output;
        // The x coordinate identifies the file that was read: with both spellings present it must
        // be 2, the drawing stored as house.DXF.
        EXPECT_EQ(section(r.files.at(output), 0, "POINTS"),
                  with_header("**** POINTS%6d", {point_line(c.point_x, 0, 0)}));
    }

    // The name opened is the one that is not an ASCII drawing.
    RunOptions binary = with_args({"house"}, "house.dxf");
    // The length 22 is given because the data ends in a zero byte: 18 letters and spaces, CR LF,
    // the control character and the zero. Without it the string would end before that byte.
    RunResult r = convert(std::string("AutoCAD Binary DXF\r\n\x1a\0", 22), binary);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kBanner + "house.dxf is not an ASCII DXF file\n");
}

TEST(CommandLine, OutputWithoutABaseNameIsRefusedBeforeAnyFileIsOpened) {
    struct Case {
        std::vector<std::string> args;
        std::string named;  // the output name the message names
    };
    // The base name is what stands before the first dot after the last "/", so "plans/.x" has none
    // in spite of its folder. For the argument "plans/" the input name becomes "plans/.DXF", and
    // the output name is taken from that, which is why the message shows ".DXF".
    const std::vector<Case> cases = {
        {{"in.dxf", "."}, "."},
        {{"in.dxf", ".tx3"}, ".tx3"},
        {{"in.dxf", ""}, ""},
        {{"in.dxf", "plans/"}, "plans/"},
        {{"in.dxf", "plans/.x"}, "plans/.x"},
        {{"in.dxf", "./"}, "./"},
        {{"nothere.dxf", "."}, "."},  // refused before the input is looked for
        {{".dxf"}, ".dxf"},           // the output name taken from the input name
        {{"plans/"}, "plans/.DXF"},
        {{"-t", "1", "plans/.hidden.dxf"}, "plans/.hidden.dxf"},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.args) trace += "[" + a + "] ";
        SCOPED_TRACE(trace);
        // The input is stored as "in.dxf", so the runs that name it could have gone on; the
        // refusal comes from the output name alone.
        RunResult r = convert(entities_only({}), with_args(c.args, "in.dxf"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kBanner +
                             "Output file name without a base name (nothing before the first \".\" of its file "
                             "name): " +
                             c.named + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.files.size(), 1u) << "nothing but the input";
    }
}

TEST(CommandLine, ToleranceOption) {
    // Two equal lines of length 0.5: four ends at two places.
    const std::string dxf = entities_only({{0, "LINE"}, {10, "0"}, {11, "0.5"}, {0, "LINE"}, {10, "0"}, {11, "0.5"}});
    struct Case {
        std::vector<std::string> options;
        int points;
        std::string message;  // before "Reading"
    };
    // The limit is inclusive: a tolerance of 0.5 merges points exactly 0.5 apart. With -1 not even
    // equal points merge, as a distance of 0 is greater. A value that is no number gives a message
    // and does not keep an earlier one: "5" then "abc" leaves 2 points, where 5 would leave 1. An
    // empty or blank value does keep the earlier 5, without a message. Text after a leading number
    // is ignored.
    const std::vector<Case> cases = {
        {{}, 2, ""},
        {{"-t", "0.5"}, 1, ""},
        {{"-t", "0.4"}, 2, ""},
        {{"-t", "  0.5"}, 1, ""},
        {{"-t", "0.5xyz"}, 1, ""},
        {{"-t", "5e-1"}, 1, ""},
        {{"-t", "-1"}, 4, ""},
        {{"-t", "abc"}, 2, "Error in tolerance abc\n"},
        {{"-t", "5", "-t", "abc"}, 2, "Error in tolerance abc\n"},
        {{"-t", "5", "-t", "0.4"}, 2, ""},
        {{"-t", "5", "-t", ""}, 1, ""},
        {{"-t", "5", "-t", "   "}, 1, ""},
        {{"-t", "abc", "-t", "x1"}, 2, "Error in tolerance abc\nError in tolerance x1\n"},
        {{"-q", "-t", "0.5"}, 1, ""},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.options) trace += "[" + a + "] ";
        SCOPED_TRACE(trace);
        RunResult r = convert_with(dxf, c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        // The 8 is the length of "Reading ". Comparing up to that word shows that there is no text
        // besides the expected messages between the banner and the run.
        EXPECT_EQ(r.err.substr(0, kBanner.size() + c.message.size() + 8), kBanner + c.message + "Reading ");
        char header[32];
        std::snprintf(header, sizeof header, "**** POINTS%6d", c.points);
        EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "POINTS").front(), header);
    }
}

TEST(CommandLine, SymbolFileOption) {
    const Groups text = {{0, "TEXT"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "A"}};
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> subfil;
        std::string report;
    };
    const std::string skipped_text = "\n\nEntity types skipped: \nTEXT\n\n";
    // The symbol file's name is cut at the first dot of the whole argument, folder included:
    // "sym\Font.v2.dt3" gives SYM\FONT, but "..\sym\text.dt3" and "./sym/font.dt3" leave nothing
    // before the dot. An empty name means no symbol file, even when an earlier "-s" had set one,
    // and without a symbol file TEXT is skipped and reported.
    const std::vector<Case> cases = {
        {{}, {"**** SUBFIL     1", " IN.DT3"}, skipped_text},
        {{"-s", "symbols.dt3"}, {"**** SUBFIL     2", " SYMBOLS.DT3", " IN.DT3"}, kNoReport},
        {{"-s", "font"}, {"**** SUBFIL     2", " FONT.DT3", " IN.DT3"}, kNoReport},
        {{"-s", "sym\\Font.v2.dt3"}, {"**** SUBFIL     2", " SYM\\FONT.DT3", " IN.DT3"}, kNoReport},
        {{"-s", "..\\sym\\text.dt3"}, {"**** SUBFIL     1", " IN.DT3"}, skipped_text},
        {{"-s", "a.dt3", "-s", "b.dt3"}, {"**** SUBFIL     2", " B.DT3", " IN.DT3"}, kNoReport},
        {{"-s", "a.dt3", "-s", ".dt3"}, {"**** SUBFIL     1", " IN.DT3"}, skipped_text},
        {{"-s", "sym/Font.dt3"}, {"**** SUBFIL     2", " SYM/FONT.DT3", " IN.DT3"}, kNoReport},  // no folder rule
        {{"-s", "./sym/font.dt3"}, {"**** SUBFIL     1", " IN.DT3"}, skipped_text},
        {{"-S", "a.dt3"}, {}, ""},  // -S is ignored, so a.dt3 is the input name
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.options) trace += "[" + a + "] ";
        SCOPED_TRACE(trace);
        RunResult r = convert_with(entities_only(text), c.options);
        // An empty SUBFIL list marks the case that must stop, since a part that is written has at
        // least its own DT3 file in the list.
        if (c.subfil.empty()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, kBanner + "Error opening a.dt3 for input\n");
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "SUBFIL"), c.subfil);
        EXPECT_EQ(r.out, c.report);
    }
}

TEST(CommandLine, RunsThatStopWithStatus1) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The usage text follows this message, whereas a file that cannot be opened gives one line
    // without it.
    const std::string need = "Need a file name\n" + kUsage;
    // In "-t 5" the option takes the 5, which leaves no name. A bad tolerance does not stop the
    // run by itself: its message is printed and the arguments after it are still examined. The
    // last case asks for "in" while the file is stored as IN.DXF, so names are matched by exact
    // case.
    const std::vector<Case> cases = {
        {{}, kBanner + need},
        {{"-t", "5"}, kBanner + need},
        {{"-s", "x.dt3"}, kBanner + need},
        {{"-t", "abc"}, kBanner + "Error in tolerance abc\n" + need},
        {{"-q", "-t", "1", "-s", "s"}, kBanner + need},
        {{"nothere"}, kBanner + "Error opening nothere.DXF for input\n"},
        {{"nothere.dxf", "out"}, kBanner + "Error opening nothere.dxf for input\n"},
        {{"-t", "1", "in"}, kBanner + "Error opening in.DXF for input\n"},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.args) trace += "[" + a + "] ";
        SCOPED_TRACE(trace);
        RunResult r = convert(entities_only({}), with_args(c.args, "IN.DXF"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.files.size(), 1u) << "nothing but the input";
    }
}

TEST(CommandLine, HelpAndVersionOnlyAsTheSingleArgument) {
    // The help is the usage text of the error case with three lines added, so a change to kUsage
    // shows up in both.
    const std::string help = kUsage +
                             "\t--extended\t(more entity types) converts LWPOLYLINE, SPLINE, ELLIPSE, MTEXT and more\n"
                             "\t--help\t\t(alone) writes this text to the standard output\n"
                             "\t--version\t(alone) writes the version of tarnex\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    // As the single argument the text goes to standard output without a banner. With two arguments
    // the first is skipped as a modifier and the second becomes the input name, so "--version
    // --help" looks for "--help.DXF".
    const std::vector<Case> cases = {
        {{"--help"}, 0, help, ""},
        {{"--version"}, 0, "tarnex " TARNEX_VERSION "\n", ""},
        // Anywhere else they are what they were: names, or ignored modifiers.
        {{"--version", "--help"}, 1, "", kBanner + "Error opening --help.DXF for input\n"},
        {{"--HELP"}, 1, "", kBanner + "Error opening --HELP.DXF for input\n"},
        {{"-version"}, 1, "", kBanner + "Error opening -version.DXF for input\n"},
        {{"--help", "nothere"}, 1, "", kBanner + "Error opening nothere.DXF for input\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args.back() : ""));
        RunResult r = convert(entities_only({}), with_args(c.args, "IN.DXF"));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.files.size(), 1u) << "nothing but the input";
    }

    // Before the input name "--help" is an ignored modifier, after it the output name.
    const std::string dxf = entities_only({{0, "LINE"}, {11, "1"}});
    RunResult plain = convert(dxf, with_args({"IN.DXF"}, "IN.DXF"));
    RunResult ignored = convert(dxf, with_args({"--help", "IN.DXF"}, "IN.DXF"));
    EXPECT_EQ(ignored.status, 0);
    // Equal console text and equal files show that the skipped modifier had no effect, not even a
    // message.
    EXPECT_EQ(ignored.err, plain.err);
    EXPECT_EQ(ignored.files, plain.files);
    RunResult named = convert(dxf, with_args({"IN.DXF", "--help"}, "IN.DXF"));
    EXPECT_EQ(named.status, 0);
    // As the second name "--help" goes through the usual output rules: upper case, and TX3 as the
    // extension.
    ASSERT_EQ(named.files.count("--HELP.TX3"), 1u);
    EXPECT_EQ(named.files.at("--HELP.TX3").substr(0, 22), "Part name=\"DATABASE\"\r\n");
}

// Their text is all that "--help" and "--version" give: standard output that
// takes nothing makes them fail, with one line saying why.
TEST(CommandLine, HelpAndVersionFailWhenStandardOutputCannotBeWritten) {
    for (const char* mode : {"--help", "--version"}) {
        SCOPED_TRACE(mode);
        MemoryFileSystem fs;
        MemoryConsole console;
        // Makes the in-memory standard output fail with this reason, which has to appear word for
        // word in the error line.
        console.out_failure = "No space left on device";
        // Calls run directly and not through convert, because the console has to be prepared and
        // no drawing is needed.
        EXPECT_EQ(run({mode}, fs, console), 1);
        // The whole error text is compared, so neither a banner nor a second message may be
        // printed.
        EXPECT_EQ(console.err_text(), "Error writing standard output: No space left on device\n");

        // The built program on a full device, and on one that takes it all.
        if (!std::filesystem::exists("/dev/full")) continue;
        // The process number in the name keeps test processes that run at the same time from using
        // the same file.
        const std::string err_file =
            (std::filesystem::temp_directory_path() / ("tarnex-help-" + std::to_string(::getpid()) + ".err")).string();
        // Writes to /dev/full fail with "No space left on device". The error stream goes to a
        // file, so the message can still be read while standard output fails.
        const int full = std::system((std::string(TARNEX_BINARY) + " " + mode + " >/dev/full 2>" + err_file).c_str());
        std::ifstream err(err_file);
        const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        std::filesystem::remove(err_file);
        // std::system returns a wait status and not the exit code, so the program must first be
        // known to have ended normally. A crash would otherwise look like some failing code.
        EXPECT_TRUE(WIFEXITED(full) && WEXITSTATUS(full) == 1) << full;
        EXPECT_EQ(text, "Error writing standard output: No space left on device\n");
        // The counterpart: the same program with an output that takes everything must return 0, so
        // the failure above comes from the device.
        const int null = std::system((std::string(TARNEX_BINARY) + " " + mode + " >/dev/null").c_str());
        EXPECT_TRUE(WIFEXITED(null) && WEXITSTATUS(null) == 0) << null;
    }
}

// A refusal: the banner, then one line, and no file written.
void expect_refused(const RunResult& r, const std::string& named = "") {
    // Does not look at the files, because the callers differ in what was there before; each
    // compares them itself where it matters.
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.err.substr(0, kBanner.size()), kBanner);
    const std::string line = r.err.substr(kBanner.size());
    EXPECT_FALSE(line.empty());
    // The first newline is also the last character, which allows exactly one line.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    // An empty name is found at position 0, so a caller that passes none sets no condition on the
    // wording.
    EXPECT_NE(line.find(named), std::string::npos) << line;
    EXPECT_EQ(line.find("Reading"), std::string::npos);
    EXPECT_EQ(r.out, "");
}

// The message gives a reason only for an existing file that could be written
// in place but not replaced, no temporary file being possible beside it.
TEST(CommandLine, OutputThatCannotBeOpened) {
    struct Case {
        const char* what;
        std::function<void(MemoryFileSystem&)> setup;
        std::string line;
    };
    // The setups differ in what exists beforehand. The reason "Permission denied" is expected in
    // the second case, where IN.TX3 is already there, and not in the third, which has the same
    // failure for a new file.
    const std::vector<Case> cases = {
        {"file that may not be written", [](MemoryFileSystem& fs) { fs.unwritable["IN.TX3"] = true; },
         "Error opening IN.TX3 for output\n"},
        {"existing file in a folder that may not be written",
         [](MemoryFileSystem& fs) {
             fs.files["IN.TX3"] = "old";
             fs.no_temporary["IN.TX3"] = "Permission denied";
         },
         "Error opening IN.TX3 for output: Permission denied\n"},
        {"new file in a folder that may not be written",
         [](MemoryFileSystem& fs) { fs.no_temporary["IN.TX3"] = "Permission denied"; },
         "Error opening IN.TX3 for output\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions o;
        o.setup = c.setup;
        RunResult r = convert(entities_only({}), o);
        expect_refused(r, "IN.TX3");
        EXPECT_EQ(r.err, kBanner + c.line);
        std::map<std::string, std::string> before = {{"IN.DXF", entities_only({})}};
        MemoryFileSystem untouched;
        // Applying the same setup to a fresh file system gives the files that existed before the
        // run. Together with the input they must equal what is left, so the old content "old" must
        // still be there in the second case.
        c.setup(untouched);
        before.insert(untouched.files.begin(), untouched.files.end());
        EXPECT_EQ(r.files, before) << "every file as it was";
    }
}

TEST(CommandLine, OutputThatIsTheInputIsRefused) {
    const std::string dxf = entities_only({{0, "LINE"}, {11, "1"}});
    // The input name has a dot and is kept, and the output made from it is X.TX3 again, so writing
    // it would destroy the drawing being read.
    RunResult r = convert(dxf, with_args({"X.TX3"}, "X.TX3"));
    expect_refused(r, "X.TX3");
    EXPECT_EQ(r.files.size(), 1u);
    // The content is compared as well as the count, since overwriting the file would leave the
    // count at 1.
    EXPECT_EQ(r.files.at("X.TX3"), dxf);
}

TEST(CommandLine, NamesOver99CharactersAreRefusedBeforeAnyFileIsRead) {
    // Chosen so that a four-character extension brings the name to exactly 99, the longest one
    // accepted.
    const std::string a95(95, 'a');
    struct Case {
        std::vector<std::string> args;
        std::string input;  // present in the file system
        int status;
    };
    // The limit applies to the names as completed, not as typed. The input "a...a.dx" has 99
    // characters and would pass, but its output has 96 + 4 = 100. A folder is included: "d/" with
    // 94 letters and ".TX3" is 2 + 94 + 4 = 100. The symbol file's name is measured as typed, so
    // 99 letters pass although ".DT3" is added later.
    const std::vector<Case> cases = {
        {{a95 + "a"}, a95 + "a.DXF", 1},                  // 100 characters with ".DXF"
        {{a95}, a95 + ".DXF", 0},                         // 99
        {{a95 + "a.dx"}, a95 + "a.dx", 1},                // output AAA...A.TX3 of 100
        {{a95 + ".dxf"}, a95 + ".dxf", 0},                // output of 99
        {{"in.dxf", std::string(96, 'o')}, "in.dxf", 1},  // output of 100
        {{"in.dxf", std::string(95, 'o')}, "in.dxf", 0},
        {{"d/" + std::string(94, 'a')}, "d/" + std::string(94, 'a') + ".DXF", 1},  // the folder counts
        {{"d/" + std::string(93, 'a')}, "d/" + std::string(93, 'a') + ".dxf", 0},  // 99, in small letters
        {{"in.dxf", "d/" + std::string(94, 'o')}, "in.dxf", 1},
        {{"in.dxf", "d/" + std::string(93, 'o')}, "in.dxf", 0},
        {{"-s", std::string(100, 's'), "in.dxf"}, "in.dxf", 1},  // symbol file name of 100
        {{"-s", std::string(99, 's'), "in.dxf"}, "in.dxf", 0},
    };
    for (const Case& c : cases) {
        // The label is a length and not the name, which would be too long to read.
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1].size() : c.args[0].size());
        RunResult r = convert(entities_only({}), with_args(c.args, c.input));
        if (c.status == 0) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.files.size(), 2u);
            continue;
        }
        expect_refused(r);
        // The refusal must come from the length check; a failed attempt to open the file would
        // also give status 1 and a single line.
        EXPECT_EQ(r.err.find("Error opening"), std::string::npos);
        EXPECT_EQ(r.files.size(), 1u);
    }
}

}  // namespace
}  // namespace tarnex::test
