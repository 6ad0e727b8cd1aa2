// tx3info and tx3view, and the TX3 reader they share with the checker: the
// two-file fixture in tests/view (exact table, JSON and SVG), faults of the
// input, sub-parts that refer to themselves or nest too deep, the drawing's
// own counts, and what is left out of a picture.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check/tx3_reader.h"
#include "driver/console.h"
#include "driver/file_system.h"
#include "tests/test_support.h"
#include "view/draw.h"
#include "view/view.h"

namespace tarnex::test {
namespace {

// Reads in binary mode, so the CR LF line ends of the fixtures reach the tools and the comparisons
// unchanged. A file that cannot be opened leaves the stream failed, and the check reports it by
// name. The check is not fatal: the caller then goes on with an empty string.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(TARNEX_SOURCE_DIR) + "/tests/view/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    EXPECT_TRUE(in.good() || in.eof()) << name;
    return s.str();
}

// `files` is the whole memory file system as the tool left it, inputs included, so a test can read
// an output from it or assert that none was written.
struct ToolResult {
    int status;
    std::string out, err;
    std::map<std::string, std::string> files;
};

// The function pointer fits both tx3info and tx3view. Each call builds its own file system and
// console from a copy of `files`, so nothing one run writes is seen by the next.
ToolResult run_tool(int (*tool)(const std::vector<std::string>&, FileSystem&, Console&),
                    const std::map<std::string, std::string>& files, const std::vector<std::string>& args) {
    MemoryFileSystem fs;
    fs.files = files;
    MemoryConsole console;
    int status = tool(args, fs, console);
    return {status, console.out_text(), console.err_text(), fs.files};
}

// The names carry no folder, so WING.TX3 lies beside FIX.TX3 and can be found when only FIX.TX3 is
// on the command line.
std::map<std::string, std::string> fixture_files() {
    return {{"FIX.TX3", fixture("FIX.TX3")}, {"WING.TX3", fixture("WING.TX3")}};
}

// The whole output is compared, so a change of column width, spacing or key order needs the
// expected files changed with it.
TEST(Tx3Info, FixtureTableAndJson) {
    ToolResult table = run_tool(view::tx3info, fixture_files(), {"FIX.TX3", "WING.TX3"});
    EXPECT_EQ(table.status, 0);
    EXPECT_EQ(table.err, "");
    EXPECT_EQ(table.out, fixture("fixture_info.txt"));

    ToolResult json = run_tool(view::tx3info, fixture_files(), {"FIX.TX3", "WING.TX3", "--json"});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out, fixture("fixture_info.json"));
}

// Only FIX.TX3 is named; the wing comes from the file beside it. The drawing keeps 16 pixels free
// on each side, as the paths expected further down show, so a width of 632 leaves 600 for the
// drawing itself. With -o, standard output must stay empty.
TEST(Tx3View, FixtureSvg) {
    ToolResult r = run_tool(view::tx3view, fixture_files(), {"FIX.TX3", "--width", "632", "-o", "OUT.svg"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.files["OUT.svg"], fixture("fixture.svg"));
}

TEST(Tx3View, SubPartFileFoundBesideTheFirstOrAmongThoseGiven) {
    // WING.TX3 is not named: it is found beside FIX.TX3, in its folder.
    std::map<std::string, std::string> files = {{"dir/FIX.TX3", fixture("FIX.TX3")},
                                                {"dir/WING.TX3", fixture("WING.TX3")}};
    // Without -o the picture goes to standard output. It has to equal the one drawn from bare
    // names, so the folder must not show up in it.
    ToolResult beside = run_tool(view::tx3view, files, {"dir/FIX.TX3", "--width", "632"});
    EXPECT_EQ(beside.status, 0);
    EXPECT_EQ(beside.out, fixture("fixture.svg"));
    // Given elsewhere: found by its name among the files given.
    ToolResult given = run_tool(view::tx3view, {{"a/FIX.TX3", fixture("FIX.TX3")}, {"b/WING.TX3", fixture("WING.TX3")}},
                                {"a/FIX.TX3", "b/WING.TX3", "--width", "632"});
    EXPECT_EQ(given.out, fixture("fixture.svg"));
    // Not there: the reference is drawn as a symbol cell with its name.
    ToolResult alone = run_tool(view::tx3view, {{"FIX.TX3", fixture("FIX.TX3")}}, {"FIX.TX3", "--width", "632"});
    // A reference that leads nowhere is no failure: the status stays 0 and the rest is drawn.
    EXPECT_EQ(alone.status, 0);
    EXPECT_NE(alone.out.find(">WING</text>"), std::string::npos) << alone.out;
    // The counterpart of the check above: once the wing is found, its name must not appear as a
    // label. Without this, labelling every reference would pass too.
    EXPECT_EQ(given.out.find(">WING</text>"), std::string::npos);
}

// A malformed line: one line naming the file and the line, status 1, the parts
// before it still counted.
TEST(Tx3Info, FaultsNameTheFileAndTheLine) {
    const std::string wing = fixture("WING.TX3");
    struct Case {
        std::string what;
        std::string from, to;  // the first `from` in WING.TX3 becomes `to`
        std::string err;
    };
    const std::vector<Case> cases = {
        {"bad count", "**** LINES      4", "**** LINES      x",
         "WING.TX3:12: expected the LINES header with its count\n"},
        {"too few entries", "**** LINES      4", "**** LINES      5",
         "WING.TX3:17: the LINES section holds fewer entries than its count\n"},
        {"point out of range", "          3         4", "          3         9",
         "WING.TX3:15: point number 9 is out of range 1..4\n"},
        {"malformed point", "5.000000E+01        2.000000E+01", "5.000000E+01        2.0000x0E+01",
         "WING.TX3:5: malformed point line; expected x, y, z, colour and layer\n"},
        {"no end line", "**** END        0\r\n", "",
         "WING.TX3:19: the file ends where the end line \"**** END        0\" was expected\n"},
    };
    for (const Case& c : cases) {
        std::string broken = wing;
        std::size_t at = broken.find(c.from);
        // Stops the test when the fixture no longer holds the text to be changed; `replace` at
        // npos would throw std::out_of_range.
        ASSERT_NE(at, std::string::npos) << c.what;
        broken.replace(at, c.from.size(), c.to);
        ToolResult r =
            run_tool(view::tx3info, {{"FIX.TX3", fixture("FIX.TX3")}, {"WING.TX3", broken}}, {"FIX.TX3", "WING.TX3"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        // The first file's row must still be printed although the second file is broken, and no
        // part row may appear for the broken one. The spaces in both strings are the table's
        // padding, so they change with its column widths.
        EXPECT_NE(r.out.find("FIX.TX3      1  DATABASE"), std::string::npos) << c.what;
        EXPECT_EQ(r.out.find("WING.TX3     1"), std::string::npos) << c.what;
        // The viewer stops at the same fault and writes nothing.
        ToolResult v = run_tool(view::tx3view, {{"FIX.TX3", fixture("FIX.TX3")}, {"WING.TX3", broken}},
                                {"FIX.TX3", "WING.TX3", "-o", "OUT.svg"});
        EXPECT_EQ(v.status, 1) << c.what;
        EXPECT_EQ(v.err, c.err) << c.what;
        // The output must be absent, not merely empty: the fault has to be met before anything is
        // written.
        EXPECT_EQ(v.files.count("OUT.svg"), 0u) << c.what;
    }
    // A file that cannot be read has no line to name, so this message carries no number. FIX.TX3
    // comes first and is still counted, which its 20 points show.
    ToolResult missing = run_tool(view::tx3info, fixture_files(), {"FIX.TX3", "NONE.TX3"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "NONE.TX3: cannot be read\n");
    EXPECT_NE(missing.out.find("DATABASE      20"), std::string::npos);
}

TEST(Tx3Reader, PartsBeforeAFaultStay) {
    std::string two = fixture("WING.TX3") + fixture("WING.TX3");
    // `rfind` picks the header in the second copy, so the first part is complete when the reader
    // meets the fault. The 11 is the length of "**** CURVES".
    two.replace(two.rfind("**** CURVES"), 11, "**** CURVEZ");
    std::vector<tx3::Part> parts;
    std::optional<tx3::ReadError> fault = tx3::read_parts(two, parts);
    ASSERT_TRUE(fault);
    // Lines are counted from the start of the text, not from the start of each part.
    EXPECT_EQ(fault->line, 39);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(tx3::trimmed_name(parts[0]), "WING");
    EXPECT_EQ(parts[0].lines.size(), 4u);
}

// Converted drawings: a block that inserts itself, and a chain of blocks
// deeper than the viewer follows.
std::map<std::string, std::string> converted(const std::string& dxf) {
    RunResult run = convert(dxf);
    EXPECT_EQ(run.status, 0);
    // Leaves only what the conversion wrote. A test that also needs the drawing has to put it back
    // under this name.
    run.files.erase("IN.DXF");
    return run.files;
}

// Gives x and y for both ends and no z, so each such line adds four to the coordinate counts
// tested below.
Groups line(double x1, double y1, double x2, double y2) {
    return {{0, "LINE"},
            {8, "0"},
            {10, std::to_string(x1)},
            {20, std::to_string(y1)},
            {11, std::to_string(x2)},
            {21, std::to_string(y2)}};
}

Groups insert(const std::string& name, double x, double y) {
    return {{0, "INSERT"}, {2, name}, {10, std::to_string(x)}, {20, std::to_string(y)}};
}

// The base point is 0,0, so an insert shifts the body by exactly its insertion point.
Groups block(const std::string& name, const Groups& body) {
    return concat({{{0, "BLOCK"}, {2, name}, {10, "0"}, {20, "0"}}, body, {{0, "ENDBLK"}}});
}

TEST(Tx3View, APartThatRefersToItselfIsDrawnOnceAndNamed) {
    // The block LOOP holds a line and an insert of itself, and the drawing inserts it once at
    // 20,0. Following the inner insert would never end; it has to be cut off after the first pass,
    // with a note but with status 0.
    auto files = converted(drawing({}, block("LOOP", concat({line(0, 0, 10, 0), insert("LOOP", 5, 5)})),
                                   concat({line(0, 0, 0, 50), insert("LOOP", 20, 0)})));
    ToolResult r = run_tool(view::tx3view, files, {"IN.TX3", "-o", "OUT.svg"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "tx3view: part \"LOOP\" refers to itself; it is drawn once\n");
    const std::string& svg = r.files["OUT.svg"];
    // The drawing's line and the block's line, each once.
    std::size_t moves = 0;
    // Every separate line starts with an M in the path data, so the number of M's is the number of
    // lines drawn. This holds only while no other text in the picture contains a capital M.
    for (char c : svg) moves += c == 'M';
    EXPECT_EQ(moves, 2u) << svg;
}

TEST(Tx3View, NoMoreThan32LevelsOfSubParts) {
    Groups blocks;
    // Builds B0 to B39, each holding one line and an insert of the next block one unit higher; B39
    // inserts nothing. The line of block k thus ends up at y = k. At the default width 100 units
    // fill 1168 pixels, so neighbouring lines are over 11 pixels apart and none is merged with
    // another.
    for (int k = 0; k < 40; ++k) {
        Groups body = line(0, 0, 100, 0);
        if (k + 1 < 40) body = concat({body, insert("B" + std::to_string(k + 1), 0, 1)});
        blocks = concat({blocks, block("B" + std::to_string(k), body)});
    }
    auto files = converted(drawing({}, blocks, insert("B0", 0, 0)));
    ToolResult r = run_tool(view::tx3view, files, {"IN.TX3", "-o", "OUT.svg"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "tx3view: sub-parts deeper than 32 levels are not drawn\n");
    std::size_t moves = 0;
    for (char c : r.files["OUT.svg"]) moves += c == 'M';
    EXPECT_EQ(moves, 32u);  // the lines of B0 to B31, one above the other
}

TEST(Tx3View, ElementsSmallerThanHalfAPixelAreLeftOut) {
    // A width of 1032 less the two margins gives 1000 pixels for 1000 units, so one unit is one
    // pixel. The second line is 0.1 pixel long and is left out; the fourth repeats the third and
    // is merged with it.
    auto files = converted(entities_only(
        concat({line(0, 0, 1000, 0), line(500, 5, 500.1, 5), line(0, 10, 1000, 10), line(0, 10, 1000, 10)})));
    ToolResult r = run_tool(view::tx3view, files, {"IN.TX3", "--width", "1032", "-o", "OUT.svg"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "tx3view: 1 elements smaller than half a pixel left out, 1 merged with others on the same pixels\n");
    // Two lines remain, in the order drawn. The picture's y runs downwards: y = 10 is at the top
    // margin, 16, and y = 0 ten pixels lower, at 26.
    EXPECT_NE(r.files["OUT.svg"].find("d=\"M16 26L1016 26M16 16L1016 16\""), std::string::npos) << r.files["OUT.svg"];
}

// A coordinate that overflowed in the conversion: the elements that use it
// are left out, everything else is drawn.
TEST(Tx3View, NonFiniteCoordinatesAreLeftOut) {
    std::string wing = fixture("WING.TX3");
    const std::string far = "5.000000E+01        2.000000E+01";
    ASSERT_NE(wing.find(far), std::string::npos);
    wing.replace(wing.find(far), far.size(), "         INF                 NAN");
    ToolResult r = run_tool(view::tx3view, {{"WING.TX3", wing}}, {"WING.TX3", "--part", "WING", "-o", "OUT.svg"});
    EXPECT_EQ(r.status, 0);
    // Two of the wing's four lines end at the replaced point. They go into the same count as
    // elements that are too small, so this message covers them as well.
    EXPECT_EQ(r.err,
              "tx3view: 2 elements smaller than half a pixel left out, 0 merged with others on the same pixels\n");
    // The bad point must not enter the extent of the drawing either. The remaining points span 50
    // by 20 units: 1168 pixels over 50 units are 23.36 per unit, 20 units are 467.2, and the lower
    // edge lies at 16 + 467.2 = 483.2.
    EXPECT_NE(r.files["OUT.svg"].find("<path stroke=\"#ff0000\" d=\"M16 483.2L1184 483.2M16 16L16 483.2\"/>"),
              std::string::npos)
        << r.files["OUT.svg"];
}

TEST(Tx3View, CommandLineFaults) {
    // Status 2 stands for a command line that cannot be used, status 1 for a valid one whose input
    // fails, such as a part name that no file holds.
    EXPECT_EQ(run_tool(view::tx3view, fixture_files(), {}).status, 2);
    EXPECT_EQ(run_tool(view::tx3view, fixture_files(), {"FIX.TX3", "--view", "under"}).status, 2);
    // The whole argument has to be a number; leading digits are not enough.
    EXPECT_EQ(run_tool(view::tx3view, fixture_files(), {"FIX.TX3", "--width", "12x"}).status, 2);
    ToolResult no_part = run_tool(view::tx3view, fixture_files(), {"FIX.TX3", "--part", "DOOR"});
    EXPECT_EQ(no_part.status, 1);
    EXPECT_EQ(no_part.err, "tx3view: no part named \"DOOR\" in the files given\n");
    // The part is searched for in all the files given, here the second, and the title carries its
    // name and the view.
    ToolResult wing = run_tool(view::tx3view, fixture_files(), {"FIX.TX3", "WING.TX3", "--part", "WING"});
    EXPECT_EQ(wing.status, 0);
    EXPECT_NE(wing.out.find("<title>WING, top view</title>"), std::string::npos);
    EXPECT_EQ(run_tool(view::tx3info, fixture_files(), {}).status, 2);
    EXPECT_EQ(run_tool(view::tx3info, fixture_files(), {"FIX.TX3", "--xml"}).status, 2);
}

TEST(Tx3View, HtmlPageHoldsTheFourViewsAndTheTable) {
    ToolResult r = run_tool(view::tx3view, fixture_files(), {"FIX.TX3", "--html", "OUT.html"});
    EXPECT_EQ(r.status, 0);
    const std::string& page = r.files["OUT.html"];
    // No --part is given, so all four views show DATABASE.
    for (const char* v : {"top", "front", "side", "iso"}) {
        EXPECT_NE(page.find(std::string("<title>DATABASE, ") + v + " view</title>"), std::string::npos) << v;
    }
    EXPECT_NE(page.find("FIX.TX3      1  DATABASE      20"), std::string::npos);
    // The pictures stand inside the page, where an XML declaration is not allowed; this is what
    // DrawOptions::standalone = false is for.
    EXPECT_EQ(page.find("<?xml"), std::string::npos);
}

// The drawing's own counts beside those of the run.
TEST(Tx3Info, DrawingCountsByTypeAndWhatIsConverted) {
    const Groups entities = concat({line(0, 0, 1, 1),
                                    line(1, 1, 2, 2),
                                    {{0, "TEXT"}, {10, "0"}, {20, "0"}, {1, "AB"}},
                                    insert("B", 0, 0),
                                    {{0, "ATTRIB"}, {10, "0"}, {20, "0"}, {30, "0"}}});
    // Block B holds one more LINE, which counts once under BLOCKS however often the block is
    // inserted.
    const std::string dxf = drawing({}, block("B", line(0, 0, 3, 0)), entities);
    auto files = converted(dxf);
    // The conversion helper removed the drawing, but --dxf has to read it.
    files["IN.DXF"] = dxf;
    ToolResult plain = run_tool(view::tx3info, files, {"IN.TX3", "--dxf", "IN.DXF"});
    EXPECT_EQ(plain.status, 0);
    // Three lines with four coordinates each give 12; INSERT adds 2, ATTRIB 3 and TEXT 2, together
    // 19. The base point of block B is not among them. LINE and INSERT are converted: 3 + 1 = 4 of
    // 6 entities and 12 + 2 = 14 of 19 coordinates.
    const std::string expected_plain =
        "drawing IN.DXF, converted without modifiers\n"
        "type    ENTITIES  BLOCKS  coordinates  converted\n"
        "ATTRIB         1       0            3  no\n"
        "INSERT         1       0            2  yes\n"
        "LINE           2       1           12  yes\n"
        "TEXT           1       0            2  no\n"
        "total          5       1           19\n"
        "converted: 4 of 6 entities (66.7 %), 14 of 19 coordinates (73.7 %)\n";
    EXPECT_NE(plain.out.find(expected_plain), std::string::npos) << plain.out;

    // What follows "--" is taken as the modifiers of the conversion. With a symbol file named,
    // TEXT counts as converted too, which raises the share to 5 of 6, or 0.8333.
    ToolResult font = run_tool(view::tx3info, files, {"IN.TX3", "--json", "--dxf", "IN.DXF", "--", "-s", "FONT"});
    EXPECT_NE(font.out.find("\"modifiers\": [\"-s\", \"FONT\"]"), std::string::npos) << font.out;
    EXPECT_NE(font.out.find("{\"type\": \"TEXT\", \"entities\": 1, \"blocks\": 0, \"coordinates\": 2, "
                            "\"converted\": true}"),
              std::string::npos);
    EXPECT_NE(font.out.find("\"entities\": {\"total\": 6, \"converted\": 5, \"share\": 0.8333}"), std::string::npos);
    // The symbol file's name counts as tarnex takes it: up to its first ".".
    for (const auto& [name, text_converted] : {std::pair{"font.dt3", true}, {".FONT", false}}) {
        // For ".FONT" nothing stands before the first ".", so it counts as no symbol file and TEXT
        // stays unconverted.
        ToolResult r = run_tool(view::tx3info, files, {"IN.TX3", "--dxf", "IN.DXF", "--", "-s", name});
        EXPECT_NE(r.out.find(text_converted ? "TEXT           1       0            2  yes\n"
                                            : "TEXT           1       0            2  no\n"),
                  std::string::npos)
            << name << "\n"
            << r.out;
    }

    ToolResult unreadable = run_tool(view::tx3info, files, {"IN.TX3", "--dxf", "NONE.DXF"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.err, "NONE.DXF: cannot be read\n");
}

// References into a file that is not there: a character of the symbol file
// when the name and the number agree, otherwise missing.
TEST(Tx3Info, SymbolsAndMissingParts) {
    std::string fix = fixture("FIX.TX3");
    const std::string ref = "   1 A        2228227      20     257";
    ASSERT_NE(fix.find(ref), std::string::npos);
    // Changes the name but not the number, so the two no longer agree and the reference is missing
    // instead of a symbol. The new text has the same length, which keeps the columns in place.
    // With the wing's reference this makes two missing.
    fix.replace(fix.find(ref), ref.size(), "   1 B        2228227      20     257");
    ToolResult r = run_tool(view::tx3info, {{"FIX.TX3", fix}}, {"FIX.TX3", "--json"});
    // The wing's file is not given either.
    EXPECT_NE(r.out.find("\"references\": {\"parts\": 0, \"symbols\": 0, \"missing\": 2}"), std::string::npos) << r.out;
}

TEST(Tx3View, PaletteOfTheDrawingIndex) {
    struct Case {
        int index;
        const char* rgb;
    };
    // From 10 on, each step of ten turns the hue by 15 degrees: 30 is 30 degrees from red, 60 is
    // 75. An odd index is the paler form of the even one before it, as 10 and 11 or 60 and 61
    // show. The entries for 250 and 255 are grey and white, outside that scheme.
    for (Case c : std::vector<Case>{{1, "#ff0000"},
                                    {5, "#0000ff"},
                                    {7, "#000000"},
                                    {0, "#000000"},
                                    {256, "#000000"},
                                    {8, "#808080"},
                                    {10, "#ff0000"},
                                    {11, "#ff7f7f"},
                                    {12, "#a50000"},
                                    {21, "#ff9f7f"},
                                    {30, "#ff7f00"},
                                    {60, "#bfff00"},
                                    {61, "#dfff7f"},
                                    {140, "#00bfff"},
                                    {249, "#261317"},
                                    {250, "#333333"},
                                    {255, "#ffffff"}}) {
        EXPECT_EQ(view::palette_colour(c.index), c.rgb) << c.index;
    }
}

}  // namespace
}  // namespace tarnex::test
