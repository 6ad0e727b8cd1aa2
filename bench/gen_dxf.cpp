// gen_dxf: writes large, deterministic ASCII DXF drawings for timing tarnex.
//
//   gen_dxf [--size MB] [--blocks N] [--entities-per-block K]
//           [--merge-worst [N]] [--seed S] OUTPUT.dxf
//
// Normal mode writes a HEADER, a TABLES section (LTYPE and a LAYER table of
// 20 layers), a BLOCKS section and an ENTITIES section.  Every block holds
// every converted entity type (LINE, POINT, 3DFACE, CIRCLE, ARC, 2D and
// spline-fit POLYLINE, INSERT of an earlier block, TEXT, DIMENSION); one
// anonymous dimension block "*Dn" precedes every eighth regular block.  The
// ENTITIES section is a terrain grid whose node points are shared by lines,
// faces, polylines, points and inserts, so that merging at tolerance 0 has
// work to do.  One part of the converter's output can number at most 32,767
// points and records of each kind, so the ENTITIES grid is bounded
// (at most 119 x 119 nodes) and the bulk of the size goes into blocks, each of
// which stays far below that limit as well.
//
// --merge-worst writes only an ENTITIES section: one part of N points that
// are all distinct and at least 0.1 apart (N/2 LINEs over a 1000-unit cube),
// the worst case for point merging.
//
// Output depends only on the options and the seed.  Random numbers come from
// std::mt19937_64 mapped by hand (the standard distributions differ between
// library implementations).

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr double kMegabyte = 1024.0 * 1024.0;
constexpr std::uint64_t kDefaultSeed = 0x7a52e0d1c3b4f596ULL;
constexpr int kDefaultEntitiesPerBlock = 300;
constexpr int kMaxEntitiesPerBlock = 2400;  // 12 points per entity at most
constexpr int kMaxBlocks = 32000;           // part numbers are 16-bit
constexpr int kMaxGrid = 119;               // ENTITIES grid nodes per side
constexpr int kDimGroup = 8;                // regular blocks per "*Dn" block
constexpr int kChain = 16;                  // longest chain of blocks inserting their predecessor
constexpr int kDefaultWorstPoints = 30000;
constexpr int kMaxWorstPoints = 2000000;

// ---------------------------------------------------------------------------
// Output: groups are formatted straight into a large buffer that is written
// out in chunks.  Without a file the writer only counts bytes, which sizes
// the ENTITIES section before it is written for real.

class Out {
public:
    explicit Out(std::FILE* file) : file_(file), buf_(new char[kCap]) {}
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

    std::uint64_t size() const { return flushed_ + len_; }
    bool ok() const { return ok_; }

    void flush() {
        if (file_ != nullptr && len_ > 0 && std::fwrite(buf_.get(), 1, len_, file_) != len_) ok_ = false;
        flushed_ += len_;
        len_ = 0;
    }

    // A group code, right-aligned in three columns.
    void code(int c) {
        room(16);
        char* p = buf_.get() + len_;
        char tmp[12];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, c);
        auto n = static_cast<std::size_t>(r.ptr - tmp);
        for (std::size_t i = n; i < 3; ++i) *p++ = ' ';
        std::memcpy(p, tmp, n);
        p += n;
        *p++ = '\n';
        len_ = static_cast<std::size_t>(p - buf_.get());
    }

    void text(int c, std::string_view s) {
        code(c);
        room(s.size() + 1);
        std::memcpy(buf_.get() + len_, s.data(), s.size());
        len_ += s.size();
        buf_[len_++] = '\n';
    }

    // An integer value, right-aligned in six columns.
    void integer(int c, long v) {
        code(c);
        room(32);
        char tmp[24];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        auto n = static_cast<std::size_t>(r.ptr - tmp);
        char* p = buf_.get() + len_;
        for (std::size_t i = n; i < 6; ++i) *p++ = ' ';
        std::memcpy(p, tmp, n);
        p += n;
        *p++ = '\n';
        len_ = static_cast<std::size_t>(p - buf_.get());
    }

    // A real value with `prec` decimals, trailing zeros dropped down to one
    // decimal ("12.5", "3.0").  Equal doubles always give equal text, and
    // nearly equal ones usually do too, which is what shared corners need.
    void real(int c, double v, int prec = 3) {
        code(c);
        room(80);
        if (!(std::fabs(v) >= 0.5 * kQuantum[static_cast<std::size_t>(prec)])) v = 0.0;  // no "-0.0"
        char* p = buf_.get() + len_;
        auto r = std::to_chars(p, p + 64, v, std::chars_format::fixed, prec);
        char* e = r.ptr;
        if (r.ec != std::errc{}) e = p + std::snprintf(p, 64, "%.*f", prec, v);
        if (prec > 0)
            while (e[-1] == '0' && e[-2] != '.') --e;
        *e++ = '\n';
        len_ = static_cast<std::size_t>(e - buf_.get());
    }

private:
    static constexpr std::size_t kCap = std::size_t{1} << 22;
    static constexpr std::array<double, 7> kQuantum{1, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6};

    void room(std::size_t n) {
        if (len_ + n > kCap) flush();
    }

    std::FILE* file_;
    std::unique_ptr<char[]> buf_;
    std::size_t len_ = 0;
    std::uint64_t flushed_ = 0;
    bool ok_ = true;
};

class Rng {
public:
    explicit Rng(std::uint64_t seed) : g_(seed) {}
    int below(int n) { return static_cast<int>(g_() % static_cast<std::uint64_t>(n)); }
    int range(int lo, int hi) { return lo + below(hi - lo + 1); }
    double unit() { return static_cast<double>(g_() >> 11) * 0x1p-53; }
    bool chance(double p) { return unit() < p; }
    template <class T, std::size_t N>
    const T& pick(const std::array<T, N>& a) {
        return a[static_cast<std::size_t>(below(static_cast<int>(N)))];
    }

private:
    std::mt19937_64 g_;
};

struct P {
    double x, y, z;
};

// ---------------------------------------------------------------------------
// Entity counts, for the closing summary.

enum Kind { kLine, kPoint, kFace, kCircle, kArc, kPoly2d, kSpline, kInsert, kText, kDimension, kSolid, kKinds };
constexpr std::array<const char*, kKinds> kKindNames{"LINE",        "POINT",           "3DFACE", "CIRCLE", "ARC",
                                                     "POLYLINE 2D", "POLYLINE spline", "INSERT", "TEXT",   "DIMENSION",
                                                     "SOLID"};

struct Counts {
    std::array<long, kKinds> n{};
    long total() const {
        long t = 0;
        for (long v : n) t += v;
        return t;
    }
};

// ---------------------------------------------------------------------------
// Entity writers.  Each writes one complete entity, starting with its
// code-0 group.  `colour` 0 means "no group 62" (the entity takes its
// layer's colour).

class Dxf {
public:
    Dxf(Out& out, Counts& counts) : o(out), c(counts) {}

    void line(std::string_view layer, P a, P b, int colour = 0) {
        head("LINE", layer, colour);
        xyz(10, a);
        xyz(11, b);
        ++c.n[kLine];
    }

    void point(std::string_view layer, P a) {
        head("POINT", layer, 0);
        xyz(10, a);
        ++c.n[kPoint];
    }

    void face(std::string_view layer, P a, P b, P q, P d, int colour = 0) {
        head("3DFACE", layer, colour);
        xyz(10, a);
        xyz(11, b);
        xyz(12, q);
        xyz(13, d);
        ++c.n[kFace];
    }

    void solid(std::string_view layer, P a, P b, P q, P d) {
        head("SOLID", layer, 0);
        xyz(10, a);
        xyz(11, b);
        xyz(12, q);
        xyz(13, d);
        ++c.n[kSolid];
    }

    // `normal` null: the default extrusion direction (0, 0, 1), not written.
    void circle(std::string_view layer, P centre, double r, const P* normal = nullptr, int colour = 0) {
        head("CIRCLE", layer, colour);
        xyz(10, centre);
        o.real(40, r);
        extrusion(normal);
        ++c.n[kCircle];
    }

    void arc(std::string_view layer, P centre, double r, double start, double end, const P* normal = nullptr) {
        head("ARC", layer, 0);
        xyz(10, centre);
        o.real(40, r);
        o.real(50, start);
        o.real(51, end);
        extrusion(normal);
        ++c.n[kArc];
    }

    void polyline(std::string_view layer, const std::vector<P>& v, bool closed) {
        poly_head(layer, closed ? 1 : 0, 0);
        for (const P& p : v) vertex(layer, p, 0);
        seqend(layer);
        ++c.n[kPoly2d];
    }

    // Spline-fit polyline: the frame control points (flag 16) followed by
    // fitted vertices (flag 8) on the uniform cubic B-spline they define.
    void spline(std::string_view layer, const std::vector<P>& ctrl, bool closed) {
        poly_head(layer, closed ? 5 : 4, 6);
        for (const P& p : ctrl) vertex(layer, p, 16);
        const std::size_t n = ctrl.size();
        const std::size_t segments = closed ? n : n - 3;
        for (std::size_t k = 0; k < segments; ++k) {
            const P& p0 = ctrl[k % n];
            const P& p1 = ctrl[(k + 1) % n];
            const P& p2 = ctrl[(k + 2) % n];
            const P& p3 = ctrl[(k + 3) % n];
            const bool last = k + 1 == segments && !closed;
            for (double t : {0.0, 0.5, 1.0}) {
                if (t == 1.0 && !last) break;
                const double u = 1.0 - t;
                const double b0 = u * u * u / 6.0;
                const double b1 = (3 * t * t * t - 6 * t * t + 4) / 6.0;
                const double b2 = (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6.0;
                const double b3 = t * t * t / 6.0;
                vertex(layer,
                       {b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x, b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y,
                        b0 * p0.z + b1 * p1.z + b2 * p2.z + b3 * p3.z},
                       8);
            }
        }
        seqend(layer);
        ++c.n[kSpline];
    }

    void insert(std::string_view layer, std::string_view name, P at, double sx, double sy, double sz, double rot) {
        o.text(0, "INSERT");
        o.text(8, layer);
        o.text(2, name);
        xyz(10, at);
        if (sx != 1.0) o.real(41, sx);
        if (sy != 1.0) o.real(42, sy);
        if (sz != 1.0) o.real(43, sz);
        if (rot != 0.0) o.real(50, rot);
        ++c.n[kInsert];
    }

    void text(std::string_view layer, P at, double height, std::string_view s, double rot = 0.0, double width = 1.0) {
        o.text(0, "TEXT");
        o.text(8, layer);
        xyz(10, at);
        o.real(40, height);
        o.text(1, s);
        if (rot != 0.0) o.real(50, rot);
        if (width != 1.0) o.real(41, width);
        ++c.n[kText];
    }

    // A linear dimension from a to b, its line through `line_at`; its
    // graphics live in the block `name`.
    void dimension(std::string_view layer, std::string_view name, P a, P b, P line_at) {
        o.text(0, "DIMENSION");
        o.text(8, layer);
        o.text(2, name);
        xyz(10, line_at);
        xyz(11, {(a.x + b.x) / 2, line_at.y + 2.5, line_at.z});
        o.integer(70, 0);
        xyz(13, a);
        xyz(14, b);
        ++c.n[kDimension];
    }

    void begin_section(std::string_view name) {
        o.text(0, "SECTION");
        o.text(2, name);
    }
    void end_section() { o.text(0, "ENDSEC"); }

    void begin_block(std::string_view name, int flags, P base) {
        o.text(0, "BLOCK");
        o.text(8, "0");
        o.text(2, name);
        o.integer(70, flags);
        xyz(10, base);
        o.text(3, name);
    }
    void end_block() {
        o.text(0, "ENDBLK");
        o.text(8, "0");
    }

    Out& o;
    int decimals = 3;  // of every coordinate written

private:
    void head(std::string_view type, std::string_view layer, int colour) {
        o.text(0, type);
        o.text(8, layer);
        if (colour != 0) o.integer(62, colour);
    }
    void xyz(int base, P p) {
        o.real(base, p.x, decimals);
        o.real(base + 10, p.y, decimals);
        o.real(base + 20, p.z, decimals);
    }
    void extrusion(const P* n) {
        if (n == nullptr) return;
        o.real(210, n->x, 6);
        o.real(220, n->y, 6);
        o.real(230, n->z, 6);
    }
    void poly_head(std::string_view layer, int flags, int curve_type) {
        o.text(0, "POLYLINE");
        o.text(8, layer);
        o.integer(66, 1);
        xyz(10, {0.0, 0.0, 0.0});
        o.integer(70, flags);
        if (curve_type != 0) o.integer(75, curve_type);
    }
    void vertex(std::string_view layer, P p, int flags) {
        o.text(0, "VERTEX");
        o.text(8, layer);
        xyz(10, p);
        if (flags != 0) o.integer(70, flags);
    }
    void seqend(std::string_view layer) {
        o.text(0, "SEQEND");
        o.text(8, layer);
    }

    Counts& c;
};

// ---------------------------------------------------------------------------
// Drawing content.

struct Layer {
    const char* name;
    int colour;  // negative: layer is off
};

constexpr std::array<Layer, 20> kLayers{{
    {"0", 7},           {"WALLS", 1},      {"DOORS", 3},   {"WINDOWS", 5},  {"FURNITURE", 6},
    {"STRUCTURE", 8},   {"COLUMNS", -4},   {"SLABS", 9},   {"ROOF", -2},    {"STAIRS", 30},
    {"ELECTRICAL", 40}, {"PLUMBING", 140}, {"HVAC", -150}, {"TERRAIN", 82}, {"SITE", 3},
    {"TREES", 94},      {"DIMENSIONS", 2}, {"TEXT", 7},    {"GRID", 253},   {"HIDDEN", -8},
}};

// Layers that blocks draw on; "NOTES" is missing from the table on purpose,
// so that layers first met in an entity are exercised too.
constexpr std::array<std::string_view, 12> kBlockLayers{"0",         "WALLS",     "DOORS",  "WINDOWS",
                                                        "FURNITURE", "STRUCTURE", "STAIRS", "ELECTRICAL",
                                                        "PLUMBING",  "HVAC",      "HIDDEN", "NOTES"};

constexpr std::array<std::string_view, 14> kWords{"ROOM",  "HALL", "KITCHEN", "Bath",  "Store", "WC",    "Office",
                                                  "Stair", "Lift", "Plant",   "Lobby", "Bed",   "Level", "Duct"};

std::string block_name(int i) {  // i from 0; eight characters, unique within eight
    char b[16];
    std::snprintf(b, sizeof b, "BLK%05d", i + 1);
    return b;
}

std::string dim_block_name(int i) {  // i from 0
    return "*D" + std::to_string(i + 1);
}

void write_header(Dxf& d, P ext_max) {
    Out& o = d.o;
    d.begin_section("HEADER");
    o.text(9, "$INSBASE");
    o.real(10, 0.0);
    o.real(20, 0.0);
    o.real(30, 0.0);
    o.text(9, "$EXTMIN");
    o.real(10, 0.0);
    o.real(20, 0.0);
    o.real(30, 0.0);
    o.text(9, "$EXTMAX");
    o.real(10, ext_max.x);
    o.real(20, ext_max.y);
    o.real(30, ext_max.z);
    d.end_section();
}

void write_tables(Dxf& d) {
    Out& o = d.o;
    d.begin_section("TABLES");
    o.text(0, "TABLE");
    o.text(2, "LTYPE");
    o.integer(70, 1);
    o.text(0, "LTYPE");
    o.text(2, "CONTINUOUS");
    o.integer(70, 0);
    o.text(3, "Solid line");
    o.integer(72, 65);
    o.integer(73, 0);
    o.real(40, 0.0);
    o.text(0, "ENDTAB");
    o.text(0, "TABLE");
    o.text(2, "LAYER");
    o.integer(70, static_cast<long>(kLayers.size()));
    for (const Layer& l : kLayers) {
        o.text(0, "LAYER");
        o.text(2, l.name);
        o.integer(70, 0);
        o.integer(62, l.colour);
        o.text(6, "CONTINUOUS");
    }
    o.text(0, "ENDTAB");
    d.end_section();
}

std::string label(Rng& r) {
    char b[32];
    switch (r.below(5)) {
        case 0: std::snprintf(b, sizeof b, "%d%%%%d", r.range(0, 359)); break;  // an angle with its degree sign
        case 1: std::snprintf(b, sizeof b, "1:%d", r.pick(std::array<int, 4>{20, 50, 100, 200})); break;
        default: {
            const std::string word(r.pick(kWords));
            std::snprintf(b, sizeof b, "%s %d", word.c_str(), r.range(1, 120));
            break;
        }
    }
    return std::string(b).substr(0, 12);  // at most 12 characters, 12 symbol references
}

// An anonymous dimension block: the graphics of one linear dimension in
// drawing coordinates, as a drawing program would generate it.
void write_dim_block(Dxf& d, Rng& r, int index) {
    const std::string name = dim_block_name(index);
    d.begin_block(name, 1, {0.0, 0.0, 0.0});
    const double x0 = r.range(0, 400) * 2.5;
    const double len = r.range(4, 200) * 2.5;
    const double y0 = r.range(0, 400) * 2.5;
    const double off = r.range(4, 20) * 2.5;
    const double yl = y0 - off;
    const double a = std::min(len / 10.0, 3.0);  // arrowhead length
    const std::string_view ly = "DIMENSIONS";
    d.line(ly, {x0, y0 - 1.0, 0}, {x0, yl - 1.5, 0});
    d.line(ly, {x0 + len, y0 - 1.0, 0}, {x0 + len, yl - 1.5, 0});
    d.line(ly, {x0, yl, 0}, {x0 + len, yl, 0});
    d.solid(ly, {x0, yl, 0}, {x0 + a, yl + a / 6, 0}, {x0 + a, yl - a / 6, 0}, {x0 + a, yl - a / 6, 0});
    d.solid(ly, {x0 + len, yl, 0}, {x0 + len - a, yl + a / 6, 0}, {x0 + len - a, yl - a / 6, 0},
            {x0 + len - a, yl - a / 6, 0});
    char txt[32];
    std::snprintf(txt, sizeof txt, "%g", len);
    d.text(ly, {x0 + len / 2 - 2.5, yl + 1.0, 0}, 2.5, txt);
    d.point("DIMENSIONS", {x0, y0, 0});
    d.point("DIMENSIONS", {x0 + len, y0, 0});
    d.point("DIMENSIONS", {x0 + len, yl, 0});
    d.end_block();
}

// A regular block of about `k` entities of every converted type on a
// lattice, so that consecutive lines, faces of a patch and polylines share
// their corners.  No entity gives more than 12 points or 8 lines, which keeps
// a block of kMaxEntitiesPerBlock entities below 30,000 of each.
class BlockWriter {
public:
    BlockWriter(Dxf& d, Rng& r, int index, int k, const std::string& dim_name)
        : d_(d), r_(r), index_(index), k_(k), dim_name_(dim_name), s_(r.pick(kSteps)) {}

    void write() {
        P base{0.0, 0.0, 0.0};
        switch (r_.below(3)) {
            case 0: break;
            case 1: base = lp(kN / 2, kN / 2, 0); break;
            default: base = rp(4); break;
        }
        d_.begin_block(block_name(index_), 0, base);

        // Every block dimensions something, and most place the block before
        // them: chains of at most kChain blocks, whose heads ENTITIES inserts.
        d_.dimension("DIMENSIONS", dim_name_, lp(0, 0, 0), lp(kN, 0, 0), lp(kN, -4, 0));
        done_ = 1;
        if (index_ % kChain != 0) {
            const P at = rp(0);
            d_.insert("0", block_name(index_ - 1), at, 1.0, 1.0, 1.0, 0.0);
            ++done_;
        }
        while (done_ < k_) write_one();
        d_.end_block();
    }

private:
    static constexpr std::array<double, 5> kSteps{0.5, 1.0, 2.5, 5.0, 10.0};
    static constexpr int kN = 60;  // lattice cells per side
    static constexpr std::array<int, 10> kWeights{30, 16, 4, 7, 7, 10, 4, 3, 6, 1};

    P lp(int ix, int iy, int iz) const { return P{ix * s_, iy * s_, iz * s_ * 0.5}; }
    static int clampi(int v) { return std::clamp(v, 0, kN); }

    // A random lattice point.  The draws are sequenced here because C++ leaves
    // the order in which function arguments are evaluated open.
    P rp(int zmax) {
        const int ix = r_.range(0, kN);
        const int iy = r_.range(0, kN);
        const int iz = zmax > 0 ? r_.range(0, zmax) : 0;
        return lp(ix, iy, iz);
    }

    // One entity (or a short run of them) of a kind drawn by weight.
    void write_one() {
        int weight_sum = 0;
        for (int w : kWeights) weight_sum += w;
        int roll = r_.below(weight_sum);
        int what = 0;
        while (roll >= kWeights[static_cast<std::size_t>(what)]) roll -= kWeights[static_cast<std::size_t>(what++)];
        const std::string_view layer = r_.pick(kBlockLayers);
        const int colour = r_.chance(0.1) ? r_.range(1, 255) : 0;
        switch (what) {
            case 0: line_chain(layer, colour); break;
            case 1: face_patch(layer, colour); break;
            case 2: point(layer); break;
            case 3: circle(layer, colour); break;
            case 4: arc(layer); break;
            case 5: polyline(layer); break;
            case 6: spline(layer); break;
            case 7: insert_earlier(layer); break;
            case 8: text(layer); break;
            default: dimension(); break;
        }
    }

    // A chain of lines along the lattice axes, sometimes closed.
    void line_chain(std::string_view layer, int colour) {
        int n = r_.range(2, 8);
        int ix = r_.range(0, kN), iy = r_.range(0, kN), iz = r_.range(0, 2);
        const int x0 = ix, y0 = iy, z0 = iz;
        const bool close = r_.chance(0.3);
        for (int i = 0; i < n && done_ < k_; ++i) {
            int jx = ix, jy = iy;
            if (close && i == n - 1) {
                jx = x0;
                jy = y0;
            } else if (i % 2 == 0) {
                jx = clampi(ix + r_.range(-8, 8));
            } else {
                jy = clampi(iy + r_.range(-8, 8));
            }
            d_.line(layer, lp(ix, iy, iz), lp(jx, jy, close && i == n - 1 ? z0 : iz), colour);
            ix = jx;
            iy = jy;
            ++done_;
        }
    }

    // A patch of faces sharing their corners; some are triangles.
    void face_patch(std::string_view layer, int colour) {
        const int cols = r_.range(1, 3), rows = r_.range(1, 3);
        const int ox = r_.range(0, kN - cols), oy = r_.range(0, kN - rows);
        auto h = [this](int ix, int iy) { return (ix * 7 + iy * 3 + index_) % 4; };
        for (int j = 0; j < rows && done_ < k_; ++j)
            for (int i = 0; i < cols && done_ < k_; ++i) {
                const int x = ox + i, y = oy + j;
                P a = lp(x, y, h(x, y)), b = lp(x + 1, y, h(x + 1, y)), q = lp(x + 1, y + 1, h(x + 1, y + 1)),
                  e = lp(x, y + 1, h(x, y + 1));
                const int form = r_.below(8);
                if (form == 0) e = a;  // triangle: fourth corner repeats the first
                if (form == 1) e = q;  // triangle in its usual form: fourth repeats the third
                d_.face(layer, a, b, q, e, colour);
                ++done_;
            }
    }

    void point(std::string_view layer) {
        d_.point(layer, rp(4));
        ++done_;
    }

    void circle(std::string_view layer, int colour) {
        static const std::array<P, 4> kNormals{{{0, 0, -1}, {1, 0, 0}, {0.6, 0, 0.8}, {0, 0.6, 0.8}}};
        const P* n = r_.chance(0.15) ? &kNormals[static_cast<std::size_t>(r_.below(4))] : nullptr;
        const P centre = rp(0);
        d_.circle(layer, centre, s_ * r_.range(1, 6), n, colour);
        ++done_;
    }

    void arc(std::string_view layer) {
        const double start = 15.0 * r_.range(0, 23);
        const double sweep = 15.0 * r_.range(1, 23);
        const P centre = rp(0);
        d_.arc(layer, centre, s_ * r_.range(1, 6), start, std::fmod(start + sweep, 360.0));
        ++done_;
    }

    // A 2D polyline on the lattice, half of them closed.
    void polyline(std::string_view layer) {
        v_.clear();
        int ix = r_.range(0, kN), iy = r_.range(0, kN);
        const int n = r_.range(3, 8);
        for (int i = 0; i < n; ++i) {
            v_.push_back(lp(ix, iy, 0));
            if (i % 2 == 0)
                ix = clampi(ix + r_.range(-6, 6));
            else
                iy = clampi(iy + r_.range(-6, 6));
        }
        d_.polyline(layer, v_, r_.chance(0.5));
        ++done_;
    }

    // A spline-fit polyline with 4 to 6 control points.
    void spline(std::string_view layer) {
        v_.clear();
        const int n = r_.range(4, 6);
        for (int i = 0; i < n; ++i) v_.push_back(rp(2));
        d_.spline(layer, v_, r_.chance(0.25));
        ++done_;
    }

    // An earlier block, turned, scaled, sometimes mirrored.
    void insert_earlier(std::string_view layer) {
        if (index_ == 0) return;
        const int j = r_.below(index_);
        const double sc = r_.chance(0.3) ? r_.pick(std::array<double, 3>{0.5, 2.0, 1.25}) : 1.0;
        const double sx = r_.chance(0.1) ? -sc : sc;
        const P at = rp(0);
        d_.insert(layer, block_name(j), at, sx, sc, 1.0, 15.0 * r_.range(0, 23));
        ++done_;
    }

    void text(std::string_view layer) {
        const double rot = r_.chance(0.2) ? 90.0 : 0.0;
        const double width = r_.chance(0.1) ? 0.8 : 1.0;
        const P at = rp(0);
        const double height = s_ * r_.range(1, 4);
        d_.text(layer, at, height, label(r_), rot, width);
        ++done_;
    }

    void dimension() {
        d_.dimension("DIMENSIONS", dim_name_, lp(0, 0, 0), lp(r_.range(1, kN), 0, 0), lp(0, -3, 0));
        ++done_;
    }

    Dxf& d_;
    Rng& r_;
    const int index_;
    const int k_;
    const std::string& dim_name_;
    const double s_;  // lattice spacing
    int done_ = 0;    // entities written so far
    std::vector<P> v_;
};

void write_block(Dxf& d, Rng& r, int index, int k, const std::string& dim_name) {
    BlockWriter(d, r, index, k, dim_name).write();
}

// The ENTITIES section: a g x g terrain grid (spacing 10) whose nodes are the
// corners of every line, face and polyline vertex and the insertion points of
// the inserts.  Distinct points stay near g * g (plus two per circle or arc
// and one per text character when a symbol file is used): about 16,200 at
// g = 119, with about 21,700 lines and 10,400 faces in 24,400 face records.
// The inserts name the regular blocks in the order of `order`, which lists
// the blocks no other block inserts first, so that every block is used when
// the grid has room.  The random numbers drawn do not depend on `order` and
// `ndim`, so the size can be measured before the blocks are known.
void write_entities(Dxf& d, std::uint64_t seed, int g, const std::vector<int>& order, int ndim) {
    const auto nreg = order.size();
    Rng r(seed ^ 0x9e3779b97f4a7c15ULL);
    constexpr double sp = 10.0;
    std::vector<double> h(static_cast<std::size_t>(g) * static_cast<std::size_t>(g));
    for (double& z : h) z = r.below(9) * 0.25;
    auto node = [&](int i, int j) {
        return P{i * sp, j * sp,
                 h[static_cast<std::size_t>(j) * static_cast<std::size_t>(g) + static_cast<std::size_t>(i)]};
    };
    char name[16];
    std::size_t insert_no = 0;
    int dim_no = 0, lot = 0;

    d.begin_section("ENTITIES");
    for (int j = 0; j < g; ++j) {
        for (int i = 0; i + 1 < g; ++i) d.line("GRID", node(i, j), node(i + 1, j));
        if (j + 1 < g)
            for (int i = 0; i < g; i += 2) d.line("GRID", node(i, j), node(i, j + 1), i % 10 == 0 ? 8 : 0);
        if (j + 1 < g)
            for (int i = (j % 2); i + 1 < g; i += 2) {
                const P a = node(i, j), b = node(i + 1, j), q = node(i + 1, j + 1), e = node(i, j + 1);
                switch ((i + 3 * j) % 4) {
                    case 0:  // two triangles, fourth corner repeating the first
                        d.face("TERRAIN", a, b, q, a);
                        d.face("TERRAIN", a, q, e, a);
                        break;
                    case 1:  // two triangles in the usual form, fourth repeating the third
                        d.face("TERRAIN", a, b, e, e);
                        d.face("TERRAIN", b, q, e, e);
                        break;
                    default: d.face("TERRAIN", a, b, q, e); break;
                }
            }
        for (int i = 0; i < g; ++i) {
            const P p = node(i, j);
            if (i % 5 == 0 && j % 5 == 0) d.point("SITE", p);
            if (i % 6 == 3 && j % 6 == 3) {
                const double radius = sp * (1 + r.below(2));
                d.circle("TREES", p, radius, nullptr, r.chance(0.2) ? 3 : 0);
            }
            if (i % 8 == 1 && j % 8 == 5) {
                const double start = 90.0 * r.below(4);
                d.arc("SITE", p, sp * 0.5, start, start + 90.0);
            }
            if (i % 10 == 0 && j % 10 == 0 && i + 2 < g && j + 2 < g)
                d.polyline("SITE", {p, node(i + 2, j), node(i + 2, j + 2), node(i, j + 2)}, true);
            if (i % 12 == 6 && j % 12 == 0 && i + 4 < g && j + 3 < g)
                d.spline("SITE", {p, node(i + 1, j + 2), node(i + 3, j + 1), node(i + 4, j + 3)}, false);
            if (i % 4 == 2 && j % 4 == 2) {
                const double rot = 90.0 * r.below(4);
                const double sc = r.chance(0.15) ? (r.chance(0.5) ? 0.5 : 2.0) : 1.0;
                const double sx = r.chance(0.1) ? -sc : sc;
                if (nreg > 0) d.insert("FURNITURE", block_name(order[insert_no++ % nreg]), p, sx, sc, sc, rot);
            }
            if (i % 9 == 4 && j % 9 == 4) {
                std::snprintf(name, sizeof name, "LOT %d", ++lot);
                d.text("TEXT", {p.x + 1.0, p.y + 1.0, p.z}, 2.5, name, r.chance(0.25) ? 90.0 : 0.0);
            }
        }
        if (j == 0 && ndim > 0)
            for (int i = 0; i + 10 < g; i += 10) {
                // At most nine different dimension blocks, so that the name width
                // (and with it the section size) does not depend on their number.
                std::snprintf(name, sizeof name, "*D%d", dim_no++ % std::min(ndim, 9) + 1);
                d.dimension("DIMENSIONS", name, node(i, 0), node(i + 10, 0), {i * sp, -15.0, 0.0});
            }
    }
    d.end_section();
}

// The size of the ENTITIES section of a g x g grid, counted without writing it.
std::uint64_t entities_size(std::uint64_t seed, int g) {
    Out probe(nullptr);
    Counts scratch;
    Dxf d(probe, scratch);
    write_entities(d, seed, g, std::vector<int>{0}, 1);
    probe.flush();
    return probe.size();
}

void write_merge_worst(Dxf& d, Rng& r, int n) {
    // Jittered grid: m^3 cells over the cube, n of them picked at random, one
    // point inside each, at least 0.06 from the cell walls, so any two points
    // are at least 0.12 apart along some axis (0.1 after rounding to 4 decimals).
    int m = 1;
    while (static_cast<long long>(m) * m * m < n) ++m;
    const double cell = 1000.0 / m;
    std::vector<std::int32_t> cells(static_cast<std::size_t>(m) * static_cast<std::size_t>(m) *
                                    static_cast<std::size_t>(m));
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::int32_t>(i);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {  // partial Fisher-Yates
        const std::size_t j = i + static_cast<std::size_t>(r.below(static_cast<int>(cells.size() - i)));
        std::swap(cells[i], cells[j]);
    }
    auto at = [&](std::int32_t c) {
        const int ix = c % m, iy = (c / m) % m, iz = c / (m * m);
        auto jitter = [&](int k) { return k * cell + 0.06 + r.unit() * (cell - 0.12); };
        const double x = jitter(ix), y = jitter(iy), z = jitter(iz);
        return P{x, y, z};
    };
    d.decimals = 4;
    d.begin_section("ENTITIES");
    int i = 0;
    for (; i + 1 < n; i += 2) {
        const P a = at(cells[static_cast<std::size_t>(i)]);
        const P b = at(cells[static_cast<std::size_t>(i) + 1]);
        d.line("0", a, b);
    }
    if (i < n) d.point("0", at(cells[static_cast<std::size_t>(i)]));  // an odd count ends with a POINT
    d.end_section();
}

void usage(std::FILE* f) {
    std::fprintf(f,
                 "usage: gen_dxf [--size MB] [--blocks N] [--entities-per-block K]\n"
                 "               [--merge-worst [N]] [--seed S] OUTPUT.dxf\n"
                 "\n"
                 "  --size MB               approximate file size, 1 MB = 1048576 bytes (default 20)\n"
                 "  --blocks N              number of regular blocks (default: as many as the size needs);\n"
                 "                          one anonymous dimension block is added per %d of them\n"
                 "  --entities-per-block K  entities per regular block, 1 to %d (default %d)\n"
                 "  --merge-worst [N]       ENTITIES only: N distinct points as N/2 lines (default %d)\n"
                 "  --seed S                random seed, decimal or 0x hex (default 0x%llx)\n",
                 kDimGroup, kMaxEntitiesPerBlock, kDefaultEntitiesPerBlock, kDefaultWorstPoints,
                 static_cast<unsigned long long>(kDefaultSeed));
}

bool parse_long(const char* s, long long& v) {
    char* end = nullptr;
    v = std::strtoll(s, &end, 10);
    return end != s && *end == '\0';
}

bool all_digits(const char* s) {
    if (*s == '\0') return false;
    for (; *s != '\0'; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

[[noreturn]] void bad(const char* what, const char* value) {
    std::fprintf(stderr, "gen_dxf: bad %s: %s\n", what, value ? value : "(missing)");
    usage(stderr);
    std::exit(2);
}

struct Options {
    double size_mb = 20.0;
    long long blocks = -1;  // negative: as many as the size needs
    long long per_block = kDefaultEntitiesPerBlock;
    long long worst = -1;  // points of --merge-worst; negative: normal mode
    unsigned long long seed = kDefaultSeed;
    const char* output = nullptr;
};

// The options of the command line; --help and a bad argument end the program.
Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = nullptr;
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = argv[i] + eq + 1;
            arg.resize(eq);
        }
        auto take = [&]() -> const char* {
            if (value != nullptr) return value;
            return i + 1 < argc ? argv[++i] : nullptr;
        };
        long long v = 0;
        if (arg == "-h" || arg == "--help") {
            usage(stdout);
            std::exit(0);
        } else if (arg == "--size") {
            const char* s = take();
            char* end = nullptr;
            o.size_mb = s ? std::strtod(s, &end) : 0.0;
            if (s == nullptr || *end != '\0' || !(o.size_mb >= 0.01 && o.size_mb <= 4096.0)) bad("size", s);
        } else if (arg == "--blocks") {
            const char* s = take();
            if (s == nullptr || !parse_long(s, v) || v < 0) bad("block count", s);
            o.blocks = v;
        } else if (arg == "--entities-per-block") {
            const char* s = take();
            if (s == nullptr || !parse_long(s, v) || v < 1 || v > kMaxEntitiesPerBlock) bad("entities per block", s);
            o.per_block = v;
        } else if (arg == "--merge-worst") {
            o.worst = kDefaultWorstPoints;
            const char* s = value != nullptr ? value : (i + 1 < argc && all_digits(argv[i + 1]) ? argv[++i] : nullptr);
            if (s != nullptr) {
                if (!parse_long(s, v) || v < 1 || v > kMaxWorstPoints) bad("point count", s);
                o.worst = v;
            }
        } else if (arg == "--seed") {
            const char* s = take();
            char* end = nullptr;
            o.seed = s ? std::strtoull(s, &end, 0) : 0;
            if (s == nullptr || *end != '\0') bad("seed", s);
        } else if (arg.size() > 1 && arg[0] == '-') {
            bad("option", argv[i]);
        } else if (o.output == nullptr) {
            o.output = argv[i];
        } else {
            bad("argument", argv[i]);
        }
    }
    if (o.output == nullptr) bad("output name", nullptr);
    return o;
}

// What was written, for the closing summary.
struct Summary {
    Counts in_blocks, in_entities;
    int nreg = 0, ndim = 0, grid = 0;
};

// The largest ENTITIES grid whose section fits in `budget` bytes.
int entities_grid(std::uint64_t seed, std::uint64_t budget) {
    int lo = 4, hi = kMaxGrid;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (entities_size(seed, mid) <= budget)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// The BLOCKS section: regular blocks, one dimension block before every
// kDimGroup of them, until the count or the size is reached.
void write_blocks(Dxf& d, const Options& o, std::uint64_t target, std::uint64_t entities_bytes, Summary& sum) {
    d.begin_section("BLOCKS");
    Rng r(o.seed);
    for (;;) {
        if (o.blocks >= 0 ? sum.nreg >= o.blocks : d.o.size() + entities_bytes + 7 >= target) break;
        if (sum.nreg + sum.ndim + 2 > kMaxBlocks) {
            std::fprintf(stderr, "gen_dxf: stopped at %d blocks, the most that parts can be numbered for\n",
                         sum.nreg + sum.ndim);
            break;
        }
        if (sum.nreg % kDimGroup == 0) write_dim_block(d, r, sum.ndim++);
        write_block(d, r, sum.nreg, static_cast<int>(o.per_block), dim_block_name(sum.ndim - 1));
        ++sum.nreg;
    }
    d.end_section();
}

// Chain heads (blocks that no later block inserts) first, then the rest.
std::vector<int> insert_order(int nreg) {
    std::vector<int> order;
    for (int i = 0; i < nreg; ++i)
        if (i == nreg - 1 || (i + 1) % kChain == 0) order.push_back(i);
    for (int i = 0; i < nreg; ++i)
        if (!(i == nreg - 1 || (i + 1) % kChain == 0)) order.push_back(i);
    return order;
}

// Normal mode: header, tables, blocks up to the size, the ENTITIES grid.
void write_drawing(Out& out, const Options& o, Summary& sum) {
    const auto target = static_cast<std::uint64_t>(o.size_mb * kMegabyte);
    // The ENTITIES grid: the largest that fits in 30 % of the target.
    sum.grid = entities_grid(o.seed, static_cast<std::uint64_t>(0.3 * static_cast<double>(target)));
    const std::uint64_t entities_bytes = entities_size(o.seed, sum.grid) + 12;  // + "  0\nEOF\n"

    Dxf d(out, sum.in_blocks);
    write_header(d, {sum.grid * 10.0, sum.grid * 10.0, 2.0});
    write_tables(d);
    write_blocks(d, o, target, entities_bytes, sum);
    Dxf e(out, sum.in_entities);
    write_entities(e, o.seed, sum.grid, insert_order(sum.nreg), sum.ndim);
}

void print_summary(const Options& o, const Out& out, const Summary& sum, double secs) {
    std::fprintf(stderr, "%s: %llu bytes (%.2f MB) in %.3f s\n", o.output, static_cast<unsigned long long>(out.size()),
                 static_cast<double>(out.size()) / kMegabyte, secs);
    if (o.worst > 0) {
        std::fprintf(stderr, "  merge worst case: %lld distinct points, %ld LINE, %ld POINT\n", o.worst,
                     sum.in_entities.n[kLine], sum.in_entities.n[kPoint]);
        return;
    }
    std::fprintf(stderr, "  blocks: %d regular (%lld entities each) + %d dimension blocks\n", sum.nreg, o.per_block,
                 sum.ndim);
    std::fprintf(stderr, "  ENTITIES: %d x %d grid\n", sum.grid, sum.grid);
    std::fprintf(stderr, "  %-16s %10s %10s\n", "entity", "BLOCKS", "ENTITIES");
    for (std::size_t k = 0; k < kKindNames.size(); ++k)
        std::fprintf(stderr, "  %-16s %10ld %10ld\n", kKindNames[k], sum.in_blocks.n[k], sum.in_entities.n[k]);
    std::fprintf(stderr, "  %-16s %10ld %10ld\n", "total", sum.in_blocks.total(), sum.in_entities.total());
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse_options(argc, argv);
    std::FILE* f = std::fopen(o.output, "wb");
    if (f == nullptr) {
        std::perror(o.output);
        return 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    Out out(f);
    Summary sum;
    if (o.worst > 0) {
        if (o.worst > 32767)
            std::fprintf(stderr, "gen_dxf: note: %lld points exceed what one part can number\n", o.worst);
        Rng r(o.seed);
        Dxf d(out, sum.in_entities);
        write_merge_worst(d, r, static_cast<int>(o.worst));
    } else {
        write_drawing(out, o, sum);
    }
    out.text(0, "EOF");
    out.flush();
    const bool closed = std::fclose(f) == 0;
    if (!out.ok() || !closed) {
        std::fprintf(stderr, "gen_dxf: error writing %s\n", o.output);
        return 1;
    }
    print_summary(o, out, sum, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    return 0;
}
