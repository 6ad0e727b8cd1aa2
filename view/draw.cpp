#include "view/draw.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "view/text_out.h"

namespace tarnex::view {

namespace {

constexpr int kMaxDepth = 32;         // levels of sub-parts below the drawn part
constexpr double kMargin = 16.0;      // pixels around the drawing
constexpr double kSmallest = 0.5;     // pixels: anything smaller is left out
constexpr double kCell = 100.0;       // side of a text-symbol cell
constexpr double kPixelsPerStep = 4;  // length of the straight pieces of circles and curves
constexpr int kMinSteps = 8;
constexpr int kMaxSteps = 256;
constexpr double kPi = 3.14159265358979323846;

struct Vec3 {
    double x, y, z;
};
struct Vec2 {
    double x, y;
};

Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(Vec3 a) { return std::sqrt(dot(a, a)); }

// A map from a part's coordinates to the picture: screen = m * local + t,
// with the screen's y growing downward.
struct Placement {
    double m[2][3];
    Vec2 t;

    Vec2 apply(Vec3 v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + t.x,
                m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + t.y};
    }
    Vec2 linear(Vec3 v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z};
    }
    // The placement of a sub-part: its matrix rows are the images of its
    // axes, its insertion point `at` is in this placement's coordinates.
    Placement child(const std::array<double, 9>& rows, Vec3 at) const {
        Placement c;
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 3; ++j) {
                c.m[i][j] = m[i][0] * rows[static_cast<std::size_t>(3 * j)] +
                            m[i][1] * rows[static_cast<std::size_t>(3 * j + 1)] +
                            m[i][2] * rows[static_cast<std::size_t>(3 * j + 2)];
            }
        }
        c.t = apply(at);
        return c;
    }
};

// The projection of a view, before scaling: rows for screen x and y.
Placement projection(ViewKind view) {
    const double c = std::cos(kPi / 6);
    const double s = std::sin(kPi / 6);
    switch (view) {
        case ViewKind::top: return {{{1, 0, 0}, {0, -1, 0}}, {0, 0}};
        case ViewKind::front: return {{{1, 0, 0}, {0, 0, -1}}, {0, 0}};
        case ViewKind::side: return {{{0, 1, 0}, {0, 0, -1}}, {0, 0}};
        case ViewKind::iso: return {{{c, -c, 0}, {-s, -s, -1}}, {0, 0}};
    }
    return {};
}

struct Box3 {
    Vec3 lo{HUGE_VAL, HUGE_VAL, HUGE_VAL};
    Vec3 hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    bool empty() const { return lo.x > hi.x; }
    void add(Vec3 v) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    std::array<Vec3, 8> corners() const {
        return {Vec3{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                {lo.x, lo.y, hi.z},     {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
    }
};

struct Box2 {
    Vec2 lo{HUGE_VAL, HUGE_VAL};
    Vec2 hi{-HUGE_VAL, -HUGE_VAL};
    bool empty() const { return lo.x > hi.x; }
    void add(Vec2 v) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y)};
    }
    bool tiny() const { return empty() || (hi.x - lo.x < kSmallest && hi.y - lo.y < kSmallest); }
};

const std::array<Vec3, 4> kCellCorners = {Vec3{0, 0, 0}, {kCell, 0, 0}, {kCell, kCell, 0}, {0, kCell, 0}};

Vec3 point_of(const tx3::Part& part, long number) {
    const tx3::Point& p = part.points[static_cast<std::size_t>(number - 1)];
    return {p.x, p.y, p.z};
}

// Coordinates in tenths of a pixel, as the picture is written.
long tenths(double v) { return std::lround(v * 10.0); }

void put_number(std::string& out, double v) {
    long n = tenths(v);
    if (n < 0) {
        out += '-';
        n = -n;
    }
    out += std::to_string(n / 10);
    if (n % 10 != 0) {
        out += '.';
        out += static_cast<char>('0' + n % 10);
    }
}

// One colour's paths: filled faces, strokes, dots.
struct Ink {
    std::string faces, strokes, dots;
    long last_x = LONG_MIN, last_y = LONG_MIN;  // where the stroke path stands

    void move_or_line(Vec2 a) {
        if (tenths(a.x) == last_x && tenths(a.y) == last_y) return;
        strokes += 'M';
        put_point(strokes, a);
    }
    void line_to(Vec2 b) {
        strokes += 'L';
        put_point(strokes, b);
    }
    void put_point(std::string& out, Vec2 p) {
        put_number(out, p.x);
        out += ' ';
        put_number(out, p.y);
        if (&out == &strokes) {
            last_x = tenths(p.x);
            last_y = tenths(p.y);
        }
    }
};

struct SegmentKey {
    long a, b, c, d;
    bool operator==(const SegmentKey&) const = default;
};
struct SegmentHash {
    std::size_t operator()(const SegmentKey& k) const {
        uint64_t h = 1469598103934665603ULL;
        for (long v : {k.a, k.b, k.c, k.d}) h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ULL;
        return static_cast<std::size_t>(h);
    }
};

class Painter {
public:
    Painter(FileSet& files, const DrawOptions& options) : files_(files), options_(options) {}

    Drawing run(std::size_t file, std::size_t part_index) {
        const tx3::Part& root = files_.files()[file].parts[part_index];
        Drawing d;
        Box3 box = local_box(root, 0);
        Placement view = projection(options_.view);
        Box2 screen;
        if (!box.empty()) {
            for (Vec3 c : box.corners()) screen.add(view.apply(c));
        } else {
            screen.add({0, 0});
        }
        const double width = options_.width;
        const double room = std::max(1.0, width - 2 * kMargin);
        const double extent = std::max(screen.hi.x - screen.lo.x, screen.hi.y - screen.lo.y);
        const double scale = extent > 0 && std::isfinite(extent) ? room / extent : 1.0;
        d.width = options_.width;
        d.height = static_cast<int>(std::ceil((screen.hi.y - screen.lo.y) * scale + 2 * kMargin));
        Placement place = view;
        for (auto& row : place.m) {
            for (double& v : row) v *= scale;
        }
        const double spare = room - (screen.hi.x - screen.lo.x) * scale;
        place.t = {kMargin + spare / 2 - screen.lo.x * scale, kMargin - screen.lo.y * scale};

        stack_.push_back(&root);
        paint(root, place, 0);
        stack_.pop_back();

        d.left_out = left_out_;
        d.merged = merged_;
        d.notes = notes_;
        d.svg = svg(root, d.width, d.height);
        return d;
    }

private:
    // The box of a part's points and of its sub-parts' boxes, in its own
    // coordinates; a sub-part that refers back into the chain is not counted.
    Box3 local_box(const tx3::Part& part, int depth) {
        auto found = boxes_.find(&part);
        if (found != boxes_.end()) return found->second;
        Box3 box;
        for (const tx3::Point& p : part.points) box.add({p.x, p.y, p.z});
        if (depth < kMaxDepth) {
            in_box_.push_back(&part);
            const std::vector<Target>& targets = targets_of(part);
            for (std::size_t s = 0; s < part.subparts.size(); ++s) {
                const tx3::SubPart& sub = part.subparts[s];
                Box3 inner;
                if (targets[s].kind == Target::part) {
                    const tx3::Part& child = files_.files()[targets[s].file].parts[targets[s].part_index];
                    if (std::find(in_box_.begin(), in_box_.end(), &child) != in_box_.end()) continue;
                    inner = local_box(child, depth + 1);
                } else if (targets[s].file_absent) {
                    for (Vec3 c : kCellCorners) inner.add(c);
                }
                if (inner.empty()) continue;
                const Vec3 at = point_of(part, sub.point);
                for (Vec3 c : inner.corners()) box.add(placed(sub.matrix, at, c));
            }
            in_box_.pop_back();
        }
        boxes_[&part] = box;
        return box;
    }

    static Vec3 placed(const std::array<double, 9>& m, Vec3 at, Vec3 v) {
        return {at.x + v.x * m[0] + v.y * m[3] + v.z * m[6], at.y + v.x * m[1] + v.y * m[4] + v.z * m[7],
                at.z + v.x * m[2] + v.y * m[5] + v.z * m[8]};
    }

    const std::vector<Target>& targets_of(const tx3::Part& part) {
        auto found = targets_.find(&part);
        if (found != targets_.end()) return found->second;
        std::vector<Target> t;
        t.reserve(part.subparts.size());
        for (const tx3::SubPart& sub : part.subparts) t.push_back(files_.resolve(part, sub));
        return targets_.emplace(&part, std::move(t)).first->second;
    }

    Ink& ink(int colour) { return inks_[colour]; }

    void paint(const tx3::Part& part, const Placement& place, int depth) {
        std::vector<Vec2> at(part.points.size());
        for (std::size_t i = 0; i < part.points.size(); ++i) {
            const tx3::Point& p = part.points[i];
            at[i] = place.apply({p.x, p.y, p.z});
        }
        auto screen = [&at](long number) { return at[static_cast<std::size_t>(number - 1)]; };
        std::vector<bool> used(part.points.size() + 1, false);

        for (const tx3::Face& f : part.faces) {
            Box2 b;
            for (long p : f.points) {
                b.add(screen(p));
                used[static_cast<std::size_t>(p)] = true;
            }
            if (b.tiny()) {
                ++left_out_;
                continue;
            }
            std::string& out = ink(f.colour).faces;
            for (std::size_t k = 0; k < f.points.size(); ++k) {
                out += k == 0 ? 'M' : 'L';
                ink(f.colour).put_point(out, screen(f.points[k]));
            }
            out += 'Z';
        }
        for (const tx3::Line& l : part.lines) {
            used[static_cast<std::size_t>(l.start)] = used[static_cast<std::size_t>(l.end)] = true;
            Vec2 a = screen(l.start);
            Vec2 b = screen(l.end);
            if (std::hypot(b.x - a.x, b.y - a.y) < kSmallest) {
                ++left_out_;
                continue;
            }
            SegmentKey key{tenths(a.x), tenths(a.y), tenths(b.x), tenths(b.y)};
            if (std::make_pair(key.c, key.d) < std::make_pair(key.a, key.b)) key = {key.c, key.d, key.a, key.b};
            if (!segments_.insert(key).second) {
                ++merged_;
                continue;
            }
            Ink& i = ink(l.colour);
            i.move_or_line(a);
            i.line_to(b);
        }
        for (const tx3::Circle& c : part.circles) {
            for (long p : c.points) {
                if (p != 0) used[static_cast<std::size_t>(p)] = true;
            }
            circle(part, c, place);
        }
        for (const tx3::Curve& c : part.curves) {
            std::vector<Vec2> control;
            for (long p : c.vertices) {
                control.push_back(screen(p));
                used[static_cast<std::size_t>(p)] = true;
            }
            curve(control, c.colour);
        }
        const std::vector<Target>& targets = targets_of(part);
        for (std::size_t s = 0; s < part.subparts.size(); ++s) {
            const tx3::SubPart& sub = part.subparts[s];
            used[static_cast<std::size_t>(sub.point)] = true;
            subpart(part, sub, targets[s], place, depth);
        }
        for (std::size_t i = 0; i < part.points.size(); ++i) {
            if (used[i + 1]) continue;
            add_dot(at[i], part.points[i].colour);
        }
    }

    void add_dot(Vec2 p, int colour) {
        // One dot per pixel.
        SegmentKey key{std::lround(p.x), std::lround(p.y), colour, 0};
        if (!dots_.insert(key).second) {
            ++merged_;
            return;
        }
        Ink& i = ink(colour);
        i.dots += 'M';
        i.put_point(i.dots, p);
        i.dots += "h0";
    }

    void polyline(const std::vector<Vec2>& pts, int colour, bool closed) {
        Ink& i = ink(colour);
        i.move_or_line(pts.front());
        for (std::size_t k = 1; k < pts.size(); ++k) i.line_to(pts[k]);
        if (closed) {
            i.strokes += 'Z';
            i.last_x = LONG_MIN;
        }
    }

    // Through its three points in its own plane: the centre, the point at
    // angle 0 and the one at 270 degrees (a full circle), or the centre, the
    // start and the end (an arc, counter-clockwise about the normal of its
    // plane that points up: +z, else +y, else +x).
    void circle(const tx3::Part& part, const tx3::Circle& c, const Placement& place) {
        const Vec3 centre = point_of(part, c.points[0]);
        const Vec3 a = point_of(part, c.points[1]) - centre;
        const Vec3 b = point_of(part, c.points[2]) - centre;
        const double r = length(a);
        if (!(r > 0) || !std::isfinite(r)) {
            ++left_out_;
            return;
        }
        const Vec3 u = (1 / r) * a;
        Vec3 v;
        double sweep = 2 * kPi;
        if (!c.is_arc()) {
            const double rb = length(b);
            v = rb > 0 ? (-1 / rb) * b : Vec3{-u.y, u.x, 0};
        } else {
            Vec3 n = cross(a, b);
            double nl = length(n);
            if (nl <= 1e-12 * r * std::max(r, length(b))) {
                // Start, centre and end on one line: up is the normal.
                Vec3 up = std::fabs(u.z) < 0.999 ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
                n = up - dot(up, u) * u;
                nl = length(n);
            }
            n = (1 / nl) * n;
            if (n.z < 0 || (n.z == 0 && (n.y < 0 || (n.y == 0 && n.x < 0)))) n = -1 * n;
            v = cross(n, u);
            sweep = std::atan2(dot(b, v), dot(b, u));
            if (sweep <= 0) sweep += 2 * kPi;
            if (length(b - a) <= 1e-12 * r) sweep = 2 * kPi;
        }
        const Vec2 pu = place.linear(r * u);
        const Vec2 pv = place.linear(r * v);
        const double radius = std::max(std::hypot(pu.x, pu.y), std::hypot(pv.x, pv.y));
        if (2 * radius < kSmallest) {
            ++left_out_;
            return;
        }
        const Vec2 mid = place.apply(centre);
        const int steps =
            std::clamp(static_cast<int>(std::ceil(sweep * radius / kPixelsPerStep)), kMinSteps, kMaxSteps);
        std::vector<Vec2> pts;
        pts.reserve(static_cast<std::size_t>(steps) + 1);
        for (int k = 0; k <= steps; ++k) {
            const double t = sweep * k / steps;
            const double cs = std::cos(t);
            const double sn = std::sin(t);
            pts.push_back({mid.x + cs * pu.x + sn * pv.x, mid.y + cs * pu.y + sn * pv.y});
        }
        polyline(pts, c.colour, !c.is_arc());
    }

    // The uniform B-spline of the control points, clamped to the first and
    // the last: degree 3, 2 for three points, a line for two.
    void curve(const std::vector<Vec2>& control, int colour) {
        if (control.empty()) return;
        Box2 b;
        for (Vec2 p : control) b.add(p);
        if (b.tiny()) {
            ++left_out_;
            return;
        }
        if (control.size() == 1) {
            add_dot(control[0], colour);
            return;
        }
        const int n = static_cast<int>(control.size());
        const int degree = std::min(3, n - 1);
        const int spans = n - degree;
        std::vector<double> knots;
        for (int k = 0; k <= degree; ++k) knots.push_back(0);
        for (int k = 1; k < spans; ++k) knots.push_back(k);
        for (int k = 0; k <= degree; ++k) knots.push_back(spans);
        double length_px = 0;
        for (int k = 1; k < n; ++k) {
            length_px +=
                std::hypot(control[static_cast<std::size_t>(k)].x - control[static_cast<std::size_t>(k - 1)].x,
                           control[static_cast<std::size_t>(k)].y - control[static_cast<std::size_t>(k - 1)].y);
        }
        const int per_span =
            degree == 1 ? 1
                        : std::clamp(static_cast<int>(std::ceil(length_px / spans / kPixelsPerStep)), 2, kMaxSteps / 4);
        std::vector<Vec2> pts;
        for (int s = 0; s < spans; ++s) {
            for (int k = s == 0 ? 0 : 1; k <= per_span; ++k) {
                pts.push_back(de_boor(control, knots, degree, s + degree, s + static_cast<double>(k) / per_span));
            }
        }
        polyline(pts, colour, false);
    }

    static Vec2 de_boor(const std::vector<Vec2>& c, const std::vector<double>& t, int p, int span, double x) {
        std::vector<Vec2> d;
        for (int j = 0; j <= p; ++j) d.push_back(c[static_cast<std::size_t>(j + span - p)]);
        for (int r = 1; r <= p; ++r) {
            for (int j = p; j >= r; --j) {
                const std::size_t i = static_cast<std::size_t>(j + span - p);
                const double denom = t[i + static_cast<std::size_t>(p - r) + 1] - t[i];
                const double alpha = denom == 0 ? 0 : (x - t[i]) / denom;
                const auto uj = static_cast<std::size_t>(j);
                d[uj] = {(1 - alpha) * d[uj - 1].x + alpha * d[uj].x, (1 - alpha) * d[uj - 1].y + alpha * d[uj].y};
            }
        }
        return d[static_cast<std::size_t>(p)];
    }

    void subpart(const tx3::Part& part, const tx3::SubPart& sub, const Target& target, const Placement& place,
                 int depth) {
        const Vec3 at = point_of(part, sub.point);
        const Placement inner = place.child(sub.matrix, at);
        const int colour = part.points[static_cast<std::size_t>(sub.point - 1)].colour;
        if (target.kind != Target::part) {
            if (target.file_absent) symbol_cell(sub, inner, colour);
            return;
        }
        const tx3::Part& child = files_.files()[target.file].parts[target.part_index];
        if (std::find(stack_.begin(), stack_.end(), &child) != stack_.end()) {
            const std::string name = tx3::trimmed_name(child);
            if (std::find(self_named_.begin(), self_named_.end(), name) == self_named_.end()) {
                self_named_.push_back(name);
                notes_ += "tx3view: part \"" + name + "\" refers to itself; it is drawn once\n";
            }
            return;
        }
        if (depth + 1 > kMaxDepth) {
            if (!too_deep_) notes_ += "tx3view: sub-parts deeper than 32 levels are not drawn\n";
            too_deep_ = true;
            return;
        }
        Box3 box = local_box(child, depth + 1);
        Box2 screen;
        if (!box.empty()) {
            for (Vec3 c : box.corners()) screen.add(inner.apply(c));
        }
        if (screen.tiny()) {
            ++left_out_;
            return;
        }
        stack_.push_back(&child);
        paint(child, inner, depth + 1);
        stack_.pop_back();
    }

    // A reference into a file that is not there: the outline of its symbol
    // cell and the character its name gives.
    void symbol_cell(const tx3::SubPart& sub, const Placement& inner, int colour) {
        std::vector<Vec2> pts;
        Box2 b;
        for (Vec3 c : kCellCorners) {
            pts.push_back(inner.apply(c));
            b.add(pts.back());
        }
        if (b.tiny()) {
            ++left_out_;
            return;
        }
        polyline(pts, colour, true);
        const Vec2 up = inner.linear({0, kCell, 0});
        const Vec2 across = inner.linear({kCell, 0, 0});
        const double size = 0.8 * std::hypot(up.x, up.y);
        if (size < 1 || sub.name.empty()) return;
        // The baseline a third of the size below the cell's centre puts the
        // capital letter's middle there.
        const Vec2 centre = inner.apply({kCell / 2, kCell / 2, 0});
        const double angle = std::atan2(across.y, across.x) * 180 / kPi;
        std::string& out = texts_;
        const Vec2 base = {centre.x - size / 3 * up.x / std::hypot(up.x, up.y),
                           centre.y - size / 3 * up.y / std::hypot(up.x, up.y)};
        out += "<text x=\"";
        put_number(out, base.x);
        out += "\" y=\"";
        put_number(out, base.y);
        out += "\" font-size=\"";
        put_number(out, size);
        out += "\" fill=\"" + palette_colour(colour) + "\"";
        if (tenths(angle) != 0) {
            out += " transform=\"rotate(";
            put_number(out, angle);
            out += ' ';
            put_number(out, base.x);
            out += ' ';
            put_number(out, base.y);
            out += ")\"";
        }
        out += ">" + xml_text(sub.name) + "</text>\n";
    }

    std::string svg(const tx3::Part& root, int width, int height) const {
        std::string out;
        if (options_.standalone) out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        const std::string w = std::to_string(width);
        const std::string h = std::to_string(height);
        out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
               " " + h + "\">\n";
        out += "<title>" + xml_text(tx3::trimmed_name(root)) + ", " + view_name(options_.view) + " view</title>\n";
        out += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n";
        out += "<g fill=\"none\" stroke-width=\"1\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
        for (const auto& [colour, i] : inks_) {
            if (i.faces.empty()) continue;
            const std::string c = palette_colour(colour);
            out += "<path fill=\"" + c + "\" fill-opacity=\"0.25\" stroke=\"" + c + "\" d=\"" + i.faces + "\"/>\n";
        }
        for (const auto& [colour, i] : inks_) {
            if (i.strokes.empty()) continue;
            out += "<path stroke=\"" + palette_colour(colour) + "\" d=\"" + i.strokes + "\"/>\n";
        }
        for (const auto& [colour, i] : inks_) {
            if (i.dots.empty()) continue;
            out += "<path stroke=\"" + palette_colour(colour) + "\" stroke-width=\"3\" d=\"" + i.dots + "\"/>\n";
        }
        out += "</g>\n";
        if (!texts_.empty()) {
            out += "<g font-family=\"sans-serif\" text-anchor=\"middle\">\n" + texts_ +
                   "</g>\n";
        }
        return out + "</svg>\n";
    }

    FileSet& files_;
    const DrawOptions& options_;
    std::unordered_map<const tx3::Part*, Box3> boxes_;
    std::unordered_map<const tx3::Part*, std::vector<Target>> targets_;
    std::vector<const tx3::Part*> in_box_;
    std::vector<const tx3::Part*> stack_;
    std::map<int, Ink> inks_;
    std::unordered_set<SegmentKey, SegmentHash> segments_;  // lines drawn, by their ends in tenths of a pixel
    std::unordered_set<SegmentKey, SegmentHash> dots_;      // dots drawn, by pixel and colour
    std::string texts_;
    long left_out_ = 0;
    long merged_ = 0;
    std::string notes_;
    std::vector<std::string> self_named_;
    bool too_deep_ = false;
};

}  // namespace

bool view_from_name(const std::string& name, ViewKind& view) {
    for (ViewKind v : {ViewKind::top, ViewKind::front, ViewKind::side, ViewKind::iso}) {
        if (name == view_name(v)) {
            view = v;
            return true;
        }
    }
    return false;
}

const char* view_name(ViewKind view) {
    switch (view) {
        case ViewKind::top: return "top";
        case ViewKind::front: return "front";
        case ViewKind::side: return "side";
        case ViewKind::iso: return "iso";
    }
    return "";
}

std::string palette_colour(int index) {
    int r = 0, g = 0, b = 0;
    static constexpr int kBasic[10][3] = {{0, 0, 0},   {255, 0, 0},   {255, 255, 0}, {0, 255, 0},     {0, 255, 255},
                                          {0, 0, 255}, {255, 0, 255}, {0, 0, 0},     {128, 128, 128}, {192, 192, 192}};
    static constexpr int kGrey[6] = {51, 80, 105, 130, 190, 255};
    if (index < 1 || index > 255) index = 7;
    if (index < 10) {
        r = kBasic[index][0];
        g = kBasic[index][1];
        b = kBasic[index][2];
    } else if (index >= 250) {
        r = g = b = kGrey[index - 250];
    } else {
        // 24 hues 15 degrees apart, five brightnesses, each at full and at
        // half saturation.
        static constexpr int kValue[5] = {255, 165, 127, 76, 38};
        const int hue = (index - 10) / 10;
        const int shade = index % 10;
        const int hi = kValue[shade / 2];
        const int lo = shade % 2 == 0 ? 0 : hi / 2;
        const int sector = hue / 4;   // 60 degrees each
        const int quarter = hue % 4;  // 15-degree steps inside it
        const int rise = lo + (hi - lo) * quarter / 4;
        const int fall = lo + (hi - lo) * (4 - quarter) / 4;
        switch (sector) {
            case 0: r = hi, g = rise, b = lo; break;
            case 1: r = fall, g = hi, b = lo; break;
            case 2: r = lo, g = hi, b = rise; break;
            case 3: r = lo, g = fall, b = hi; break;
            case 4: r = rise, g = lo, b = hi; break;
            default: r = hi, g = lo, b = fall; break;
        }
    }
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", r, g, b);
    return buffer;
}

Drawing draw(FileSet& files, std::size_t file, std::size_t part_index, const DrawOptions& options) {
    return Painter(files, options).run(file, part_index);
}

}  // namespace tarnex::view
