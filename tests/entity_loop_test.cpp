// The entity loop, whose converters of the most common entities read into
// the loop's own record, against a plain loop that calls every converter on a
// record of its own and reads the code-0 group it hands back: the same part
// text, the same error stream and the reader left in the same state, on
// drawings that end in every way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/alloc_budget.h"
#include "driver/console.h"
#include "driver/file_system.h"
#include "driver/settings.h"
#include "driver/status_line.h"
#include "dxf/block_directory.h"
#include "dxf/group_reader.h"
#include "dxf/layer_table.h"
#include "entities/conversion.h"
#include "entities/converter_table.h"
#include "model/entity_loop.h"
#include "model/part_model.h"
#include "model/tx3_writer.h"
#include "tests/test_support.h"

namespace tarnex {
namespace {

// The entity loop as it reads every converter's code-0 group again.
void plain_part(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    cx.model.colour = PartModel::def_colour;
    cx.model.layer = PartModel::def_layer;
    cx.status.message("Part");
    dxf_group g;
    while (cx.reader.read_group(g) != 0) {
        if (g.code != 0) continue;
        const std::string_view name = g.text_view();
        if (Converter convert = converter_for(name, cx.settings)) {
            convert(cx, x_offset, y_offset, z_offset);
        } else if (name == "ENDBLK" || name == "ENDSEC") {
            break;
        } else {
            if (name != "SEQEND") cx.status.skipping(name);
            cx.reader.pass_before(0);
        }
    }
    write_part(cx.model, cx.blocks.block_count(), cx.settings, cx.status, cx.output.append_buffer());
}

struct Outcome {
    std::string part;
    std::string err;
    // What the reader gives after the part: the group pushed back, then the next ones.
    std::vector<std::string> after;
};

Outcome run(const std::string& dxf, bool plain, bool extended) {
    MemoryConsole console;
    AllocBudget budget;
    StatusLine status(console, budget);
    GroupReader reader(dxf);
    LayerTable layers(status, budget);
    BlockDirectory blocks(status, budget);
    RunSettings settings;
    settings.extended = extended;
    PartModel model(status, budget, settings);
    MemoryFileSystem fs;
    Tx3Output output(fs, "IN.DXF");
    EXPECT_TRUE(output.open("IN.TX3"));
    AngleMemo angles;
    Conversion cx{status, reader, layers, blocks, model, settings, output, angles};
    reader.position_file("ENTITIES");
    if (plain)
        plain_part(cx, 1.0, -2.0, 0.5);
    else
        dxf_part(cx, 1.0, -2.0, 0.5);
    Outcome o;
    o.part = std::string(output.append_buffer().view());
    reader.push_back();
    dxf_group g;
    for (int i = 0; i < 3; ++i) {
        const int16_t got = reader.read_group(g);
        o.after.push_back(std::to_string(got) + " " + std::to_string(g.code) + " " + std::string(g.text_view()) + " " +
                          std::to_string(g.int_value()) + " " + std::to_string(g.real_value()));
    }
    o.err = console.err_text();
    return o;
}

using test::Groups;

// Entities of each type the loop's record serves, with a text that holds no
// number where a number is due (the record must not keep the entity before's).
const Groups kEntities = {
    {0, "LINE"},   {8, "A"},     {62, "3"},       {10, "1.5"},   {20, "2"},     {30, "3"},  {11, "4"},     {21, "5"},
    {31, "6e1"},   {0, "LINE"},  {10, "abc"},     {20, "x"},     {30, "7"},     {11, "-"},  {21, "9"},     {31, "1"},
    {0, "3DFACE"}, {8, "B"},     {10, "1"},       {20, "1"},     {30, "1"},     {11, "2"},  {21, "2"},     {31, "2"},
    {12, "3"},     {22, "3"},    {32, "3"},       {0, "3DFACE"}, {10, "name"},  {11, "5"},  {12, "6"},     {13, "6"},
    {0, "CIRCLE"}, {10, "1"},    {20, "2"},       {30, "3"},     {40, "2.5"},   {0, "ARC"}, {10, "1"},     {40, "1"},
    {50, "30"},    {51, "120"},  {0, "CIRCLE"},   {40, "0"},     {0, "POINT"},  {62, "-4"}, {10, "7"},     {20, "8"},
    {30, "9"},     {0, "POINT"}, {10, "none"},    {0, "3DLINE"}, {10, "2"},     {21, "3"},  {0, "TEXT"},   {1, "T"},
    {0, "LINE"},   {10, "3"},    {0, "POLYLINE"}, {66, "1"},     {0, "VERTEX"}, {10, "1"},  {0, "VERTEX"}, {10, "2"},
    {0, "SEQEND"}, {0, "LINE"},  {11, "4"},
};

std::vector<std::string> endings() {
    std::vector<std::string> all;
    const std::string body = test::entities_only(kEntities);
    all.push_back(body);  // ENDSEC, then EOF
    // Cut after every line of the last entities, so that each converter
    // meets the end of the input within its entity, at its code line or
    // at its value line, and without a line feed.
    const std::size_t from = body.find("3DFACE");
    for (std::size_t at = body.find('\n', from); at != std::string::npos; at = body.find('\n', at + 1)) {
        all.push_back(body.substr(0, at + 1));
        all.push_back(body.substr(0, at));
    }
    // A code line that is not a number within an entity.
    std::string bad = body;
    bad.replace(bad.find("ARC\n") + 4, 3, "x1\n");
    all.push_back(bad);
    return all;
}

TEST(EntityLoop, ConvertersOnTheLoopsRecordGiveWhatTheirOwnRecordsGive) {
    for (bool extended : {false, true}) {
        for (const std::string& dxf : endings()) {
            const Outcome plain = run(dxf, true, extended);
            const Outcome loop = run(dxf, false, extended);
            EXPECT_EQ(loop.part, plain.part) << dxf;
            EXPECT_EQ(loop.err, plain.err) << dxf;
            EXPECT_EQ(loop.after, plain.after) << dxf;
        }
    }
    // The whole drawing converts every entity: its part holds them.
    const Outcome whole = run(endings().front(), false, true);
    EXPECT_NE(whole.part.find("**** LINES      6"), std::string::npos) << whole.part;
    EXPECT_NE(whole.err.find("zero radius"), std::string::npos) << whole.err;
}

}  // namespace
}  // namespace tarnex
