// Micro-benchmarks of the hot paths: reading groups, merging points, the
// number formatting of the TX3 writer, the writing of a whole part and the
// number conversion of groups.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "driver/alloc_budget.h"
#include "driver/console.h"
#include "driver/settings.h"
#include "driver/status_line.h"
#include "dxf/group_reader.h"
#include "dxf/number_scan.h"
#include "model/number_format.h"
#include "model/part_model.h"
#include "model/tx3_writer.h"

namespace {

// LINE entities of 6-decimal coordinates; with `crlf` every line ends in CR LF.
std::string sample_groups(std::size_t entities, bool crlf = false) {
    std::string text = "  0\nSECTION\n  2\nENTITIES\n";
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coord(-1000.0, 1000.0);
    char line[64];
    for (std::size_t i = 0; i < entities; ++i) {
        text += "  0\nLINE\n  8\nWALLS\n 62\n     3\n";
        for (int code : {10, 20, 30, 11, 21, 31}) {
            std::snprintf(line, sizeof line, "%3d\n%.6f\n", code, coord(rng));
            text += line;
        }
    }
    text += "  0\nENDSEC\n  0\nEOF\n";
    if (!crlf) return text;
    std::string with_cr;
    with_cr.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') with_cr += '\r';
        with_cr += c;
    }
    return with_cr;
}

// Arg 1: CR LF line ends, which the line scanner drops as it reads.
void BM_ReadGroups(benchmark::State& state) {
    const std::string text = sample_groups(20000, state.range(0) == 1);
    for (auto _ : state) {
        tarnex::GroupReader reader(text);
        tarnex::dxf_group g;
        double sum = 0.0;
        while (reader.read_group(g) != 0) sum += g.real_value();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(static_cast<std::size_t>(state.iterations()) * text.size()));
}
BENCHMARK(BM_ReadGroups)->Arg(0)->Arg(1);

// The reader alone: codes and texts, no number asked for. Arg 1: CR LF.
void BM_ReadGroupsOnly(benchmark::State& state) {
    const std::string text = sample_groups(20000, state.range(0) == 1);
    for (auto _ : state) {
        tarnex::GroupReader reader(text);
        tarnex::dxf_group g;
        std::size_t sum = 0;
        while (reader.read_group(g) != 0) sum += static_cast<std::size_t>(g.code) + g.text_view().size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(static_cast<std::size_t>(state.iterations()) * text.size()));
}
BENCHMARK(BM_ReadGroupsOnly)->Arg(0)->Arg(1);

// The reader as the converters use it: each entity's groups up to the
// code-0 group of the next one, which is handed back for the entity loop to
// read again. Arg 1: CR LF.
void BM_ReadGroupsWithPushBack(benchmark::State& state) {
    const std::string text = sample_groups(20000, state.range(0) == 1);
    for (auto _ : state) {
        tarnex::GroupReader reader(text);
        tarnex::dxf_group g;
        std::size_t sum = 0;
        while (reader.read_group(g) != 0) {
            sum += g.text_view().size();
            if (g.code != 0) continue;
            int16_t got = 0;
            while ((got = reader.read_group(g)) != 0 && g.code != 0) sum += static_cast<std::size_t>(g.code);
            if (got != 0) reader.push_back();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(static_cast<std::size_t>(state.iterations()) * text.size()));
}
BENCHMARK(BM_ReadGroupsWithPushBack)->Arg(0)->Arg(1);

// The block-name skim over a BLOCKS section of blocks of LINE entities, as
// the run makes it. First arg 1: CR LF line ends; second arg 1: the plain
// skim, as on a processor without the wide one's instructions.
void BM_SkimBlocks(benchmark::State& state) {
    const std::string lines = sample_groups(300, state.range(0) == 1);
    const std::string_view eol = state.range(0) == 1 ? "\r\n" : "\n";
    const std::string_view entities = std::string_view(lines).substr(lines.find("LINE") - 3 - eol.size());
    const std::string_view body = entities.substr(0, entities.find("ENDSEC") - 3 - eol.size());
    std::string text;
    for (const char* l : {"  0", "SECTION", "  2", "BLOCKS"}) text.append(l).append(eol);
    for (int b = 0; b < 60; ++b) {
        for (std::string l : {std::string("  0"), std::string("BLOCK"), std::string("  8"), std::string("0"),
                              std::string("  2"), "B" + std::to_string(b)})
            text.append(l).append(eol);
        text.append(body);
        text.append("  0").append(eol).append("ENDBLK").append(eol);
    }
    for (const char* l : {"  0", "ENDSEC", "  0", "EOF"}) text.append(l).append(eol);
    static constexpr std::string_view kBlockOrEnd[] = {"BLOCK", "ENDSEC"};
    tarnex::GroupReader reader(text);
    if (state.range(1) == 1) reader.use_plain_skim();
    for (auto _ : state) {
        reader.position_file("BLOCKS");
        std::string_view name;
        int blocks = 0;
        while (reader.skim_until(0, name, kBlockOrEnd) == 1 && name == "BLOCK" && reader.skim_until(2, name) == 1)
            ++blocks;
        if (blocks != 60) state.SkipWithError("not every block was found");
    }
    state.SetBytesProcessed(static_cast<int64_t>(static_cast<std::size_t>(state.iterations()) * text.size()));
}
BENCHMARK(BM_SkimBlocks)->ArgsProduct({{0, 1}, {0, 1}});

// Random coordinates for point merging, and the services a part model needs.
struct PointBench {
    PointBench(std::size_t points, double range, uint64_t seed, double tolerance)
        : xyz(3 * points), status(console, budget) {
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> coord(0.0, range);
        for (double& v : xyz) v = coord(rng);
        settings.tolerance = tolerance;
    }
    std::vector<double> xyz;
    tarnex::MemoryConsole console;
    tarnex::AllocBudget budget;
    tarnex::StatusLine status;
    tarnex::RunSettings settings;
};

void BM_AddPoint(benchmark::State& state) {
    PointBench b(30000, 1000.0, 11, state.range(0) == 0 ? 0.0 : state.range(0) < 0 ? -1.0 : 0.01);
    const std::vector<double>& xyz = b.xyz;
    for (auto _ : state) {
        tarnex::PartModel model(b.status, b.budget, b.settings);
        for (std::size_t i = 0; i < 30000; ++i) {
            // Every point twice: a new point, then a merge (or a second point without merging).
            benchmark::DoNotOptimize(model.add_point(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]));
            benchmark::DoNotOptimize(model.add_point(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]));
            if (model.point_count >= 30000) model.reset();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 60000));
}
BENCHMARK(BM_AddPoint)->Arg(-1)->Arg(0)->Arg(1);

// Many small parts, as in a drawing of many blocks: 300 points each, every
// point twice, tolerance 0 (Arg 0) or 0.01 (Arg 1); what the index costs
// when it starts afresh for every part.
void BM_AddPointSmallParts(benchmark::State& state) {
    PointBench b(300, 100.0, 13, state.range(0) == 0 ? 0.0 : 0.01);
    const std::vector<double>& xyz = b.xyz;
    tarnex::PartModel model(b.status, b.budget, b.settings);
    for (auto _ : state) {
        for (std::size_t i = 0; i < 300; ++i) {
            benchmark::DoNotOptimize(model.add_point(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]));
            benchmark::DoNotOptimize(model.add_point(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]));
        }
        model.reset();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 600));
}
BENCHMARK(BM_AddPointSmallParts)->Arg(0)->Arg(1);

// Parts of one size after another (Arg 0 points each; every point twice),
// at tolerance 0 (Arg 1 = 0) or 0.01 (Arg 1 = 1): what the emptying of the
// index at the end of every part costs against the part's own points. Arg 0
// = 0: a sequence of sizes that shrink and grow the table in turn.
void BM_AddPointPartSizes(benchmark::State& state) {
    static constexpr std::array<std::size_t, 9> kMixed{30000, 50, 500, 100, 3000, 200, 1000, 450, 50};
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    PointBench b(30000, 1000.0, 17, state.range(1) == 0 ? 0.0 : 0.01);
    const std::vector<double>& xyz = b.xyz;
    tarnex::PartModel model(b.status, b.budget, b.settings);
    std::size_t start = 0, points = 0;
    const auto part = [&](std::size_t count) {
        if (start + count > 30000) start = 0;
        for (std::size_t i = start; i < start + count; ++i) {
            benchmark::DoNotOptimize(model.add_point(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]));
            benchmark::DoNotOptimize(model.add_point(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]));
        }
        start += count;
        points += count;
        model.reset();
    };
    for (auto _ : state) {
        if (size != 0)
            part(size);
        else
            for (std::size_t count : kMixed) part(count);
    }
    state.SetItemsProcessed(static_cast<int64_t>(points));
}
BENCHMARK(BM_AddPointPartSizes)->ArgsProduct({{50, 100, 200, 300, 500, 1000, 3000, 30000, 0}, {0, 1}});

// Arg 0: coordinates of up to 7 digits; Arg 1: of 15 or more digits.
void BM_FormatPointLine(benchmark::State& state) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> coord(-1e4, 1e4);
    std::vector<double> values(3000);
    for (double& v : values) {
        v = coord(rng);
        if (state.range(0) == 0) v = std::round(v * 1000.0) / 1000.0;
    }
    std::string out;
    for (auto _ : state) {
        out.clear();
        for (double v : values) tarnex::append_e20_6(out, v);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(static_cast<std::size_t>(state.iterations()) * values.size()));
}
BENCHMARK(BM_FormatPointLine)->Arg(0)->Arg(1);

// A whole part as the writer forms it: 20,000 points (Arg 0: coordinates of up
// to 7 digits; Arg 1: of 15 or more; Arg 2: 200 grid values, which repeat;
// Arg 3: grid values on records of 20 layers mixed at random, as a drawing's
// entities come, rather than a colour that changes with every record),
// 20,000 lines and 10,000 faces.
void BM_WritePart(benchmark::State& state) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> coord(-1e4, 1e4);
    std::uniform_int_distribution<int> index(1, 20000);
    tarnex::MemoryConsole console;
    tarnex::AllocBudget budget;
    tarnex::StatusLine status(console, budget);
    tarnex::RunSettings settings;
    settings.file_out_name = "OUT";
    tarnex::PartModel model(status, budget, settings);
    std::uniform_int_distribution<int> grid(-100, 99);
    auto value = [&] {
        if (state.range(0) >= 2) return grid(rng) * 2.5;
        const double v = coord(rng);
        return state.range(0) == 0 ? std::round(v * 1000.0) / 1000.0 : v;
    };
    std::uniform_int_distribution<int> layers(1, 20);
    for (int i = 0; i < 20000; ++i) {
        const auto at = static_cast<int16_t>(index(rng));
        auto colour = static_cast<int16_t>(i % 256);
        int16_t layer = 19;
        if (state.range(0) == 3) {
            layer = static_cast<int16_t>(layers(rng));
            colour = static_cast<int16_t>(layer % 7 + 1);
        }
        if (!model.points.append(tarnex::point_rec{value(), value(), value(), layer, colour}) ||
            !model.lines.append(tarnex::line_rec{at, static_cast<int16_t>(at + 1), layer, colour}) ||
            !model.planes.append(tarnex::plane_rec{at, static_cast<int16_t>(i % 2 == 0 ? at : 0), layer, colour}))
            state.SkipWithError("no room for the part");
    }
    model.point_count = model.line_count = 20000;
    model.plane_count = 10000;
    tarnex::TextBuffer out;
    std::size_t bytes = 0;
    for (auto _ : state) {
        out.clear();
        tarnex::write_part(model, 0, settings, status, out);
        bytes += out.size();
        benchmark::DoNotOptimize(out.view().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WritePart)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// A console that gathers the error stream in 64 KiB and drops it, as the
// process console hands it on: what forming the status line itself costs.
class DroppingConsole final : public tarnex::Console {
public:
    void err(std::string_view text) override {
        pending_.append(text);
        if (pending_.size() >= (1 << 16)) {
            benchmark::DoNotOptimize(pending_.data());
            pending_.clear();
        }
    }
    void out(std::string_view) override {}
    void flush() override {}
    bool out_delivered(std::string&) override { return true; }

private:
    std::string pending_;
};

// The status line of entities of alternating types, so that each one scrolls it.
void BM_StatusLine(benchmark::State& state) {
    DroppingConsole console;
    tarnex::AllocBudget budget;
    tarnex::StatusLine status(console, budget);
    const char* const texts[] = {"Line", "Plane", "Circle", "Polyline", "curve", "WALLS"};
    std::size_t i = 0;
    for (auto _ : state) status.message(texts[i++ % 7 % 6]);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_StatusLine);

// The status line of many entities as the terminal filter takes it, settled
// as often as a terminal is updated.
void BM_TerminalFilter(benchmark::State& state) {
    tarnex::MemoryConsole console;
    tarnex::AllocBudget budget;
    tarnex::StatusLine status(console, budget);
    const char* const texts[] = {"Line", "Plane", "Circle", "Polyline", "curve", "WALLS"};
    for (int i = 0; i < 100000; ++i) status.message(texts[i % 7 % 6]);
    const std::string& stream = console.err_text();
    std::string out;
    for (auto _ : state) {
        tarnex::TerminalFilter filter;
        out.clear();
        for (std::size_t at = 0; at < stream.size(); at += 4096) {
            filter.write(std::string_view(stream).substr(at, 4096), out);
            filter.settle(out);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_TerminalFilter);

// Number conversion from record text fields. Arg 0: coordinates such as
// "930.0"; arg 1: of 15 digits, such as "400540.284512605"; arg 2: integers
// such as "1" and "256"; arg 3: of 17 digits, such as "-123.45678901234567";
// arg 4: grid coordinates of 300 values that repeat, such as "75.5".
// Second arg 1: the same texts through scan_double /
// scan_long, the conversion of any text; 2: the reals through a reader's memo;
// 3: the reals through the conversion of texts too long for the memo.
void BM_ScanNumber(benchmark::State& state) {
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> coord(0.0, 2000.0);
    std::vector<std::array<char, tarnex::dxf_group::kTextCapacity>> fields(4096);
    for (auto& field : fields) {
        field.fill('\0');
        const double v = coord(rng);
        if (state.range(0) == 0) std::snprintf(field.data(), field.size(), "%.1f", std::round(v * 2.0) / 2.0);
        if (state.range(0) == 1) std::snprintf(field.data(), field.size(), "%.15g", 400000.0 + v);
        if (state.range(0) == 2) std::snprintf(field.data(), field.size(), "%d", static_cast<int>(v) % 300);
        if (state.range(0) == 3) std::snprintf(field.data(), field.size(), "%.17g", v - 1000.0);
        if (state.range(0) == 4)
            std::snprintf(field.data(), field.size(), "%.1f", std::floor(v / 1000.0 * 300.0) / 2.0);
    }
    std::vector<std::size_t> lengths;
    for (const auto& field : fields) lengths.push_back(std::strlen(field.data()));
    const auto memo = std::make_unique<tarnex::RealMemo>();
    for (auto _ : state) {
        double sum = 0.0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string_view text(fields[i].data(), lengths[i]);
            if (state.range(0) == 2) {
                int64_t v = 0;
                if (state.range(1) == 0)
                    tarnex::scan_long_in_field(text.data(), text.size(), v);
                else
                    tarnex::scan_long(text, v);
                sum += static_cast<double>(v);
            } else {
                double v = 0.0;
                if (state.range(1) == 0)
                    tarnex::scan_double_in_field(text.data(), text.size(), v);
                else if (state.range(1) == 1)
                    tarnex::scan_double(text, v);
                else if (state.range(1) == 2)
                    memo->convert(text.data(), text.size(), v);
                else
                    tarnex::scan_long_text_in_field(text.data(), text.size(), v);
                sum += v;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(static_cast<std::size_t>(state.iterations()) * fields.size()));
}
BENCHMARK(BM_ScanNumber)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Args({3, 2})
    ->Args({4, 2})
    ->Args({1, 3})
    ->Args({3, 3});

}  // namespace
