// The layer table: the LAYER table read in table order with the colours as
// given, names numbered by position, names first met in entities appended
// with colour 1, and the colour handed to an entity only when it gave none.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "driver/alloc_budget.h"
#include "driver/console.h"
#include "driver/status_line.h"
#include "dxf/group_reader.h"
#include "dxf/layer_table.h"
#include "tests/test_support.h"

namespace tarnex::test {
namespace {

using Layers = std::vector<std::pair<std::string, int>>;  // name, colour

// A drawing whose TABLES section holds a LAYER table with `entries`.
std::string layer_table(const Groups& entries) {
    // The group 70 says 3 whatever entries are passed. Cases with fewer or no entries give the
    // right list all the same, so it is the ENDTAB that ends the table and not this count.
    Groups g = {{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {70, "3"}};
    g.insert(g.end(), entries.begin(), entries.end());
    // A second table follows with a LAYER entry of its own. NOT_A_LAYER would turn up in the layer
    // list if reading went past the first ENDTAB.
    g.insert(g.end(), {{0, "ENDTAB"},
                       {0, "TABLE"},
                       {2, "LTYPE"},
                       {0, "LAYER"},
                       {2, "NOT_A_LAYER"},
                       {0, "ENDTAB"},
                       {0, "ENDSEC"},
                       {0, "EOF"}});
    return dxf_from_groups(g);
}

// Numbered by position: "0" is 1, WALLS is 2 and DOORS is 3. DOORS has a negative colour, so that
// tests can see whether the sign is kept.
const Groups kExampleEntries = {{0, "LAYER"}, {2, "0"},  {70, "0"},    {62, "7"},    {6, "CONTINUOUS"}, {0, "LAYER"},
                                {2, "WALLS"}, {62, "1"}, {0, "LAYER"}, {2, "DOORS"}, {62, "-3"}};

// Members are built in the order of their declaration: status takes references to console and
// budget, and table takes status and budget, so these must stay above their users. Each Fixture
// starts with an empty table and an untouched budget.
struct Fixture {
    MemoryConsole console;
    AllocBudget budget;
    StatusLine status{console, budget};
    LayerTable table{status, budget};

    // The reader must be placed at the LAYER table first, because process_layers reads on from
    // where the reader stands. Without such a table the list stays empty.
    void read(const std::string& dxf) {
        GroupReader reader(dxf);
        reader.position_table("LAYER");
        table.process_layers(reader);
    }
    // Copies the records into plain pairs, so that a whole list can be compared with == and
    // printed by the test when it differs.
    Layers layers() const {
        Layers out;
        for (const layer_rec& l : table.layers()) out.emplace_back(l.name, l.colour);
        return out;
    }
};

TEST(LayerTable, ProcessLayersReadsTheTableInOrder) {
    struct Case {
        const char* what;
        std::string dxf;
        Layers layers;
        std::string status;
    };
    // An entry is stored when the next one or the end of the table closes it, so groups 2 and 62
    // may come in either order and a later 62 wins. An entry cut off by the end of the input is
    // dropped. Colours keep 16 bits: 65543 - 65536 = 7, and 32768 becomes -32768. In the status
    // text a name that repeats the one before it is shown as an added "s".
    const std::vector<Case> cases = {
        {"three entries, colour sign kept",
         layer_table(kExampleEntries),
         {{"0", 7}, {"WALLS", 1}, {"DOORS", -3}},
         "0,WALLS,DOORS"},
        {"colour before the name, groups passed over",
         layer_table({{0, "LAYER"},
                      {62, "4"},
                      {70, "64"},
                      {6, "DASHED"},
                      {2, "A"},
                      {0, "LAYER"},
                      {2, "B"},
                      {62, "2"},
                      {62, "5"}}),
         {{"A", 4}, {"B", 5}},
         "A,B"},
        {"no colour group: colour 1", layer_table({{0, "LAYER"}, {2, "PLAIN"}, {70, "0"}}), {{"PLAIN", 1}}, "PLAIN"},
        {"an entry without a name is neither stored nor shown",
         layer_table({{0, "LAYER"}, {62, "5"}, {70, "0"}, {0, "LAYER"}, {2, "B"}}),
         {{"B", 1}},
         "B"},
        {"the low 16 bits of the colour, as a signed number",
         layer_table({{0, "LAYER"},
                      {2, "A"},
                      {62, "65543"},
                      {0, "LAYER"},
                      {2, "B"},
                      {62, "32768"},
                      {0, "LAYER"},
                      {2, "C"},
                      {62, "-65535"}}),
         {{"A", 7}, {"B", -32768}, {"C", 1}},
         "A,B,C"},
        {"names differ in case, and a name given twice is stored twice",
         layer_table({{0, "LAYER"},
                      {2, "walls"},
                      {0, "LAYER"},
                      {2, "WALLS"},
                      {62, "2"},
                      {0, "LAYER"},
                      {2, "WALLS"},
                      {62, "3"}}),
         {{"walls", 1}, {"WALLS", 2}, {"WALLS", 3}},
         "walls,WALLSs"},
        {"an empty table", layer_table({}), {}, ""},
        {"no LAYER table", entities_only({{0, "LINE"}, {8, "X"}}), {}, ""},
        {"the input ends inside the last entry",
         dxf_from_groups({{0, "SECTION"},
                          {2, "TABLES"},
                          {0, "TABLE"},
                          {2, "LAYER"},
                          {0, "LAYER"},
                          {2, "A"},
                          {0, "LAYER"},
                          {2, "CUT"},
                          {62, "4"}}),
         {{"A", 1}},
         "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.read(c.dxf);
        EXPECT_EQ(f.layers(), c.layers);
        EXPECT_EQ(f.status.status_text(), c.status);
        // None of these inputs is an error, not even the missing table or the one that is cut off.
        EXPECT_EQ(f.console.err_text().find("ERROR"), std::string::npos);
    }
}

// The colour goes in and out through one argument. A positive value is replaced by the layer's
// colour; zero or a negative one is left as it is. DOORS with 1 gives -3, with -5 it stays -5.
TEST(LayerTable, ConvertLayerNumbersNamesAndHandsOverTheColour) {
    Fixture f;
    f.read(layer_table(kExampleEntries));
    struct Call {
        std::string name;
        int16_t colour_in;
        int16_t number;
        int16_t colour_out;
    };
    // The calls share one table, so their order counts: TEXT is new at its first call and gets 4,
    // then "walls" gets 5 and "WALLS " with a blank at its end gets 6. Later calls with the same
    // names find these numbers again.
    const std::vector<Call> calls = {
        {"DOORS", 1, 3, -3}, {"DOORS", -5, 3, -5}, {"DOORS", 0, 3, 0}, {"WALLS", 2, 2, 1},
        {"0", 1, 1, 7},      {"TEXT", 1, 4, 1},    {"TEXT", 9, 4, 1},  {"TEXT", -9, 4, -9},
        {"walls", 1, 5, 1},  {"WALLS ", 3, 6, 1},  {"WALLS", 1, 2, 1}, {"TEXT", 0, 4, 0},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name + " with colour " + std::to_string(c.colour_in));
        int16_t colour = c.colour_in;
        EXPECT_EQ(f.table.convert_layer(c.name, colour), c.number);
        EXPECT_EQ(colour, c.colour_out);
    }
    // Six records after twelve calls: the names were appended once each, with colour 1 and not
    // with the colour passed in, such as the 3 given with "WALLS ".
    EXPECT_EQ(f.layers(), (Layers{{"0", 7}, {"WALLS", 1}, {"DOORS", -3}, {"TEXT", 1}, {"walls", 1}, {"WALLS ", 1}}));
}

// The second A can't be reached by name but keeps its place in the list, so the numbers of the
// layers after it still match their positions.
TEST(LayerTable, DuplicateNamesAnswerWithTheFirst) {
    Fixture f;
    f.read(layer_table({{0, "LAYER"}, {2, "A"}, {62, "-2"}, {0, "LAYER"}, {2, "A"}, {62, "6"}}));
    int16_t colour = 1;
    EXPECT_EQ(f.table.convert_layer("A", colour), 1);
    EXPECT_EQ(colour, -2);
    EXPECT_EQ(f.table.layers().size(), 2u);
}

// The return value is 1 for a stored record and 0 for a refused one. An empty name is turned down
// without a message, unlike a record for which there is no memory.
TEST(LayerTable, StoreLayerRefusesAnEmptyName) {
    Fixture f;
    EXPECT_EQ(f.table.store_layer(3, ""), 0);
    EXPECT_EQ(f.table.store_layer(-3, "A"), 1);
    EXPECT_EQ(f.layers(), (Layers{{"A", -3}}));
    EXPECT_EQ(f.console.err_text(), "");
}

TEST(LayerTable, NoMemoryForATableLayerIsReportedAndLaterLayersMoveUp) {
    Fixture f;
    // Each table entry takes one allocation, so the second is WALLS. It has to be set before
    // reading, as the budget counts from here.
    f.budget.fail_once_at(2);
    f.read(layer_table(kExampleEntries));
    EXPECT_EQ(f.layers(), (Layers{{"0", 7}, {"DOORS", -3}}));
    // WALLS is shown before its record is refused. After the message the status starts again at
    // the beginning of a line, which is why DOORS has no comma before it.
    EXPECT_EQ(f.console.err_text(), "0,WALLS\nERROR: insuficient memory\nDOORS");
    int16_t colour = 1;
    EXPECT_EQ(f.table.convert_layer("DOORS", colour), 2);
    EXPECT_EQ(colour, -3);
    // WALLS is unknown now and is appended behind DOORS as number 3, not put back in its old place
    // 2.
    EXPECT_EQ(f.table.convert_layer("WALLS", colour), 3);
}

TEST(LayerTable, NoMemoryForANewNameIsSilentAndTheNameStaysNew) {
    Fixture f;
    f.read(layer_table(kExampleEntries));
    // Set after the table is read, so the count begins here and the next allocation is the record
    // for NEW.
    f.budget.fail_once_at(1);
    int16_t colour = 5;
    // The number handed out is the one the record would have had, 3 + 1 = 4, though the list still
    // holds three. The caller gets a usable number and the colour 1 of a new layer.
    EXPECT_EQ(f.table.convert_layer("NEW", colour), 4);
    EXPECT_EQ(colour, 1);
    EXPECT_EQ(f.table.layers().size(), 3u);
    colour = -5;
    EXPECT_EQ(f.table.convert_layer("NEW", colour), 4);  // new again, stored this time
    EXPECT_EQ(colour, -5);
    EXPECT_EQ(f.table.layers().size(), 4u);
    // NEW now holds number 4, so the next unknown name gets 5. Had the first, refused call used up
    // a number, this would be 6.
    EXPECT_EQ(f.table.convert_layer("OTHER", colour), 5);
    EXPECT_EQ(f.console.err_text().find("ERROR"), std::string::npos);
}

// Random table entries and look-ups, with some refused records, against a
// plain list searched from its start: the numbers, the colours handed over
// and the records kept agree after every call. The names are short and long
// ones (16 and 17 characters, where the look-up changes its way), names that
// differ in one character or a blank at their end, and an empty one; the
// look-ups mostly repeat the name before, as entities in a row do.
TEST(LayerTable, LookUpsAgreeWithASearchOfTheRecords) {
    std::vector<std::string> pool = {"", "0", " ", "A", "A ", "AB", "ABC", "ABCD", "ABCDEFG", "ABCDEFGH"};
    for (int n = 0; n < 150; ++n) pool.push_back("L" + std::to_string(n));
    for (int n = 0; n < 40; ++n) pool.push_back("SURVEY_LAYER_NUMBER_" + std::to_string(n));
    for (std::size_t length : {std::size_t{15}, std::size_t{16}, std::size_t{17}}) {
        for (char last : {'X', 'Y'}) pool.push_back(std::string(length - 1, 'Q') + last);
    }
    // The seed is fixed and the values are taken with % instead of a library distribution, so a
    // failing call can be met again by running the test once more.
    std::mt19937 rng(5454);
    for (int round = 0; round < 20; ++round) {
        Fixture f;
        Layers model;
        // The model's look-up: the first record with the name, counted from 1, or 0 when there is
        // none. A plain search from the start can't go wrong over repeated names, which is the
        // reason to compare against it.
        auto first_of = [&](const std::string& name) {
            for (std::size_t i = 0; i < model.size(); ++i)
                if (model[i].first == name) return static_cast<int>(i) + 1;
            return 0;
        };
        auto pick = [&] { return pool[rng() % pool.size()]; };
        const int entries = static_cast<int>(rng() % 40);
        int refused_entries = 0;
        for (int e = 0; e < entries; ++e) {
            const std::string name = pick();
            const auto colour = static_cast<int16_t>(static_cast<int>(rng() % 15) - 7);
            // A refusal is set up just for a name that can be stored. It then falls on this very
            // record, and refused_entries equals the number of messages counted at the end of the
            // round.
            const bool refuse = !name.empty() && rng() % 8 == 0;
            if (refuse) f.budget.fail_once_at(1);
            refused_entries += refuse ? 1 : 0;
            const bool stored = !name.empty() && !refuse;
            ASSERT_EQ(f.table.store_layer(colour, name), stored ? 1 : 0) << name;
            if (stored) model.emplace_back(name, colour);
        }
        std::string name = pick();
        for (int call = 0; call < 3000; ++call) {
            // Two calls in five pick a name anew, the others repeat the one before, so a look-up
            // that remembers its last answer is used often and also has to notice each change.
            if (rng() % 5 < 2) name = pick();
            const int16_t colours[] = {-3, 0, 1, 7};
            int16_t colour = colours[rng() % 4];
            const int16_t colour_in = colour;
            const int first = first_of(name);
            // Refused only when the name is absent from the model. A name that is found needs no
            // new record, and a refusal set for it would wait and strike some later call.
            const bool refuse = first == 0 && rng() % 6 == 0;
            if (refuse) f.budget.fail_once_at(1);
            const int16_t number = f.table.convert_layer(name, colour);
            SCOPED_TRACE("\"" + name + "\", call " + std::to_string(call));
            if (first != 0) {
                ASSERT_EQ(number, first);
                ASSERT_EQ(colour, colour_in > 0 ? model[static_cast<std::size_t>(first) - 1].second : colour_in);
            } else {
                // The number is one past the end whether or not the record was refused; after a
                // refusal the list does not grow, so the next new name gets the same number. An
                // empty name is appended here like any other new one, although store_layer refuses
                // it.
                ASSERT_EQ(number, static_cast<int>(model.size()) + 1);
                ASSERT_EQ(colour, colour_in > 0 ? 1 : colour_in);
                if (!refuse) model.emplace_back(name, 1);
            }
            // One call in 500 on average, about six in a round. The record added may repeat the
            // name just looked up, and a remembered answer must still give the first record.
            if (rng() % 500 == 0) {  // a table entry after entities: a repeated name keeps its first record
                const std::string entry = pick();
                if (!entry.empty()) {
                    ASSERT_EQ(f.table.store_layer(5, entry), 1);
                    model.emplace_back(entry, 5);
                }
            }
        }
        ASSERT_EQ(f.layers(), model);
        // Only a refused table entry is reported; a refused new name is silent.
        int reported = 0;
        // Counts the messages by searching on from one character past the last hit. The assignment
        // inside the condition moves the position, and npos ends the loop.
        for (std::size_t at = 0; (at = f.console.err_text().find("ERROR", at)) != std::string::npos; ++at) ++reported;
        EXPECT_EQ(reported, refused_entries);
    }
}

// The layer and colour fields of the lines of a whole conversion.
std::vector<std::string> line_attributes(const RunResult& r, int part) {
    // A row starts with two point numbers that take 11 and 10 characters, so the rest from
    // position 21 on is the colour, the layer and a last field. Row 0 is the header and is
    // skipped.
    std::vector<std::string> out;
    std::vector<std::string> lines = section(r.files.at("IN.TX3"), part, "LINES");
    for (std::size_t i = 1; i < lines.size(); ++i) out.push_back(lines[i].substr(21));
    return out;
}

// The attributes keep the order given and stand before the coordinates, since the order of groups
// 8 and 62 is one of the things tested. The line runs from (x, 0) to (x, 1), so a different x
// gives each line points of its own.
Groups line_with(int x, const Groups& attributes) {
    Groups g = {{0, "LINE"}};
    g.insert(g.end(), attributes.begin(), attributes.end());
    g.insert(g.end(), {{10, std::to_string(x)}, {11, std::to_string(x)}, {21, "1"}});
    return g;
}

TEST(LayerTableConversion, LayerNumbersAndColoursReachTheLines) {
    Groups layers = kExampleEntries;
    // The repeated DOORS takes number 4, which moves the first new names on: TEXT becomes 5 and
    // walls 6.
    layers.insert(layers.end(), {{0, "LAYER"}, {2, "DOORS"}, {62, "4"}});  // a second DOORS: number 4, never found
    const std::vector<std::pair<Groups, std::string>> lines = {
        {{{8, "DOORS"}}, "   3   3 0"},
        {{{62, "5"}, {8, "DOORS"}}, "   5   3 0"},
        {{{8, "DOORS"}, {62, "5"}}, "   5   3 0"},
        {{{8, "0"}}, "   7   1 0"},
        {{{8, "TEXT"}}, "   1   5 0"},
        {{{8, "walls"}}, "   1   6 0"},
        {{{62, "0"}, {8, "DOORS"}}, "   0   3 0"},
        {{{62, "-2"}, {8, "DOORS"}}, "   3   3 0"},  // a positive colour is the layer's to replace
        {{}, "   1   1 0"},
        {{{8, "WALLS"}}, "   1   2 0"},
    };
    Groups entities;
    std::vector<std::string> expected;
    int x = 0;
    // A group 62 of 5 holds whether it stands before or after group 8, and so does 0, but -2 gives
    // way to the colour of DOORS. That colour is -3 in the table and appears as 3 in the row. A
    // line without attributes gets colour 1 and layer 1.
    for (const auto& [attributes, fields] : lines) {
        Groups g = line_with(++x, attributes);
        entities.insert(entities.end(), g.begin(), g.end());
        expected.push_back(fields);
    }
    // The block pass numbers with the same list, grown by the entity pass.
    Groups block = {{0, "BLOCK"}, {2, "B"}};
    for (const Groups& g : {line_with(1, {{8, "TEXT"}}), line_with(2, {{8, "NEWB"}}), line_with(3, {{8, "DOORS"}})})
        block.insert(block.end(), g.begin(), g.end());
    block.push_back({0, "ENDBLK"});

    RunResult r = convert(drawing(layers, block, entities));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(line_attributes(r, 0), expected);
    // TEXT is already 5 from the entities and NEWB gets 7, the first number after walls. The
    // blocks are therefore numbered after the entities, although they come first in the drawing.
    EXPECT_EQ(line_attributes(r, 1), (std::vector<std::string>{"   1   5 0", "   1   7 0", "   3   3 0"}));
    // The last "s" stands for the second DOORS entry, which repeats the name shown before it.
    EXPECT_EQ(status_after(r.err, "Processing layer tables"), "0,WALLS,DOORSs");
}

TEST(LayerTableConversion, WithoutATableNamesAreNumberedInTheOrderMet) {
    RunResult r = convert(entities_only({{0, "LINE"},
                                         {8, "B"},
                                         {62, "3"},
                                         {10, "1"},
                                         {0, "LINE"},
                                         {8, "A"},
                                         {10, "2"},
                                         {0, "LINE"},
                                         {8, "B"},
                                         {10, "3"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    // B is met first and becomes 1, A becomes 2. The third line shows that B's record has colour
    // 1: the 3 that the first line gave for itself was not stored with the layer.
    EXPECT_EQ(line_attributes(r, 0), (std::vector<std::string>{"   3   1 0", "   1   2 0", "   1   1 0"}));
    EXPECT_EQ(status_after(r.err, "Processing layer tables"), "");
}

TEST(LayerTableConversion, RefusedAllocations) {
    // Allocation 2 is the table's WALLS: it is missing, DOORS moves up and
    // WALLS is numbered as a name first met in an entity.
    RunOptions table_layer;
    // Allocations are counted over the whole conversion, and the layer table is the first to need
    // them: 1 is "0", 2 is WALLS and 3 is DOORS.
    table_layer.fail_alloc_at = 2;
    const Groups entities = {{0, "LINE"}, {8, "DOORS"}, {10, "1"}, {0, "LINE"}, {8, "WALLS"}, {10, "2"}};
    RunResult r = convert(drawing(kExampleEntries, {}, entities), table_layer);
    ASSERT_EQ(r.status, 0) << r.err;
    // DOORS is found at 2 with its own colour, written as 3. WALLS has lost its table entry and
    // comes back as number 3 with the colour 1 of a new name, which here happens to equal the
    // colour it had.
    EXPECT_EQ(line_attributes(r, 0), (std::vector<std::string>{"   3   2 0", "   1   3 0"}));
    EXPECT_NE(r.err.find("\nProcessing layer tables\n0,WALLS\nERROR: insuficient memory\nDOORS\n"), std::string::npos)
        << r.err;

    // Allocation 4 is the first name met in an entity: silent, and the name is new again next time.
    RunOptions entity_layer;
    // The three table layers take allocations 1 to 3, so the fourth is the record for TEXT, made
    // when the first LINE is read.
    entity_layer.fail_alloc_at = 4;
    const Groups twice = {{0, "LINE"}, {8, "TEXT"}, {62, "6"},   {10, "1"}, {0, "LINE"},  {8, "TEXT"},
                          {10, "2"},   {0, "LINE"}, {8, "NEXT"}, {10, "3"}, {0, "POINT"}, {8, "TEXT"}};
    r = convert(drawing(kExampleEntries, {}, twice), entity_layer);
    ASSERT_EQ(r.status, 0) << r.err;
    // Both TEXT lines have layer 4, though the record was stored at the second one. NEXT gets 5,
    // which shows that the refused attempt left no gap, and the first line keeps its own colour 6.
    EXPECT_EQ(line_attributes(r, 0), (std::vector<std::string>{"   6   4 0", "   1   4 0", "   1   5 0"}));
    EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tarnex::test
