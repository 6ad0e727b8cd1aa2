// gen_survey: writes large, deterministic ASCII DXF drawings of another shape
// than gen_dxf, for timing tarnex on a second kind of input.
//
//   gen_survey [--size MB] [--seed S] OUTPUT.dxf
//
// The drawing is written as a survey program might write it: CR LF line ends,
// group codes left-aligned without padding, coordinates with up to 15
// significant digits, 150 layers named in the LAYER table and many more met
// only in entities, and entity types that are not converted (LWPOLYLINE,
// HATCH, MTEXT) between the converted ones. The BLOCKS section holds many
// small blocks of meshes (3DFACE), 3D polylines with long vertex runs and
// circles; the ENTITIES section holds a net of long 3D polylines, lines and
// inserts of the blocks, bounded so that it stays one part of fewer than
// 32,767 points. Output depends only on the options.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr double kMegabyte = 1024.0 * 1024.0;
constexpr int kTableLayers = 150;
constexpr int kMaxBlocks = 30000;
constexpr int kEntityPoints = 30000;  // points in the ENTITIES part, at most

class Writer {
public:
    explicit Writer(std::FILE* file) : file_(file) { buf_.reserve(kCap + 256); }
    ~Writer() { flush(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    std::uint64_t size() const { return flushed_ + buf_.size(); }
    bool ok() const { return ok_; }

    void text(int code, std::string_view value) {
        number(code);
        buf_.append(value);
        buf_.append("\r\n");
        if (buf_.size() >= kCap) flush();
    }
    void integer(int code, long value) {
        char tmp[24];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, value);
        text(code, std::string_view(tmp, static_cast<std::size_t>(r.ptr - tmp)));
    }
    // Up to 15 significant digits, as "%.15g" writes them (no exponent for the
    // ranges used here).
    void real(int code, double value) {
        char tmp[40];
        const int n = std::snprintf(tmp, sizeof tmp, "%.15g", value);
        text(code, std::string_view(tmp, static_cast<std::size_t>(n)));
    }
    void flush() {
        if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size()) ok_ = false;
        flushed_ += buf_.size();
        buf_.clear();
    }

private:
    static constexpr std::size_t kCap = 1 << 22;
    void number(int code) {
        char tmp[12];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, code);
        buf_.append(tmp, static_cast<std::size_t>(r.ptr - tmp));
        buf_.append("\r\n");
    }

    std::FILE* file_;
    std::string buf_;
    std::uint64_t flushed_ = 0;
    bool ok_ = true;
};

struct P {
    double x, y, z;
};

class Survey {
public:
    Survey(Writer& w, std::uint64_t seed) : w_(w), rng_(seed) {}

    double unit() { return static_cast<double>(rng_() >> 11) * 0x1p-53; }
    int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
    // A coordinate of survey precision: millimetres of a national grid, with
    // the noise of a computed value in the last digits.
    double coord(double base, double span) { return base + span * unit(); }
    P near(P c, double span) { return {coord(c.x, span), coord(c.y, span), coord(c.z, span * 0.1)}; }

    std::string layer() {
        const int k = below(400);
        return (k < kTableLayers ? "SURVEY_" : "EXTRA_") + std::to_string(k);
    }
    void head(std::string_view type, const std::string& layer) {
        w_.text(0, type);
        w_.text(8, layer);
        if (below(4) == 0) w_.integer(62, 1 + below(255));
    }
    void xyz(int code, P p) {
        w_.real(code, p.x);
        w_.real(code + 10, p.y);
        w_.real(code + 20, p.z);
    }

    void tables() {
        w_.text(0, "SECTION");
        w_.text(2, "TABLES");
        w_.text(0, "TABLE");
        w_.text(2, "LAYER");
        w_.integer(70, kTableLayers);
        for (int i = 0; i < kTableLayers; ++i) {
            w_.text(0, "LAYER");
            w_.text(2, "SURVEY_" + std::to_string(i));
            w_.integer(70, 0);
            w_.integer(62, 1 + i % 255);
            w_.text(6, "CONTINUOUS");
        }
        w_.text(0, "ENDTAB");
        w_.text(0, "ENDSEC");
    }

    // Entities of one block or of the drawing, around `c`; about `n` of them.
    void items(P c, int n, int& points_left, int blocks) {
        for (int i = 0; i < n && points_left > 64; ++i) {
            const std::string lay = layer();
            switch (below(10)) {
                case 0:
                case 1: {  // a mesh cell
                    head("3DFACE", lay);
                    const P a = near(c, 50.0);
                    xyz(10, a);
                    xyz(11, near(a, 2.0));
                    xyz(12, near(a, 2.0));
                    xyz(13, below(3) == 0 ? a : near(a, 2.0));
                    points_left -= 4;
                    break;
                }
                case 2:
                case 3: {  // a 3D polyline with a long vertex run
                    head("POLYLINE", lay);
                    w_.integer(66, 1);
                    xyz(10, P{0, 0, 0});
                    w_.integer(70, below(2) == 0 ? 8 : 9);
                    const int m = 10 + below(50);
                    P v = near(c, 50.0);
                    for (int k = 0; k < m; ++k) {
                        w_.text(0, "VERTEX");
                        w_.text(8, lay);
                        xyz(10, v);
                        w_.integer(70, 32);
                        v = near(v, 1.5);
                    }
                    w_.text(0, "SEQEND");
                    w_.text(8, lay);
                    points_left -= m;
                    break;
                }
                case 4: {
                    head("CIRCLE", lay);
                    xyz(10, near(c, 50.0));
                    w_.real(40, 0.1 + unit() * 3.0);
                    points_left -= 3;
                    break;
                }
                case 5: {
                    head("LINE", lay);
                    const P a = near(c, 50.0);
                    xyz(10, a);
                    xyz(11, near(a, 5.0));
                    points_left -= 2;
                    break;
                }
                case 6: {
                    if (blocks == 0) break;
                    head("INSERT", lay);
                    w_.text(2, "SV" + std::to_string(below(blocks)));
                    xyz(10, near(c, 50.0));
                    w_.real(50, 360.0 * unit());
                    points_left -= 1;
                    break;
                }
                case 7: {  // not converted: many groups to read past
                    head("LWPOLYLINE", lay);
                    const int m = 4 + below(20);
                    w_.integer(90, m);
                    w_.integer(70, 0);
                    for (int k = 0; k < m; ++k) {
                        const P p = near(c, 50.0);
                        w_.real(10, p.x);
                        w_.real(20, p.y);
                    }
                    break;
                }
                case 8: {
                    head("MTEXT", lay);
                    xyz(10, near(c, 50.0));
                    w_.real(40, 0.25);
                    w_.text(1, "Station " + std::to_string(below(100000)) + "  ");
                    break;
                }
                default: {
                    head("HATCH", lay);
                    xyz(10, P{0, 0, 0});
                    w_.text(2, "SOLID");
                    w_.integer(70, 1);
                    w_.integer(91, 1);
                    const int m = 3 + below(6);
                    w_.integer(93, m);
                    for (int k = 0; k < m; ++k) {
                        const P p = near(c, 50.0);
                        w_.real(10, p.x);
                        w_.real(20, p.y);
                    }
                    break;
                }
            }
        }
    }

private:
    Writer& w_;
    std::mt19937_64 rng_;
};

}  // namespace

int main(int argc, char** argv) {
    double size_mb = 20.0;
    unsigned long long seed = 0x5eed5eedULL;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            size_mb = std::strtod(argv[++i], nullptr);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 0);
        } else if (output == nullptr && !arg.empty() && arg[0] != '-') {
            output = argv[i];
        } else {
            std::fprintf(stderr, "usage: gen_survey [--size MB] [--seed S] OUTPUT.dxf\n");
            return 2;
        }
    }
    if (output == nullptr || !(size_mb > 0.0)) {
        std::fprintf(stderr, "usage: gen_survey [--size MB] [--seed S] OUTPUT.dxf\n");
        return 2;
    }
    std::FILE* f = std::fopen(output, "wb");
    if (f == nullptr) {
        std::perror(output);
        return 1;
    }
    const auto target = static_cast<std::uint64_t>(size_mb * kMegabyte);
    int blocks = 0;
    {
        Writer w(f);
        Survey s(w, seed);
        s.tables();
        w.text(0, "SECTION");
        w.text(2, "BLOCKS");
        // The ENTITIES part takes about 3 MB; the blocks fill the rest.
        while (w.size() + 3 * 1024 * 1024 < target && blocks < kMaxBlocks) {
            const P base{400000.0 + s.unit() * 1000.0, 5600000.0 + s.unit() * 1000.0, 100.0 * s.unit()};
            w.text(0, "BLOCK");
            w.text(8, "0");
            w.text(2, "SV" + std::to_string(blocks));
            w.integer(70, 0);
            s.xyz(10, base);
            int points = 4000;
            s.items(base, 20 + s.below(60), points, blocks);
            w.text(0, "ENDBLK");
            w.text(8, "0");
            ++blocks;
        }
        w.text(0, "ENDSEC");
        w.text(0, "SECTION");
        w.text(2, "ENTITIES");
        int points = kEntityPoints;
        const P centre{400500.0, 5600500.0, 50.0};
        while (points > 64 && w.size() + 16 < target) s.items(centre, 64, points, blocks);
        w.text(0, "ENDSEC");
        w.text(0, "EOF");
        w.flush();
        if (!w.ok()) {
            std::fprintf(stderr, "gen_survey: error writing %s\n", output);
            return 1;
        }
        std::fprintf(stderr, "%s: %llu bytes (%.2f MB), %d blocks\n", output, static_cast<unsigned long long>(w.size()),
                     static_cast<double>(w.size()) / kMegabyte, blocks);
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
