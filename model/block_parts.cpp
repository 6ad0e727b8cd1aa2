// The block pass: one part per block of the BLOCKS section, its coordinates
// taken relative to the block's base point, 96 parts to a file.
#include "model/block_parts.h"

#include <string>
#include <string_view>

#include "driver/fatal_error.h"
#include "model/entity_loop.h"

namespace tarnex {

namespace {

// The part's first line: the name up to a NUL byte, cut or padded with
// blanks to 8 characters, as "%-8.8s" writes it.
std::string part_header(const std::string& name) {
    std::string_view shown(name.c_str());
    shown = shown.substr(0, 8);
    std::string header = "Part name=\"";
    header.append(shown);
    header.append(8 - shown.size(), ' ');
    header.append("\"\r\n");
    return header;
}

}  // namespace

void dxf_blocks(Conversion& cx) {
    dxf_group g;
    int32_t blocks_seen = 0;
    while (cx.reader.read_group(g) != 0) {
        if (g.is(0, "BLOCK")) {
            // Blocks past the last part number have no part; their entities are passed over.
            if (++blocks_seen > BlockDirectory::kMaxBlocks) continue;
            create_block(cx);
        } else if (g.is(0, "ENDSEC")) {
            return;
        }
    }
}

int16_t create_block(Conversion& cx) {
    double bx = 0.0, by = 0.0, bz = 0.0;
    bool named = false;
    bool ended_by_group = false;
    std::string name;
    dxf_group g;
    for (;;) {
        if (cx.reader.read_group(g) == 0) {
            if (!named) return 0;
            break;
        }
        if (g.code == 10)
            bx = g.real_value();
        else if (g.code == 20)
            by = g.real_value();
        else if (g.code == 30)
            bz = g.real_value();
        else if (g.code == 2 && !named) {
            name.assign(g.text_view());
            named = true;
            cx.status.message("Block");
            cx.status.message(name);
        } else if (g.code == 0) {
            if (named) {
                ended_by_group = true;
                break;
            }
            if (g.text_view() == "ENDSEC") return 1;
        }
    }

    Tx3Output& out = cx.output;
    if (out.part_count >= kPartsPerFile) {
        out.file_count = static_cast<int16_t>(out.file_count + 1);
        const std::string file_name = cx.settings.file_out_name + std::to_string(out.file_count) + ".TX3";
        out.close();
        cx.status.message("\nWriting blocks to ");
        cx.status.message(file_name);
        cx.status.message("\n");
        if (!out.open(file_name)) {
            cx.status.console().out("Unable to open " + file_name + "\n");
            // Going on would give every later block a part number its references no longer match.
            throw FatalError("Stopped: continuation file " + file_name + " cannot be written\n");
        }
        out.part_count = 0;
    }

    out.write(part_header(name));
    if (ended_by_group) cx.reader.push_back();
    dxf_part(cx, -bx, -by, -bz);
    out.part_count = static_cast<int16_t>(out.part_count + 1);
    cx.reader.push_back();
    return 1;
}

}  // namespace tarnex
