// The converter look-up by entity name, against a walk of the rows in order;
// and the word-wise comparison and hash of short names it and the layer
// table use, against plain string comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "driver/name_index.h"
#include "driver/settings.h"
#include "entities/converter_table.h"

namespace tarnex {
namespace {

Converter walk_rows(std::string_view name, const RunSettings& settings) {
    for (const ConverterRow& row : converter_table())
        if (row.name == name && applies(row.condition, settings)) return row.convert;
    return nullptr;
}

std::vector<RunSettings> every_setting() {
    std::vector<RunSettings> all;
    for (bool extended : {false, true}) {
        for (const char* symbols : {"", "SYMBOLS"}) {
            RunSettings s;
            s.extended = extended;
            s.symbol_file = symbols;
            all.push_back(s);
        }
    }
    return all;
}

TEST(ConverterTable, EveryNameFindsWhatAWalkOfTheRowsFinds) {
    std::vector<std::string> names = {"",       "ENDBLK", "ENDSEC", "SEQEND", "VERTEX", "EOF",
                                      "LINE ",  " LINE",  "line",   "LIN",    "LINEE",  std::string(40, 'L'),
                                      "3DFACE", "3DLINE", "3DFAC",  "3DLINEX"};
    // Each row's name, and each with one character changed, dropped or added.
    for (const ConverterRow& row : converter_table()) {
        const std::string name(row.name);
        names.push_back(name);
        for (std::size_t i = 0; i < name.size(); ++i) {
            std::string changed = name;
            changed[i] = static_cast<char>(changed[i] + 1);
            names.push_back(changed);
            names.push_back(name.substr(0, i) + name.substr(i + 1));
        }
        names.push_back(name + "S");
        names.push_back("S" + name);
        names.push_back(name + std::string(20, 'X'));
    }
    // Random names of the rows' characters, of 0 to 20 of them.
    std::mt19937 rng(54);
    const std::string alphabet = "LINE3DFACRTOYMSXPW";
    for (int k = 0; k < 20000; ++k) {
        std::string name(rng() % 21, ' ');
        for (char& c : name) c = alphabet[rng() % alphabet.size()];
        names.push_back(name);
    }
    std::size_t found = 0;
    for (const RunSettings& settings : every_setting()) {
        for (const std::string& name : names) {
            const Converter expected = walk_rows(name, settings);
            EXPECT_EQ(converter_for(name, settings), expected) << "\"" << name << "\"";
            found += expected != nullptr;
        }
    }
    EXPECT_GT(found, converter_table().size());  // the rows' names are found, under the settings that allow them
}

// Random names of 0 to 24 characters, pairs equal or differing in one place.
TEST(NameWords, ShortNamesCompareAsStringsDo) {
    std::mt19937 rng(2027);
    for (int k = 0; k < 200000; ++k) {
        std::string a(rng() % 25, ' ');
        for (char& c : a) c = static_cast<char>("AB_0\x01\xff"[rng() % 6]);
        std::string b = a;
        switch (rng() % 4) {
            case 0: break;
            case 1:
                if (!b.empty()) b[rng() % b.size()] ^= static_cast<char>(1 + rng() % 255);
                break;
            case 2: b.push_back('A'); break;
            default:
                if (!b.empty()) b.pop_back();
        }
        ASSERT_EQ(same_name(a, b), a == b) << testing::PrintToString(a) << " " << testing::PrintToString(b);
        if (a == b) {
            ASSERT_EQ(name_hash(a), name_hash(b));
        }
        if (a.size() <= kShortName && b.size() == a.size()) {
            ASSERT_EQ(name_words(a) == name_words(b), a == b);
        }
    }
}

// Names that differ in their middle alone (layer names numbered in a
// series) spread over the slots of a small table.
TEST(NameWords, NumberedNamesSpreadOverTheSlots) {
    std::vector<int> slots(1024, 0);
    for (int n = 0; n < 512; ++n) ++slots[name_hash("EXTRA_" + std::to_string(n) + "_X") % slots.size()];
    int most = 0;
    for (int count : slots) most = std::max(most, count);
    EXPECT_LE(most, 6);
}

}  // namespace
}  // namespace tarnex
