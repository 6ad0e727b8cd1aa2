// The block directory: the names of the BLOCKS section in section order,
// numbered from 2 (part 1 is "DATABASE"), whole names compared exactly, the
// first of equal names answering.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "driver/alloc_budget.h"
#include "driver/console.h"
#include "driver/status_line.h"
#include "dxf/block_directory.h"
#include "dxf/group_reader.h"
#include "tests/test_support.h"

namespace tarnex::test {
namespace {

using Names = std::vector<std::string>;

// A drawing with a BLOCKS section holding `inside`, and an ENTITIES section after it.
std::string blocks_section(const Groups& inside) {
    // The HEADER section in front has a group 2 of its own and the ENTITIES section behind has a
    // BLOCK, so a scan that starts too early or runs past the first ENDSEC after the blocks picks
    // up a wrong name.
    Groups g = {{0, "SECTION"}, {2, "HEADER"},  {9, "$INSBASE"}, {10, "0.0"},
                {0, "ENDSEC"},  {0, "SECTION"}, {2, "BLOCKS"}};
    g.insert(g.end(), inside.begin(), inside.end());
    g.insert(g.end(), {{0, "ENDSEC"},
                       {0, "SECTION"},
                       {2, "ENTITIES"},
                       {0, "BLOCK"},
                       {2, "NOT_IN_BLOCKS"},
                       {0, "ENDSEC"},
                       {0, "EOF"}});
    return dxf_from_groups(g);
}

// The given entities go in after the block's own name, so the first group 2 after BLOCK is the
// name and any later one, up to ENDBLK, belongs to an entity.
Groups block(const std::string& name, const Groups& entities = {}) {
    Groups g = {{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}};
    g.insert(g.end(), entities.begin(), entities.end());
    g.push_back({0, "ENDBLK"});
    return g;
}

// The order of the members matters: status is built on console and budget, and blocks on status
// and budget, so each must be declared after those it refers to.
struct Fixture {
    MemoryConsole console;
    AllocBudget budget;
    StatusLine status{console, budget};
    BlockDirectory blocks{status, budget};

    // The reader is moved to the BLOCKS section first, since remember_blocks reads on from where
    // the reader stands. The reader ends with this call, while the directory keeps its records for
    // the checks that follow.
    void scan(const std::string& dxf) {
        GroupReader reader(dxf);
        reader.position_file("BLOCKS");
        blocks.remember_blocks(reader);
    }
    Names names() const {
        Names out;
        for (const block_rec& b : blocks.blocks()) out.push_back(b.name);
        return out;
    }
};

TEST(BlockDirectory, RememberBlocksRecordsTheNamesInSectionOrder) {
    struct Case {
        const char* what;
        std::string dxf;
        Names names;
        std::string status;
    };
    // Each drawing gives the names expected in the directory and the text then on the status line,
    // the names joined by commas. In the last one the second BLOCK has only a layer before the
    // input ends, so it adds neither a record nor a status name.
    const std::vector<Case> cases = {
        {"an empty section", blocks_section({}), {}, ""},
        {"no BLOCKS section", entities_only({{0, "BLOCK"}, {2, "X"}}), {}, ""},
        {"names in order, name groups of entities passed over",
         blocks_section(concat({block("DOOR", {{0, "INSERT"}, {2, "WINDOW"}, {10, "1"}}), block("WINDOW"),
                                block("*D1", {{0, "TEXT"}, {1, "BLOCK"}, {2, "TAG"}})})),
         {"DOOR", "WINDOW", "*D1"},
         "DOOR,WINDOW,*D1"},
        {"code-0 groups before the name are passed over",
         blocks_section({{0, "BLOCK"}, {8, "0"}, {0, "LINE"}, {0, "ENDSEC"}, {2, "LATE"}, {0, "ENDBLK"}}),
         {"LATE"},
         "LATE"},
        {"long names are kept whole",
         blocks_section(concat({block("LONGNAME1"), block("LONGNAME2"), block(std::string(99, 'N'))})),
         {"LONGNAME1", "LONGNAME2", std::string(99, 'N')},
         "LONGNAME1,LONGNAME2"},  // a text of 79 characters or more is not shown
        {"equal names both count",
         blocks_section(concat({block("A"), block("a"), block("A")})),
         {"A", "a", "A"},
         "A,a,A"},
        {"the input ends while the name is searched",
         dxf_from_groups(
             {{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "FIRST"}, {0, "ENDBLK"}, {0, "BLOCK"}, {8, "0"}}),
         {"FIRST"},
         "FIRST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.scan(c.dxf);
        EXPECT_EQ(f.names(), c.names);
        // Repeats count as well: A, a, A makes three, because each block of the section takes a
        // part number whether or not its name is new.
        EXPECT_EQ(f.blocks.block_count(), static_cast<int16_t>(c.names.size()));
        EXPECT_EQ(f.status.status_text(), c.status);
        // This name stands only in the ENTITIES section that blocks_section adds, so finding it
        // would mean that the scan ran on past the end of BLOCKS.
        EXPECT_EQ(f.blocks.find_sub("NOT_IN_BLOCKS"), 0);
    }
}

TEST(BlockDirectory, FindSubNumbersFromTwoAndComparesWholeNamesExactly) {
    Fixture f;
    // The six names take parts 2 to 7 in this order. The second DOOR uses up part 6 though no
    // lookup gives it, which is why *D1 is expected at 7 and DOOR at 2.
    for (const char* name : {"DOOR", "door", "LONGNAME1", "LONGNAME2", "DOOR", "*D1"})
        ASSERT_EQ(f.blocks.add_block(name), 1);
    EXPECT_EQ(f.blocks.block_count(), 6);
    struct Case {
        std::string name;
        int16_t part;
    };
    // The names expected at 0 miss a stored one by a single step: a last character too few or too
    // many, a space at either end, or another case.
    const std::vector<Case> cases = {
        {"DOOR", 2},       {"door", 3},  {"LONGNAME1", 4}, {"LONGNAME2", 5}, {"*D1", 7}, {"LONGNAME", 0},
        {"LONGNAME12", 0}, {"DOOR ", 0}, {" DOOR", 0},     {"Door", 0},      {"", 0},    {"*D", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.name + "\"");
        EXPECT_EQ(f.blocks.find_sub(c.name), c.part);
    }
}

// The index against a walk of the names in order, on names of every length
// about the short-name limit that share their ends, with repeats, asked for
// after every growth of the index and for names never added; a short name
// asked for by its key too.
TEST(BlockDirectory, FindSubFindsWhatAWalkOfTheNamesFinds) {
    // The fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 random(73);
    const std::string alphabet = "AB*_";
    auto random_name = [&] {
        // Lengths 0 to 40, many about 16; a common middle makes names share their ends.
        const std::size_t length = random() % 3 == 0 ? 14 + random() % 5 : random() % 41;
        std::string name(length, 'M');
        // Only the first three and last three characters vary. A name of 20 has random letters at
        // 0 to 2 and 17 to 19 and M between them; one of 6 or fewer is random throughout.
        for (std::size_t i = 0; i < length; ++i)
            if (i < 3 || i + 3 >= length) name[i] = alphabet[random() % alphabet.size()];
        return name;
    };
    Fixture f;
    Names added;
    // The plain answer to compare with: the first match at index i is part i + 2, so the earliest
    // of equal names wins, and 0 means that there is none.
    auto walk = [&](const std::string& name) {
        for (std::size_t i = 0; i < added.size(); ++i)
            if (added[i] == name) return static_cast<int16_t>(i + 2);
        return int16_t{0};
    };
    for (int round = 0; round < 3000; ++round) {
        // About one round in four adds a name again. The test for an empty list keeps the first
        // round from picking out of nothing.
        const std::string name = random() % 4 == 0 && !added.empty() ? added[random() % added.size()] : random_name();
        ASSERT_EQ(f.blocks.add_block(name), 1);
        added.push_back(name);
        // The three probes ask for the name just added, for one picked from all so far, and for a
        // fresh random one that may not be there.
        for (int probe = 0; probe < 3; ++probe) {
            const std::string asked = probe == 0 ? name : probe == 1 ? added[random() % added.size()] : random_name();
            ASSERT_EQ(f.blocks.find_sub(asked), walk(asked)) << "\"" << asked << "\" after " << added.size();
            // Keys are made here only for names within the short limit; longer ones are checked
            // through find_sub alone.
            if (asked.size() <= kShortName) {
                ASSERT_EQ(f.blocks.find_short_sub(f.blocks.short_sub_key(asked)), walk(asked))
                    << "\"" << asked << "\" by key after " << added.size();
            }
        }
    }
    // Names added early are asked for once more after the last growth, since the random probes may
    // not have come back to them.
    for (const std::string& name : added) ASSERT_EQ(f.blocks.find_sub(name), walk(name)) << name;
}

// Names of one letter repeated have the same words at many lengths (all
// from 4 to 7, all from 8 to 16): each is found as itself, by its length.
TEST(BlockDirectory, NamesOfTheSameWordsAreToldApartByTheirLengths) {
    // Lengths run from 0 to 40 and then start over, so with 300 names the later ones are repeats
    // and the first of each length must still answer.
    for (std::size_t count : {5u, 12u, 17u, 40u, 300u}) {
        Fixture f;
        for (std::size_t n = 0; n < count; ++n) ASSERT_EQ(f.blocks.add_block(std::string(n % 41, 'A')), 1);
        // The name of length n was added at index n, so it is part n + 2. With 12 names, length 11
        // gives 13 and length 12 gives 0; length 41 is never added. The empty name is a real entry
        // here and is found as part 2.
        for (std::size_t n = 0; n <= 41; ++n)
            EXPECT_EQ(f.blocks.find_sub(std::string(n, 'A')), n < std::min<std::size_t>(count, 41) ? n + 2 : 0)
                << n << " of " << count;
    }
}

TEST(BlockDirectory, EmptyDirectoryFindsNothing) {
    Fixture f;
    EXPECT_EQ(f.blocks.block_count(), 0);
    EXPECT_EQ(f.blocks.find_sub(""), 0);
    EXPECT_EQ(f.blocks.find_sub("DOOR"), 0);
    EXPECT_EQ(f.blocks.find_short_sub(f.blocks.short_sub_key("DOOR")), 0);
}

TEST(BlockDirectory, NoMemoryLeavesTheNameOutAndTheScanGoesOn) {
    Fixture f;
    // Each block takes one allocation from the budget, so refusing the second one hits the record
    // of B.
    f.budget.fail_once_at(2);
    f.scan(blocks_section(concat({block("A"), block("B"), block("C")})));
    EXPECT_EQ(f.names(), (Names{"A", "C"}));
    EXPECT_EQ(f.blocks.block_count(), 2);
    // B is on the status line before its record is refused, and after the error the list starts
    // again with C, without a comma.
    EXPECT_EQ(f.console.err_text(), "A,B\nERROR: insuficient memory\nC");
    EXPECT_EQ(f.blocks.find_sub("A"), 2);
    EXPECT_EQ(f.blocks.find_sub("B"), 0);
    // The refused block leaves no gap: C is third in the section but takes part 3, the number B
    // would have had.
    EXPECT_EQ(f.blocks.find_sub("C"), 3);

    // The count starts afresh at this call, so the very next allocation, that of D, is refused,
    // and E then follows C as part 4.
    f.budget.fail_once_at(1);
    EXPECT_EQ(f.blocks.add_block("D"), 0);
    EXPECT_EQ(f.blocks.block_count(), 2);
    EXPECT_EQ(f.blocks.add_block("E"), 1);
    EXPECT_EQ(f.blocks.find_sub("E"), 4);
}

// The part numbers as references carry them: sub-part number × 65536 + 3.
TEST(BlockDirectoryConversion, ReferencesNameTheSectionPositionWhateverTheirOrder) {
    const Groups blocks = concat({block("A"), block("a"), block("LONGNAME1"), block("LONGNAME2"), block("A")});
    Groups entities;
    // The references come in another order than the blocks. LONGNAME matches no whole name, so
    // five dimensions give only four sub-parts.
    for (const char* name : {"LONGNAME2", "a", "A", "LONGNAME1", "LONGNAME"})
        entities.insert(entities.end(), {{0, "DIMENSION"}, {2, name}});
    RunResult r = convert(drawing({}, blocks, entities));
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> subpar = section(r.files.at("IN.TX3"), 0, "SUBPAR");
    std::vector<std::string> second_lines;
    for (std::size_t i = 2; i < subpar.size(); i += 2) second_lines.push_back(subpar[i]);
    EXPECT_EQ(subpar.at(0), "**** SUBPAR     4");
    // LONGNAME2 is the fourth block, part 5, and 5 × 65536 + 3 = 327683. The printed name is cut
    // to eight characters, so only this number tells it from LONGNAME1, part 4, with 262147.
    EXPECT_EQ(second_lines, (std::vector<std::string>{
                                "   1 LONGNAME  327683       1     257", "   1 a         196611       1     257",
                                "   1 A         131075       1     257", "   1 LONGNAME  262147       1     257"}));
    EXPECT_EQ(status_after(r.err, "scanning blocks"), "A,a,LONGNAME1,LONGNAME2,A");
}

}  // namespace
}  // namespace tarnex::test
