// The command lines of tx3info and tx3view.
#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <set>

#include "view/draw.h"
#include "view/info.h"
#include "view/text_out.h"
#include "view/view.h"

namespace tarnex::view {

namespace {

constexpr int kUsage = 2;  // exit status for a command line that names nothing to read

const char* const kInfoUsage =
    "Usage: tx3info FILE.TX3 [MORE.TX3 ...] [--json] [--dxf DRAWING.dxf [-- TARNEX-MODIFIERS ...]]\n"
    "Counts what the TX3 files of a run hold, per part, file and run; with --dxf also the drawing's\n"
    "entities by type and which of them tarnex converts with the modifiers given after --.\n";

const char* const kViewUsage =
    "Usage: tx3view FILE.TX3 [MORE.TX3 ...] [-o OUT.svg | --html OUT.html] [--part NAME]\n"
    "               [--view top|front|side|iso] [--width PX]\n"
    "Draws one part (DATABASE unless --part names another) with its sub-parts as SVG, to standard\n"
    "output unless -o names a file; --html writes a page with the four views and the tx3info table.\n";

// Puts the text in an output set of one file. create() gives null on failure; finish() runs before
// commit(), and a failure in either prints one line and returns false, which tx3view turns into
// status 1.
bool write_output(FileSystem& fs, Console& console, const std::string& name, const std::string& text) {
    std::unique_ptr<OutputSet> set = fs.output_set();
    OutputFile* out = set->create(name);
    if (!out) {
        console.err(name + ": cannot be created\n");
        return false;
    }
    out->write(text);
    // Preset to the requested name because finish() reports only a reason, while commit() is also
    // handed the name to report.
    std::string failed = name;
    std::string reason;
    if (out->finish(reason) && set->commit(failed, reason)) return true;
    console.err(failed + ": " + reason + "\n");
    return false;
}

// Builds the line on elements not drawn, or an empty string when both counts are zero. With
// left_out 3, merged 0 and prefix "top view: " it reads "tx3view: top view: 3 elements smaller
// than half a pixel left out, 0 merged with others on the same pixels".
std::string drawing_notes(const Drawing& d, const std::string& prefix) {
    std::string out;
    if (d.left_out > 0 || d.merged > 0) {
        out += "tx3view: " + prefix + std::to_string(d.left_out) + " elements smaller than half a pixel left out, " +
               std::to_string(d.merged) + " merged with others on the same pixels\n";
    }
    return out;
}

}  // namespace

// Reads the arguments, loads and counts the files, then prints one report. Returns 2 for a bad
// command line, 1 when loading or the drawing count reported a fault, else 0.
int tx3info(const std::vector<std::string>& args, FileSystem& fs, Console& console) {
    std::vector<std::string> names;
    std::vector<std::string> modifiers;
    std::optional<std::string> dxf;
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            // Everything after -- goes to count_drawing as it stands, so modifiers starting with a
            // dash are not rejected as unknown options.
            modifiers.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (a == "--json") {
            json = true;
        } else if (a == "--dxf" && i + 1 < args.size()) {
            // The next argument is taken whatever it looks like. A --dxf in last place has no
            // value and falls through to the unknown option branch.
            dxf = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            console.err("tx3info: unknown option " + a + "\n" + kInfoUsage);
            return kUsage;
        } else {
            names.push_back(a);
        }
    }
    if (names.empty()) {
        console.err(kInfoUsage);
        return kUsage;
    }

    FileSet files(fs, false);
    // A fault here does not stop the run: the counts are still printed, and the message and status
    // 1 follow.
    std::optional<std::string> fault = files.load(names);
    RunReport run = count_run(files);
    DrawingReport drawing;
    std::optional<std::string> drawing_fault;
    if (dxf) drawing_fault = count_drawing(fs, *dxf, modifiers, drawing);
    // Null leaves the drawing out of the report, both without --dxf and when its count failed, so
    // a partly filled DrawingReport is not shown.
    const DrawingReport* shown = dxf && !drawing_fault ? &drawing : nullptr;
    console.out(json ? format_json(files, run, shown) : format_table(files, run, shown));
    if (fault) console.err(*fault + "\n");
    if (drawing_fault) console.err(*drawing_fault + "\n");
    return fault || drawing_fault ? 1 : 0;
}

// Parses the options, loads the files, finds the part, builds the whole text in memory and only
// then writes it. Status 2 means a bad command line, 1 a failure later on.
int tx3view(const std::vector<std::string>& args, FileSystem& fs, Console& console) {
    std::vector<std::string> names;
    std::optional<std::string> svg_name, html_name;
    std::string part_name = "DATABASE";
    DrawOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "-o" && has_value) {
            svg_name = args[++i];
        } else if (a == "--html" && has_value) {
            html_name = args[++i];
        } else if (a == "--part" && has_value) {
            part_name = args[++i];
        } else if (a == "--view" && has_value) {
            if (!view_from_name(args[++i], options.view)) {
                // The index has already moved on, so args[i] is the rejected value and not --view.
                console.err("tx3view: --view takes top, front, side or iso, not " + args[i] + "\n");
                return kUsage;
            }
        } else if (a == "--width" && has_value) {
            const std::string& v = args[++i];
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), options.width);
            // The end check refuses trailing characters: "800px" parses as 800 but stops at the p.
            if (ec != std::errc() || end != v.data() + v.size() || options.width < 64 || options.width > 100000) {
                console.err("tx3view: --width takes a number of pixels from 64 to 100000, not " + v + "\n");
                return kUsage;
            }
        } else if (!a.empty() && a[0] == '-') {
            console.err("tx3view: unknown option " + a + "\n" + kViewUsage);
            return kUsage;
        } else {
            names.push_back(a);
        }
    }
    // -o and --html exclude each other; the choice of out_name below relies on this.
    if (names.empty() || (svg_name && html_name)) {
        console.err(kViewUsage);
        return kUsage;
    }

    FileSet files(fs, true);
    if (std::optional<std::string> fault = files.load(names)) {
        console.err(*fault + "\n");
        return 1;
    }
    // File index and part index of the first match in command line order; later parts of the same
    // name are ignored. Empty parts are passed over, and the comparison is exact, including case.
    std::optional<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t f = 0; f < files.files().size() && !found; ++f) {
        const std::vector<tx3::Part>& parts = files.files()[f].parts;
        for (std::size_t p = 0; p < parts.size() && !found; ++p) {
            if (!parts[p].empty && tx3::trimmed_name(parts[p]) == part_name) found = {{f, p}};
        }
    }
    if (!found) {
        console.err("tx3view: no part named \"" + part_name + "\" in the files given\n");
        return 1;
    }

    std::string text;
    std::string notes;
    if (!html_name) {
        Drawing d = draw(files, found->first, found->second, options);
        // Only the svg string is moved out; the notes and counts read on the next line stay
        // intact.
        text = std::move(d.svg);
        notes = d.notes + drawing_notes(d, "");
    } else {
        // The page has two columns, so each view gets half the width: --width 800 gives four views
        // of 400 pixels.
        const int view_width = options.width / 2;
        std::string page;
        std::set<std::string> seen;
        for (ViewKind v : {ViewKind::top, ViewKind::front, ViewKind::side, ViewKind::iso}) {
            DrawOptions o{v, view_width, false};
            Drawing d = draw(files, found->first, found->second, o);
            page += "<figure><div class=\"box\">" + d.svg + "</div><figcaption>" + view_name(v) +
                    "</figcaption></figure>\n";
            // Notes that repeat word for word across the views are printed once. The counts differ
            // by view, so they carry the view's name and skip this check.
            if (seen.insert(d.notes).second) notes += d.notes;
            notes += drawing_notes(d, std::string(view_name(v)) + " view: ");
        }
        const std::string w = std::to_string(view_width);
        RunReport run = count_run(files);
        // The part name and the table are plain text and must be escaped, while page is already
        // markup and goes in unchanged.
        text = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + xml_text(part_name) +
               "</title>\n<style>\n"
               "body{margin:0;background:#fff;color:#000;font-family:sans-serif}\n"
               ".views{display:grid;grid-template-columns:repeat(2," +
               w + "px)}\nfigure{margin:0;width:" + w + "px}\n.box{height:" + w +
               "px;overflow:hidden}\nsvg{display:block}\n"
               "figcaption{height:24px;line-height:24px;text-align:center;font-size:14px}\n"
               "pre{margin:16px;font-size:12px}\n</style></head><body>\n<div class=\"views\">\n" +
               page + "</div>\n<pre>" + xml_text(format_table(files, run, nullptr)) + "</pre>\n</body></html>\n";
    }
    // Asked after all drawing and counting but before any output, so an error recorded by then
    // leaves neither a file nor partial text on standard output.
    if (files.error()) {
        console.err(*files.error() + "\n");
        return 1;
    }
    // Notes go to standard error, which keeps an SVG sent to standard output well formed.
    console.err(notes);
    const std::optional<std::string>& out_name = html_name ? html_name : svg_name;
    if (!out_name) {
        console.out(text);
        return 0;
    }
    return write_output(fs, console, *out_name, text) ? 0 : 1;
}

}  // namespace tarnex::view
