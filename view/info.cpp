/*
 * Counts what the parts of a run hold and, on request, what its source drawing holds, and writes
 * both as a text table or as JSON. count_run takes each non-empty part by itself, without
 * expanding its sub-parts, and folds the counts into file totals and a run total. count_drawing
 * makes a separate report from the groups of the DXF file. The two formatters need the same
 * FileSet that count_run was given, because rows and totals refer to files by index. A null
 * drawing pointer leaves the drawing's section out.
 */
#include "view/info.h"

#include <cstdio>
#include <utility>

#include "driver/settings.h"
#include "dxf/group_reader.h"
#include "entities/converter_table.h"
#include "view/text_out.h"

namespace tarnex::view {

// Numbers are summed, but layers and colours are merged as sets: a layer used in two parts appears
// once in their total.
void Counts::add(const Counts& o) {
    points += o.points;
    lines += o.lines;
    circles += o.circles;
    arcs += o.arcs;
    faces += o.faces;
    curves += o.curves;
    to_parts += o.to_parts;
    to_symbols += o.to_symbols;
    to_missing += o.to_missing;
    layers.insert(o.layers.begin(), o.layers.end());
    colours.insert(o.colours.begin(), o.colours.end());
}

namespace {

// Counts only what the part holds itself; a sub-part adds one reference and neither its contents
// nor a layer or colour. resolve() may add a file to `files` while `part` is in use, which is fine
// because the deque keeps the files already there in place.
Counts count_part(FileSet& files, const tx3::Part& part) {
    Counts c;
    auto attributes = [&c](int colour, int layer) {
        c.colours.insert(colour);
        c.layers.insert(layer);
    };
    c.points = static_cast<long>(part.points.size());
    for (const tx3::Point& p : part.points) attributes(p.colour, p.layer);
    c.lines = static_cast<long>(part.lines.size());
    for (const tx3::Line& l : part.lines) attributes(l.colour, l.layer);
    for (const tx3::Circle& k : part.circles) {
        // The conditional yields one of the two counters itself, not a copy, so the increment
        // reaches the right field.
        ++(k.is_arc() ? c.arcs : c.circles);
        attributes(k.colour, k.layer);
    }
    c.faces = static_cast<long>(part.faces.size());
    for (const tx3::Face& f : part.faces) attributes(f.colour, f.layer);
    c.curves = static_cast<long>(part.curves.size());
    for (const tx3::Curve& k : part.curves) attributes(k.colour, k.layer);
    for (const tx3::SubPart& s : part.subparts) {
        switch (files.resolve(part, s).kind) {
            case Target::part: ++c.to_parts; break;
            case Target::symbol: ++c.to_symbols; break;
            case Target::missing: ++c.to_missing; break;
        }
    }
    return c;
}

// A whole of zero gives "-" instead of a division by zero; 4 of 6 gives "66.7 %".
std::string percent(long part, long whole) {
    if (whole == 0) return "-";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f %%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return buffer;
}

// The JSON counterpart of percent(): a fraction, so 5 of 6 gives 0.8333. For a whole of zero it
// gives null, as JSON has no way to write NaN.
std::string share(long part, long whole) {
    if (whole == 0) return "null";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", static_cast<double>(part) / static_cast<double>(whole));
    return buffer;
}

// The order must match the headings in format_table from "points" to "colours"; these 11 cells
// follow the three that name the row.
std::vector<std::string> count_cells(const Counts& c) {
    return {std::to_string(c.points),
            std::to_string(c.lines),
            std::to_string(c.circles),
            std::to_string(c.arcs),
            std::to_string(c.faces),
            std::to_string(c.curves),
            std::to_string(c.to_parts),
            std::to_string(c.to_symbols),
            std::to_string(c.to_missing),
            ranges(c.layers),
            ranges(c.colours)};
}

std::string json_numbers(const std::set<int>& numbers) {
    std::string out = "[";
    for (int n : numbers) {
        // A length above 1 means that a number already follows the opening bracket.
        if (out.size() > 1) out += ", ";
        out += std::to_string(n);
    }
    return out + "]";
}

// Returns bare members without the enclosing braces, so that callers can put keys of their own
// before them in the same object.
std::string json_counts(const Counts& c) {
    return "\"points\": " + std::to_string(c.points) + ", \"lines\": " + std::to_string(c.lines) +
           ", \"circles\": " + std::to_string(c.circles) + ", \"arcs\": " + std::to_string(c.arcs) +
           ", \"faces\": " + std::to_string(c.faces) + ", \"curves\": " + std::to_string(c.curves) +
           ", \"references\": {\"parts\": " + std::to_string(c.to_parts) +
           ", \"symbols\": " + std::to_string(c.to_symbols) + ", \"missing\": " + std::to_string(c.to_missing) +
           "}, \"layers\": " + json_numbers(c.layers) + ", \"colours\": " + json_numbers(c.colours);
}

std::string json_total(const FileTotal& t) {
    return "{\"parts\": " + std::to_string(t.parts) + ", \"empty_parts\": " + std::to_string(t.empty_parts) + ", " +
           json_counts(t.counts) + "}";
}

}  // namespace

// Joins consecutive numbers: {1, 2, 3, 7} becomes "1-3,7". An empty set gives "-", so the table
// cell is not blank.
std::string ranges(const std::set<int>& numbers) {
    if (numbers.empty()) return "-";
    std::string out;
    auto it = numbers.begin();
    while (it != numbers.end()) {
        int first = *it;
        int last = first;
        // Leaves `it` on the first number after the run, where the outer loop goes on. `last + 1`
        // cannot overflow: the set is sorted, so after the greatest int the end test stops the
        // loop first.
        for (++it; it != numbers.end() && *it == last + 1; ++it) last = *it;
        if (!out.empty()) out += ',';
        out += std::to_string(first);
        if (last != first) out += "-" + std::to_string(last);
    }
    return out;
}

RunReport count_run(FileSet& files) {
    RunReport run;
    // Taken before the loop because counting a part may make resolve() add files found beside the
    // first one. Files added that way serve as targets and get no rows or totals here.
    const std::size_t given = files.files().size();
    for (std::size_t f = 0; f < given; ++f) {
        const Tx3File& file = files.files()[f];
        FileTotal total;
        for (std::size_t p = 0; p < file.parts.size(); ++p) {
            const tx3::Part& part = file.parts[p];
            ++total.parts;
            // An empty part counts in both part totals but gets no row. Positions still include
            // it: if part 1 is empty, the first row shows position 2.
            if (part.empty) {
                ++total.empty_parts;
                continue;
            }
            PartRow row{f, static_cast<int>(p + 1), tx3::trimmed_name(part), count_part(files, part)};
            // Has to come before the row is moved into the report, as the file total below has to
            // be added to the run before its own move.
            total.counts.add(row.counts);
            run.rows.push_back(std::move(row));
        }
        run.total.parts += total.parts;
        run.total.empty_parts += total.empty_parts;
        run.total.counts.add(total.counts);
        // One total is added per file, in order, so the index in `run.files` is also the index in
        // the FileSet; the formatters rely on this.
        run.files.push_back(std::move(total));
    }
    return run;
}

// Returns the message for an unreadable file and leaves `out` untouched then. Otherwise it adds to
// what `out` holds, so the caller has to pass a fresh report, or the counts double.
std::optional<std::string> count_drawing(FileSystem& fs, const std::string& name,
                                         const std::vector<std::string>& modifiers, DrawingReport& out) {
    std::optional<InputData> input = fs.read_file(name);
    if (!input) return name + ": cannot be read";
    out.file = name;
    out.modifiers = modifiers;
    RunSettings settings;
    // Picks out the modifiers that decide which types are converted. The values of -s and -t are
    // stepped over, so a value that looks like a modifier is not taken for one. A -s at the very
    // end has no value and is ignored; of several, the last one counts.
    for (std::size_t i = 0; i < modifiers.size(); ++i) {
        if (modifiers[i] == "--extended") settings.extended = true;
        if (modifiers[i] == "-s" && i + 1 < modifiers.size()) settings.symbol_file = base_name(modifiers[++i]);
        if (modifiers[i] == "-t") ++i;
    }
    // The vertices and the end of a polyline are read by its converter.
    auto converted = [&settings](std::string_view type) {
        // Changes only the local copy used for the lookup: VERTEX and SEQEND keep rows of their
        // own in the report.
        if (type == "VERTEX" || type == "SEQEND") type = "POLYLINE";
        return converter_for(type, settings) != nullptr;
    };

    GroupReader reader(std::move(*input));
    for (const char* section : {"ENTITIES", "BLOCKS"}) {
        const bool in_blocks = std::string_view(section) == "BLOCKS";
        // A section that cannot be found is skipped and adds nothing; it is not an error.
        if (reader.position_file(section) != 0) continue;
        dxf_group g;
        // The entity that coordinates are credited to. It is null until the first entity of the
        // section and after BLOCK or ENDBLK, so the base point of a block is not counted.
        TypeCount* current = nullptr;
        while (reader.read_group(g) != 0) {
            if (g.code == 0) {
                std::string_view type = g.text_view();
                // Without this stop the loop would read on into the next section and count its
                // groups here.
                if (type == "ENDSEC") break;
                if (type == "BLOCK" || type == "ENDBLK") {
                    current = nullptr;
                    continue;
                }
                auto [it, added] = out.types.try_emplace(std::string(type));
                current = &it->second;
                // The lookup is done once per type, when it first appears; the settings do not
                // change during the count.
                if (added) current->converted = converted(type);
                ++(in_blocks ? current->blocks : current->entities);
            } else if (current && g.code >= 10 && g.code <= 37) {
                // Every group counts by itself, so a LINE with groups 10, 20, 11 and 21 adds four.
                // Other codes, such as a layer or a text, add nothing.
                ++current->coordinates;
            }
        }
    }
    // Summed only after both sections are read, since a type may occur in each. The entity totals
    // cover ENTITIES and BLOCKS together.
    for (const auto& [type, count] : out.types) {
        out.entities += count.entities + count.blocks;
        out.coordinates += count.coordinates;
        if (count.converted) {
            out.entities_converted += count.entities + count.blocks;
            out.coordinates_converted += count.coordinates;
        }
    }
    return std::nullopt;
}

std::string format_table(const FileSet& files, const RunReport& run, const DrawingReport* drawing) {
    // The alignment string has one letter per heading, 14 in all, so a new column needs a change
    // here and in count_cells.
    Table parts({"file", "part", "name", "points", "lines", "circles", "arcs", "faces", "curves", "sub-parts",
                 "symbols", "missing", "layers", "colours"},
                "lrlrrrrrrrrrll");
    for (std::size_t f = 0; f < run.files.size(); ++f) {
        const std::string& name = files.files()[f].name;
        for (const PartRow& row : run.rows) {
            if (row.file != f) continue;
            std::vector<std::string> cells = {name, std::to_string(row.position), row.name};
            for (std::string& c : count_cells(row.counts)) cells.push_back(std::move(c));
            parts.add(std::move(cells));
        }
        // Every file gets a total row, even one whose parts are all empty and which has no other
        // row.
        std::vector<std::string> cells = {name, "", "total"};
        for (std::string& c : count_cells(run.files[f].counts)) cells.push_back(std::move(c));
        parts.add(std::move(cells));
    }
    std::vector<std::string> cells = {"run", "", "total"};
    for (std::string& c : count_cells(run.total.counts)) cells.push_back(std::move(c));
    parts.add(std::move(cells));
    std::string out = parts.text();
    out += std::to_string(run.total.parts) + " parts in " + std::to_string(run.files.size()) +
           (run.files.size() == 1 ? " file, " : " files, ") + std::to_string(run.total.empty_parts) +
           " of them empty\n";
    if (!drawing) return out;

    std::string modifiers;
    // Each modifier brings its own leading space, so "with" needs none: the heading reads "with -s
    // FONT".
    for (const std::string& m : drawing->modifiers) modifiers += " " + m;
    out += "\ndrawing " + drawing->file + ", converted " +
           (modifiers.empty() ? std::string("without modifiers") : "with" + modifiers) + "\n";
    Table types({"type", "ENTITIES", "BLOCKS", "coordinates", "converted"}, "lrrrl");
    // The report keeps only the sum of both sections, so the two column totals are worked out
    // here.
    long entities = 0, blocks = 0;
    for (const auto& [type, count] : drawing->types) {
        types.add({type, std::to_string(count.entities), std::to_string(count.blocks),
                   std::to_string(count.coordinates), count.converted ? "yes" : "no"});
        entities += count.entities;
        blocks += count.blocks;
    }
    // The last cell is blank because yes or no has no total; it keeps the row at five cells.
    types.add({"total", std::to_string(entities), std::to_string(blocks), std::to_string(drawing->coordinates), ""});
    out += types.text();
    out += "converted: " + std::to_string(drawing->entities_converted) + " of " + std::to_string(drawing->entities) +
           " entities (" + percent(drawing->entities_converted, drawing->entities) + "), " +
           std::to_string(drawing->coordinates_converted) + " of " + std::to_string(drawing->coordinates) +
           " coordinates (" + percent(drawing->coordinates_converted, drawing->coordinates) + ")\n";
    return out;
}

// Separators are written before an element, not after it, so no list ends in a comma.
std::string format_json(const FileSet& files, const RunReport& run, const DrawingReport* drawing) {
    std::string out = "{\n  \"files\": [";
    for (std::size_t f = 0; f < run.files.size(); ++f) {
        out += f == 0 ? "\n" : ",\n";
        out += "    {\"file\": " + json_string(files.files()[f].name) + ",\n     \"parts\": [";
        bool first = true;
        for (const PartRow& row : run.rows) {
            if (row.file != f) continue;
            out += first ? "\n" : ",\n";
            first = false;
            out += "       {\"position\": " + std::to_string(row.position) + ", \"name\": " + json_string(row.name) +
                   ", " + json_counts(row.counts) + "}";
        }
        // With no rows the bracket closes on the same line and gives "[]"; otherwise it goes on a
        // line of its own.
        out += first ? "],\n" : "\n     ],\n";
        out += "     \"total\": " + json_total(run.files[f]) + "}";
    }
    out += run.files.empty() ? "],\n" : "\n  ],\n";
    out += "  \"total\": " + json_total(run.total);
    if (drawing) {
        // The total above ends without a comma, so the optional section brings the one that joins
        // it to the object.
        out += ",\n  \"drawing\": {\n    \"file\": " + json_string(drawing->file) + ",\n    \"modifiers\": [";
        for (std::size_t i = 0; i < drawing->modifiers.size(); ++i) {
            out += (i ? ", " : "") + json_string(drawing->modifiers[i]);
        }
        out += "],\n    \"types\": [";
        bool first = true;
        for (const auto& [type, count] : drawing->types) {
            out += first ? "\n" : ",\n";
            first = false;
            out += "      {\"type\": " + json_string(type) + ", \"entities\": " + std::to_string(count.entities) +
                   ", \"blocks\": " + std::to_string(count.blocks) +
                   ", \"coordinates\": " + std::to_string(count.coordinates) +
                   ", \"converted\": " + (count.converted ? "true" : "false") + "}";
        }
        out += first ? "],\n" : "\n    ],\n";
        out += "    \"entities\": {\"total\": " + std::to_string(drawing->entities) +
               ", \"converted\": " + std::to_string(drawing->entities_converted) +
               ", \"share\": " + share(drawing->entities_converted, drawing->entities) + "},\n";
        out += "    \"coordinates\": {\"total\": " + std::to_string(drawing->coordinates) +
               ", \"converted\": " + std::to_string(drawing->coordinates_converted) +
               ", \"share\": " + share(drawing->coordinates_converted, drawing->coordinates) + "}\n  }";
    }
    return out + "\n}\n";
}

}  // namespace tarnex::view
