// The block pass: one part per block, its coordinates taken relative to the
// block's base point, 96 parts to a TX3 file, continuation files begun as
// the current file fills, and the reading instructions naming every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

using Lines = std::vector<std::string>;

// Padding to three digits makes each name four characters long up to B999, so a part name, eight
// characters wide, ends in four blanks. The layout test writes those blanks out literally.
std::string block_name(int k) {
    char name[16];
    std::snprintf(name, sizeof name, "B%03d", k);
    return name;
}

// `count` blocks B001, B002 ..., each holding one POINT at (k, 0, 0).
Groups numbered_blocks(int count) {
    Groups g;
    for (int k = 1; k <= count; ++k) {
        // The base point is the origin, so the point of block k keeps its x of k in the output. A
        // test can tell from the coordinate alone which block stands in a part. The POINT gives no
        // y or z and relies on both being read as 0.
        g.insert(g.end(), {{0, "BLOCK"},
                           {8, "0"},
                           {2, block_name(k)},
                           {70, "0"},
                           {10, "0.0"},
                           {20, "0.0"},
                           {30, "0.0"},
                           {0, "POINT"},
                           {10, std::to_string(k)},
                           {0, "ENDBLK"}});
    }
    return g;
}

// File 0 is the main file and carries no number; file f above 0 is the f-th continuation file. So
// 0 gives IN.TX3 and 2 gives IN2.TX3.
std::string tx3_name(int file) { return file == 0 ? "IN.TX3" : "IN" + std::to_string(file) + ".TX3"; }

// The TX3 files a run left, in name order.
Lines tx3_files(const RunResult& r) {
    Lines names;
    // The size test comes first because `name.size() - 4` is unsigned and would wrap for a shorter
    // name. The order of the result is that of the map's keys, where IN.TX3 stands before IN1.TX3
    // because '.' sorts before '1'.
    for (const auto& [name, content] : r.files)
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".TX3") == 0) names.push_back(name);
    return names;
}

// `files` counts the main file too, unlike the argument of instructions(), which counts
// continuation files only. The names are passed in numeric order, main file first.
void expect_checker_clean(const RunResult& r, int files) {
    std::vector<std::string> names;
    for (int f = 0; f < files; ++f) names.push_back(tx3_name(f));
    expect_checker_accepts(r, names);
}

// What the standard error stream must end with: the reading instructions.
std::string instructions(int continuation_files) {
    // The main file's line is there even with no continuation file, so instructions(0) is the
    // heading and one line. The tab before each name and the final line break are part of the text
    // compared.
    std::string text = "Use FILE READ MULTI on:\n\tIN.TX3 and create IN.DT3\n";
    for (int k = 1; k <= continuation_files; ++k) {
        const std::string n = std::to_string(k);
        text += "\tIN" + n + ".TX3 and create IN" + n + ".DT3\n";
    }
    return text;
}

bool ends_with(const std::string& text, const std::string& tail) {
    // The size comparison must stay on the left: with a tail longer than the text the difference
    // would wrap, and compare() would throw std::out_of_range instead of giving false.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The three numbers are tied together: files * 96 = 1 + blocks + empty_parts, the 1 being the
// DATABASE part. For 192 blocks that is 3 * 96 = 288 = 1 + 192 + 95. A new case must satisfy this.
struct LayoutCase {
    int blocks;
    int files;        // TX3 files written
    int empty_parts;  // empty parts that fill the last file
};

TEST(BlockParts, FileLayoutByBlockCount) {
    // The cases stand on both sides of a file's limit. 95 blocks and DATABASE fill 96 places
    // exactly and start no second file; the 96th block needs one and leaves 95 places there to be
    // filled with empty parts.
    const std::vector<LayoutCase> cases = {{0, 1, 95}, {95, 1, 0}, {96, 2, 95}, {191, 2, 0}, {192, 3, 95}};
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE("blocks: " + std::to_string(c.blocks));
        RunResult r = convert(drawing({}, numbered_blocks(c.blocks), {}));
        ASSERT_EQ(r.status, 0) << r.err;

        Lines expected_files;
        for (int f = 0; f < c.files; ++f) expected_files.push_back(tx3_name(f));
        // tx3_files() gives name order, which parts from numeric order at ten continuation files,
        // where IN10.TX3 sorts before IN2.TX3. Sorting keeps the comparison right if a larger case
        // is added.
        std::sort(expected_files.begin(), expected_files.end());
        // This has to be an ASSERT: the loop below fetches each file with at(), which throws if
        // the file is not there.
        ASSERT_EQ(tx3_files(r), expected_files);

        const int continuation = c.files - 1;
        // The header is a count in a field six wide, here built as five blanks and one digit, so
        // it holds for at most nine files. The same list is expected in the parts of each file,
        // which means that parts of IN.TX3 also name the continuation files begun after it.
        Lines subfil = {"**** SUBFIL" + std::string(5, ' ') + std::to_string(continuation + 1), " IN.DT3"};
        for (int k = 1; k <= continuation; ++k) subfil.push_back(" IN" + std::to_string(k) + ".DT3");

        int empty_seen = 0;
        for (int f = 0; f < c.files; ++f) {
            SCOPED_TRACE(tx3_name(f));
            const std::string& tx3 = r.files.at(tx3_name(f));
            for (int pos = 0; pos < 96; ++pos) {
                // Part numbers run on across the files. Place 0 of file 1 is part 97, which holds
                // block 96, since part 1 is DATABASE.
                const int part_number = f * 96 + pos + 1;
                Lines part = part_lines(tx3, pos);
                // Stopping here keeps front() and back() below from being called on an empty list.
                ASSERT_FALSE(part.empty()) << "part " << pos + 1 << " missing";
                if (part_number == 1) {
                    EXPECT_EQ(part.front(), "Part name=\"DATABASE\"");
                } else if (part_number <= c.blocks + 1) {
                    const int k = part_number - 1;
                    EXPECT_EQ(part.front(), "Part name=\"" + block_name(k) + "    \"");
                    // The block's own point: the right block stands at this place.
                    char point[80];
                    // The widths add up to 69 characters, which fit the buffer with the closing
                    // NUL. The two last fields are the colour and the layer number, both 1 for a
                    // point in a drawing that lists no layers.
                    std::snprintf(point, sizeof point, " %20.6E%20.6E%20.6E %3d %3d", double(k), 0.0, 0.0, 1, 1);
                    EXPECT_EQ(section(tx3, pos, "POINTS"), (Lines{"**** POINTS     1", point}));
                } else {
                    EXPECT_EQ(part, (Lines{"Part name=\"        \"", "**** END        0"}));
                    ++empty_seen;
                    // An empty part has just its name and its END line, so the SUBFIL check below
                    // must not be applied to it.
                    continue;
                }
                EXPECT_EQ(section(tx3, pos, "SUBFIL"), subfil);
                EXPECT_EQ(part.back(), "**** END        0");
            }
            // Places count from 0, so 96 would be a 97th part; part_lines() gives an empty list
            // where there is none.
            EXPECT_TRUE(part_lines(tx3, 96).empty()) << "more than 96 parts";
        }
        EXPECT_EQ(empty_seen, c.empty_parts);

        // One status line per continuation file begun, the part going on right after it.
        EXPECT_EQ(occurrences(r.err, "Writing blocks to "), static_cast<std::size_t>(continuation));
        for (int k = 1; k <= continuation; ++k) {
            // Continuation file k opens with part 96 * k + 1, which holds block 96 * k. That
            // block's name is already on the status line when the new file is begun, so B096 comes
            // before IN1.TX3 and B192 before IN2.TX3.
            const std::string last_before = block_name(96 * k);
            EXPECT_NE(r.err.find("Block," + last_before + "\nWriting blocks to ,IN" + std::to_string(k) +
                                 ".TX3\nPart,Point,Writing points"),
                      std::string::npos)
                << r.err;
        }
        EXPECT_TRUE(ends_with(r.err, instructions(continuation))) << r.err;
        // Standard output carries only the list of skipped entity types, empty here because a
        // POINT is converted. Progress and instructions go to standard error.
        EXPECT_EQ(r.out, "\n\nEntity types skipped: \n\n\n");
        expect_checker_clean(r, c.files);
    }
}

TEST(BlockParts, SymbolFileLeadsTheFileList) {
    RunResult r = convert_with(drawing({}, numbered_blocks(192), {}), {"-s", "font.dt3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The count is one symbol file and three files of the set, as 192 blocks need IN, IN1 and IN2.
    // The symbol file's name is put in capitals like the others, but it does not appear in the
    // reading instructions checked below.
    const Lines subfil = {"**** SUBFIL     4", " FONT.DT3", " IN.DT3", " IN1.DT3", " IN2.DT3"};
    EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "SUBFIL"), subfil);
    EXPECT_EQ(section(r.files.at("IN2.TX3"), 0, "SUBFIL"), subfil);
    EXPECT_TRUE(ends_with(r.err, instructions(2))) << r.err;
    expect_checker_clean(r, 3);
}

TEST(BlockParts, ContinuationFilesOfAnOutputInAFolderStandBesideTheFirst) {
    RunOptions o;
    o.args = {"../plans/house.dxf"};
    o.input_name = "../plans/house.dxf";
    RunResult r = convert(drawing({}, numbered_blocks(96), {}), o);
    ASSERT_EQ(r.status, 0) << r.err;
    // The folder is kept as given while the file's own name is put in capitals, and the number
    // goes between that name and its extension. 96 blocks are the fewest that need a continuation
    // file.
    EXPECT_EQ(tx3_files(r), (Lines{"../plans/HOUSE.TX3", "../plans/HOUSE1.TX3"}));
    const Lines subfil = {"**** SUBFIL     2", " ../plans/HOUSE.DT3", " ../plans/HOUSE1.DT3"};
    EXPECT_EQ(section(r.files.at("../plans/HOUSE.TX3"), 0, "SUBFIL"), subfil);
    EXPECT_EQ(section(r.files.at("../plans/HOUSE1.TX3"), 0, "SUBFIL"), subfil);
    EXPECT_NE(r.err.find("\nWriting blocks to ,../plans/HOUSE1.TX3\n"), std::string::npos) << r.err;
    // Written out in full because instructions() knows only the name IN.
    EXPECT_TRUE(ends_with(r.err,
                          "Use FILE READ MULTI on:\n\t../plans/HOUSE.TX3 and create ../plans/HOUSE.DT3\n"
                          "\t../plans/HOUSE1.TX3 and create ../plans/HOUSE1.DT3\n"))
        << r.err;
}

TEST(BlockParts, StatusLineNamesEachBlock) {
    RunResult r = convert(drawing({}, numbered_blocks(2), {}));
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind with position 0 can match only at the start, so this demands that the first block's
    // text follow the marker directly.
    EXPECT_EQ(status_after(r.err, "Creating blocks").rfind("Block,B001,Part,Point,Writing points", 0), 0u)
        << status_after(r.err, "Creating blocks");
    EXPECT_NE(r.err.find("Block,B002,Part,"), std::string::npos) << r.err;
}

TEST(BlockParts, BasePointBeforeOrAfterTheName) {
    // Both blocks share this line. Less the base point (10, 20, 30), its ends become (1, 2, 3) and
    // (2, 4, 6), so a base point that was missed or applied twice would show in the numbers. The
    // closing ENDBLK is included.
    const Groups line = {{0, "LINE"}, {8, "0"},   {10, "11"}, {20, "22"},   {30, "33"},
                         {11, "12"},  {21, "24"}, {31, "36"}, {0, "ENDBLK"}};
    Groups blocks = {{0, "BLOCK"}, {8, "0"},      {10, "10"}, {20, "20"},
                     {30, "30"},   {2, "BEFORE"}, {70, "0"},  {3, "BEFORE"}};
    blocks.insert(blocks.end(), line.begin(), line.end());
    // A second group 2 in the header is passed over: the first one names the block.
    blocks.insert(blocks.end(), {{0, "BLOCK"},
                                 {8, "0"},
                                 {2, "AFTER"},
                                 {70, "0"},
                                 {2, "OTHER"},
                                 {10, "10"},
                                 {20, "20"},
                                 {30, "30"},
                                 {3, "AFTER"}});
    blocks.insert(blocks.end(), line.begin(), line.end());
    RunResult r = convert(drawing({}, blocks, {}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& tx3 = r.files.at("IN.TX3");

    const Lines points = {"**** POINTS     2", "         1.000000E+00        2.000000E+00        3.000000E+00   1   1",
                          "         2.000000E+00        4.000000E+00        6.000000E+00   1   1"};
    const Lines lines = {"**** LINES      1", "          1         2   1   1 0"};
    Lines before = part_lines(tx3, 1), after = part_lines(tx3, 2);
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(before.front(), "Part name=\"BEFORE  \"");
    EXPECT_EQ(after.front(), "Part name=\"AFTER   \"");
    EXPECT_EQ(section(tx3, 1, "POINTS"), points);
    EXPECT_EQ(section(tx3, 1, "LINES"), lines);
    // Only the name lines may differ. Comparing the rest as a whole shows that the place of the
    // base point in the header has no other effect; begin() + 1 needs the two checks above for
    // non-empty lists.
    EXPECT_EQ(Lines(before.begin() + 1, before.end()), Lines(after.begin() + 1, after.end()));
}

TEST(BlockParts, BlockWithoutEntitiesHasEmptySections) {
    RunResult r = convert(drawing({}, {{0, "BLOCK"}, {8, "0"}, {2, "EMPTY"}, {70, "0"}, {10, "5"}, {0, "ENDBLK"}}, {}));
    ASSERT_EQ(r.status, 0) << r.err;
    // The base point alone stores nothing: the sections are present with a count of 0, and SUBFIL
    // still lists the part's own file.
    EXPECT_EQ(part_lines(r.files.at("IN.TX3"), 1),
              (Lines{"Part name=\"EMPTY   \"", "**** POINTS     0", "**** SUBFIL     1", " IN.DT3", "**** SUBPAR     0",
                     "**** LINES      0", "**** CIRCLE     0", "**** PLANES     0", "**** CURVES     0",
                     "**** END        0"}));
    // The main file: DATABASE, the block, 94 empty parts.
    EXPECT_EQ(tx3_lines(r.files.at("IN.TX3")).size(), 10u + 10u + 94u * 2u);
}

TEST(BlockParts, PartNameIsTheFirstEightCharacters) {
    RunResult r = convert(drawing({},
                                  {{0, "BLOCK"},
                                   {2, "A"},
                                   {0, "ENDBLK"},
                                   {0, "BLOCK"},
                                   {2, "ABCDEFGHI"},
                                   {0, "ENDBLK"},
                                   {0, "BLOCK"},
                                   {2, "ABCDEFGH"},
                                   {0, "ENDBLK"}},
                                  {}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& tx3 = r.files.at("IN.TX3");
    // Names shorter than eight characters are padded with blanks and longer ones cut, so the
    // second and third blocks end up with equal part names. Both parts are still written, in the
    // order of their blocks.
    EXPECT_EQ(part_lines(tx3, 1).at(0), "Part name=\"A       \"");
    EXPECT_EQ(part_lines(tx3, 2).at(0), "Part name=\"ABCDEFGH\"");
    EXPECT_EQ(part_lines(tx3, 3).at(0), "Part name=\"ABCDEFGH\"");
    // The whole name stands on the status line.
    EXPECT_NE(r.err.find("Block,ABCDEFGHI,Part"), std::string::npos) << r.err;
}

TEST(BlockParts, PartNameEndsAtANulByte) {
    // Comments first: a NUL byte within the first 4 KiB marks a file that is no ASCII drawing.
    Groups blocks(600, {999, "comment"});
    // The length 5 has to be given: built from the literal alone, the string would end at the NUL
    // and the test would pass without one in the input.
    blocks.insert(blocks.end(), {{0, "BLOCK"}, {2, std::string("AB\0CD", 5)}, {0, "ENDBLK"}});
    RunResult r = convert(drawing({}, blocks, {}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(part_lines(r.files.at("IN.TX3"), 1).at(0), "Part name=\"AB      \"");
}

TEST(BlockParts, InputEndingInsideABlock) {
    // Ended after the name: the part holds what was read (the cut-off LINE is not stored).
    RunResult cut = convert(dxf_from_groups({{0, "SECTION"},
                                             {2, "BLOCKS"},
                                             {0, "BLOCK"},
                                             {2, "CUT"},
                                             {10, "5"},
                                             {0, "POINT"},
                                             {10, "6"},
                                             {0, "LINE"},
                                             {10, "1"}}));
    ASSERT_EQ(cut.status, 0) << cut.err;
    const std::string& tx3 = cut.files.at("IN.TX3");
    EXPECT_EQ(part_lines(tx3, 1).at(0), "Part name=\"CUT     \"");
    EXPECT_EQ(section(tx3, 1, "POINTS"),
              (Lines{"**** POINTS     1", "         1.000000E+00        0.000000E+00        0.000000E+00   1   1"}));
    EXPECT_EQ(section(tx3, 1, "LINES"), (Lines{"**** LINES      0"}));
    // The block's part is one line longer than an empty block's ten because of its single point,
    // hence 11. The 94 empty parts have two lines each.
    EXPECT_EQ(tx3_lines(tx3).size(), 10u + 11u + 94u * 2u);

    // Ended before the name: no part.
    RunResult unnamed = convert(dxf_from_groups({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {8, "0"}, {10, "5"}}));
    ASSERT_EQ(unnamed.status, 0) << unnamed.err;
    // With no block part, DATABASE is followed by 95 empty parts.
    EXPECT_EQ(tx3_lines(unnamed.files.at("IN.TX3")).size(), 10u + 95u * 2u);
}

struct UnwritableCase {
    int blocks;
    std::string refused;  // the continuation file that cannot be opened
};

TEST(BlockParts, ContinuationFileThatCannotBeOpenedStopsTheRunAndLeavesTheOldSet) {
    // 96 blocks fail on the first continuation file. With 200, block 192 is the one that needs
    // IN2.TX3, so the main file and IN1.TX3 are already complete when the run stops.
    const std::vector<UnwritableCase> cases = {{96, "IN1.TX3"}, {200, "IN2.TX3"}};
    for (const UnwritableCase& c : cases) {
        SCOPED_TRACE(c.refused);
        const std::string dxf = drawing({}, numbered_blocks(c.blocks), {});
        RunOptions options;
        std::map<std::string, std::string> old_set;
        // Four old files are one more than the larger case would write, so the set also holds a
        // file the run has no cause to touch.
        for (int f = 0; f < 4; ++f) old_set[tx3_name(f)] = "old " + std::to_string(f);
        options.setup = [&](MemoryFileSystem& fs) {
            fs.files.insert(old_set.begin(), old_set.end());
            fs.unwritable[c.refused] = true;
        };
        RunResult r = convert(dxf, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Unable to open " + c.refused + "\n");

        // No file of the set is replaced, not even those complete before the refused one.
        for (const auto& [name, content] : old_set) EXPECT_EQ(r.files.at(name), content) << name;
        // The one extra file is the input. A partly written or temporary file left behind would
        // raise the count.
        EXPECT_EQ(r.files.size(), old_set.size() + 1);

        // The status line shows the file being begun; the run then ends with an error naming it.
        const std::string begun = "\nWriting blocks to ," + c.refused + "\n";
        const std::size_t at = r.err.find(begun);
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string rest = r.err.substr(at + begun.size());
        EXPECT_NE(rest.find(c.refused), std::string::npos) << rest;
        EXPECT_TRUE(ends_with(rest, "\n")) << rest;
        EXPECT_EQ(rest.find("Part,"), std::string::npos) << "no block is converted after the failure: " << rest;
        EXPECT_EQ(r.err.find("Use FILE READ MULTI"), std::string::npos);
    }
}

TEST(BlockParts, ContinuationFileThatIsTheInputIsRefusedAsTheMainFileWouldBe) {
    struct Case {
        int blocks;
        std::string input;  // also the name of a continuation file of the run
        std::string output;
    };
    // The output name loses its extension, if it has one, and is put in capitals, so both cases
    // write X.TX3 first. Then 96 blocks reach X1.TX3 and 200 reach X2.TX3, each of them the name
    // of the input.
    const std::vector<Case> cases = {{96, "X1.TX3", "X"}, {200, "X2.TX3", "x.out"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string dxf = drawing({}, numbered_blocks(c.blocks), {});
        RunOptions options;
        options.args = {c.input, c.output};
        options.input_name = c.input;
        RunResult r = convert(dxf, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(ends_with(r.err, "\nError opening " + c.input + " for output: it is the input file\n")) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.files, (std::map<std::string, std::string>{{c.input, dxf}}));  // nothing put in place
    }
}

}  // namespace
}  // namespace tarnex::test
