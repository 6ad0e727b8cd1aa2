#include "driver/run.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "driver/fatal_error.h"
#include "driver/numerals.h"
#include "driver/settings.h"
#include "driver/status_line.h"
#include "dxf/block_directory.h"
#include "dxf/group_reader.h"
#include "dxf/layer_table.h"
#include "dxf/number_scan.h"
#include "entities/conversion.h"
#include "model/block_parts.h"
#include "model/entity_loop.h"
#include "model/part_model.h"
#include "model/tx3_writer.h"

namespace tarnex {

namespace {

constexpr std::size_t kMaxName = 99;  // names live in buffers of 100 characters

#ifndef TARNEX_VERSION
#error "TARNEX_VERSION is set by the build from the project's version"
#endif

constexpr const char* kUsage =
    "Usage: tarnex [modifier[s]] {input file} [output file]\n"
    "where [modifier[s]] can be:\n"
    "\t-t\t(tolerance) followed by a real number size\n"
    "\t-s\t(text symbol) followed by the .DT3 file for text symbols\n"
    "\t{input file}\tis the input file name\n"
    "\t[output file]\tis the output file name (if left off, defaults\n"
    "\t\tto the input file name with a different extension).\n";

// "--help" adds one line for each modifier beyond the usage text.
constexpr const char* kFurtherModifiers =
    "\t--extended\t(more entity types) converts LWPOLYLINE, SPLINE, ELLIPSE, MTEXT and more\n"
    "\t--help\t\t(alone) writes this text to the standard output\n"
    "\t--version\t(alone) writes the version of tarnex\n";

// The length of a name's folder part: up to and including its last "/".
std::size_t folder_length(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The input name: ".DXF" appended when the file name after the folder holds no ".".
std::string input_name_of(const std::string& arg) {
    if (arg.find('.', folder_length(arg)) != std::string::npos) return arg;
    return arg + ".DXF";
}

// The output base name: the folder as given, then the file name upper-cased
// and cut at its first ".".
std::string output_base_name(const std::string& name) {
    const std::size_t folder = folder_length(name);
    return name.substr(0, folder) + base_name(name.substr(folder));
}

// True when the file name after the folder has something before its first ".".
bool has_base_name(const std::string& name) {
    const std::size_t folder = folder_length(name);
    return folder < name.size() && name[folder] != '.';
}

// False for input that cannot be an ASCII drawing: NUL bytes near the start
// (before any Ctrl-Z), or a first line that is not a group code. The binary
// form of DXF begins with a sentinel line of text, which is no group code.
bool looks_like_ascii_dxf(std::string_view raw) {
    // Only the start of the input is looked at: the first 4 KiB for NUL
    // bytes, and the lines up to the first one that is not blank.
    const std::size_t head = std::min<std::size_t>(raw.size(), 4096);
    const void* ctrl_z = std::memchr(raw.data(), '\x1a', head);
    const std::size_t checked = ctrl_z ? static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - raw.data()) : head;
    if (std::memchr(raw.data(), '\0', checked) != nullptr) return false;
    auto blank = [](const std::string& line) {
        return std::all_of(line.begin(), line.end(), [](char c) { return is_space(c); });
    };
    std::string line;
    for (char c : raw) {
        if (c == '\x1a') break;
        if (c == '\n') {
            if (!blank(line)) break;
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    return blank(line) || scan_long(line).has_value();
}

class Run {
public:
    Run(FileSystem& fs, Console& console, AllocBudget& budget)
        : fs_(fs), console_(console), budget_(budget), status_(console, budget) {}

    int execute(const std::vector<std::string>& args);

private:
    int fail(const std::string& message) {
        console_.err(message);
        return 1;
    }
    std::optional<InputData> read_input(std::string& input_name, bool dxf_appended);
    int convert(const std::string& input_name, const std::string& output_name, InputData raw);

    FileSystem& fs_;
    Console& console_;
    AllocBudget& budget_;
    StatusLine status_;
    RunSettings settings_;
};

int Run::execute(const std::vector<std::string>& args) {
    // Only as the single argument; anywhere else they are ignored modifiers or names.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "--version")) {
        console_.out(args[0] == "--help" ? std::string(kUsage) + kFurtherModifiers : "tarnex " TARNEX_VERSION "\n");
        // The text is all these modes give: one that is not written is a failure.
        std::string reason;
        if (console_.out_delivered(reason)) return 0;
        console_.err("Error writing standard output: " + reason + "\n");
        return 1;
    }

    console_.err("DXF to VELM converter version 1.01 14 Jan 1991\n");
    console_.err("tarnex: ASCII DXF drawings to TX3 part files\n");

    std::size_t i = 0;
    while (i + 1 < args.size() && !args[i].empty() && args[i][0] == '-') {
        if (args[i] == "-t") {
            const std::string& value = args[++i];
            if (auto number = scan_double(value)) {
                settings_.tolerance = *number;
            } else {
                bool blank = true;
                for (char c : value) blank = blank && is_space(c);
                if (!blank) {
                    console_.err("Error in tolerance " + value + "\n");
                    settings_.tolerance = 0.0;
                }
            }
        } else if (args[i] == "-s") {
            const std::string& value = args[++i];
            if (value.size() > kMaxName)
                return fail("Symbol file name too long (at most 99 characters): " + value + "\n");
            settings_.symbol_file = base_name(value);
        } else if (args[i] == "--extended") {
            settings_.extended = true;
        }
        ++i;
    }

    if (i >= args.size()) {
        console_.err("Need a file name\n");
        prusage(console_);
        return 1;
    }

    std::string input_name = input_name_of(args[i]);
    const bool dxf_appended = input_name.size() != args[i].size();
    if (input_name.size() > kMaxName)
        return fail("Input file name too long (at most 99 characters): " + input_name + "\n");

    ++i;
    const std::string& output_arg = i < args.size() ? args[i] : input_name;
    if (output_arg.size() > kMaxName)
        return fail("Output file name too long (at most 99 characters): " + output_arg + "\n");
    if (!has_base_name(output_arg))
        return fail("Output file name without a base name (nothing before the first \".\" of its file name): " +
                    output_arg + "\n");
    settings_.file_out_name = output_base_name(output_arg);
    const std::string output_name = settings_.file_out_name + ".TX3";
    if (output_name.size() > kMaxName)
        return fail("Output file name too long (at most 99 characters): " + output_name + "\n");

    try {
        console_.flush();  // the banner stands while a large input is read
        std::optional<InputData> raw = read_input(input_name, dxf_appended);
        if (!raw) return fail("Error opening " + input_name + " for input\n");
        if (!looks_like_ascii_dxf(raw->bytes())) return fail(input_name + " is not an ASCII DXF file\n");
        if (fs_.same_file(input_name, output_name))
            return fail("Error opening " + output_name + " for output: it is the input file\n");
        return convert(input_name, output_name, std::move(*raw));
    } catch (const FatalError& e) {
        if (status_.status_length() > 0) console_.err("\n");
        console_.err(e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        console_.err("\nERROR: insuficient memory\n");
        return 1;
    }
}

// The input's content. A name that was given ".DXF" and cannot be opened is
// tried with ".dxf", and `input_name` then names the file opened.
std::optional<InputData> Run::read_input(std::string& input_name, bool dxf_appended) {
    std::optional<InputData> raw = fs_.read_file(input_name);
    if (raw || !dxf_appended) return raw;
    std::string lower = input_name.substr(0, input_name.size() - 4) + ".dxf";
    raw = fs_.read_file(lower);
    if (raw) input_name = std::move(lower);
    return raw;
}

int Run::convert(const std::string& input_name, const std::string& output_name, InputData raw) {
    Tx3Output output(fs_, input_name);
    if (!output.open(output_name)) {
        const std::string why = output.open_failure();
        return fail("Error opening " + output_name + " for output" + (why.empty() ? "" : ": " + why) + "\n");
    }

    console_.err("Reading " + input_name + ", writing " + output_name + "\n");
    GroupReader reader(std::move(raw));
    LayerTable layers(status_, budget_);
    BlockDirectory blocks(status_, budget_);
    PartModel model(status_, budget_, settings_);
    AngleMemo angles;
    Conversion cx{status_, reader, layers, blocks, model, settings_, output, angles};
    // A file cut short by another process reads as zeros where it was cut:
    // the run stops after the pass that met it, and nothing is put in place.
    auto check_input = [&] {
        if (reader.input_changed())
            throw FatalError("Error reading " + input_name + ": the file changed while it was read\n");
    };

    status_.newline("Processing layer tables");
    reader.position_table("LAYER");
    layers.process_layers(reader);
    check_input();

    status_.newline("scanning blocks");
    reader.position_file("BLOCKS");
    blocks.remember_blocks(reader);
    check_input();

    status_.newline("Entities section");
    output.write("Part name=\"DATABASE\"\r\n");
    reader.position_file("ENTITIES");
    dxf_part(cx, 0.0, 0.0, 0.0);
    output.part_count = 1;
    check_input();

    status_.newline("Creating blocks");
    reader.position_file("BLOCKS");
    dxf_blocks(cx);
    check_input();

    for (int16_t k = output.part_count; k < kPartsPerFile; ++k) output.write(kEmptyPart);
    output.close();
    // The status line so far goes out before the files are put in place, so
    // that a reader of it that is gone ends the run here (SIGPIPE), the old
    // files kept, and not once they are replaced.
    console_.flush();
    output.put_in_place();
    status_.report_skipped();

    const std::string& base = settings_.file_out_name;
    std::string instructions = "Use FILE READ MULTI on:\n\t" + base + ".TX3 and create " + base + ".DT3\n";
    for (int k = 1; k <= output.file_count; ++k) {
        const std::string n = std::to_string(k);
        instructions += "\t" + base + n + ".TX3 and create " + base + n + ".DT3\n";
    }
    console_.err(instructions);
    return 0;
}

}  // namespace

void prusage(Console& console) { console.err(kUsage); }

int run(const std::vector<std::string>& args, FileSystem& fs, Console& console, AllocBudget& budget) {
    Run r(fs, console, budget);
    return r.execute(args);
}

int run(const std::vector<std::string>& args, FileSystem& fs, Console& console) {
    AllocBudget budget;
    return run(args, fs, console, budget);
}

}  // namespace tarnex
