/*
 * Turns a part with its nested sub-parts into an SVG picture in one of four views. Collector
 * projects points to the plane of the view and gathers lines, outlines, ellipses, curve control
 * points, dots and symbol cells into a Scene, whose extent grows with them. Renderer derives its
 * scale and offset from that finished extent, so collecting has to end before painting starts. It
 * then writes the shapes as path text grouped by colour, dropping shapes that are too small and
 * repeated lines and dots, with counts in the Drawing. draw() joins the two steps and passes on
 * the notes about sub-parts left undrawn.
 */
#include "view/draw.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "view/text_out.h"

namespace tarnex::view {

namespace {

constexpr int kMaxDepth = 32;           // levels of sub-parts below the drawn part
constexpr long kMaxElements = 1500000;  // records taken into one picture
constexpr double kMargin = 16.0;        // pixels around the drawing
constexpr double kSmallest = 0.5;       // pixels: anything smaller is left out
constexpr double kCell = 100.0;         // side of a text-symbol cell
constexpr double kPixelsPerStep = 4;    // length of the straight pieces of circles and curves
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
double length(Vec2 a) { return std::hypot(a.x, a.y); }

// A map from a part's coordinates to the plane of the view: m * local + t,
// with the second coordinate growing downward on the screen.
struct Placement {
    double m[2][3];
    Vec2 t;

    Vec2 apply(Vec3 v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + t.x,
                m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + t.y};
    }
    // Leaves out t: radii and cell edges are directions, which must turn and scale with the part
    // but not shift with its position.
    Vec2 linear(Vec3 v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z};
    }
    // The placement of a sub-part: its matrix rows are the images of its
    // axes, its insertion point `at` is in this placement's coordinates.
    Placement child(const std::array<double, 9>& rows, Vec3 at) const {
        Placement c;
        for (std::size_t i = 0; i < 2; ++i) {
            for (std::size_t j = 0; j < 3; ++j) {
                // Column j becomes the projected image of the sub-part's axis j. In the top view,
                // a first row of 0, 1, 0 gives column 0 the values 0 and -1, so that sub-part's x
                // axis points up the screen.
                c.m[i][j] = m[i][0] * rows[3 * j] + m[i][1] * rows[3 * j + 1] + m[i][2] * rows[3 * j + 2];
            }
        }
        c.t = apply(at);
        return c;
    }
};

// The second row is negated because screen y grows downward. In the iso view x runs right and up,
// y left and up, both at 30 degrees, and z straight up; a unit step along an axis has length 1 on
// the picture for each of the three.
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

// Starts inside out, with lo at plus and hi at minus infinity, so the first point added sets both
// corners. A box of one point is not empty and has size 0.
struct Box2 {
    Vec2 lo{HUGE_VAL, HUGE_VAL};
    Vec2 hi{-HUGE_VAL, -HUGE_VAL};
    bool empty() const { return lo.x > hi.x; }
    void add(Vec2 v) {
        // One infinite or NaN coordinate would otherwise spoil the extent, and with it the scale
        // of the whole picture.
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y)};
    }
    double size() const { return empty() ? 0 : std::max(hi.x - lo.x, hi.y - lo.y); }
};

// Listed in order around the cell, so that joining them in sequence and closing the path gives the
// outline without crossing lines.
const std::array<Vec3, 4> kCellCorners = {Vec3{0, 0, 0}, {kCell, 0, 0}, {kCell, kCell, 0}, {0, kCell, 0}};

// Point numbers count from 1, so number 1 is points[0]. The number has to be between 1 and
// part.points.size().
Vec3 point_of(const tx3::Part& part, long number) {
    const tx3::Point& p = part.points[static_cast<std::size_t>(number - 1)];
    return {p.x, p.y, p.z};
}

// ---------------------------------------------------------------------------
// What is drawn, in the plane of the view before it is fitted to the picture.

struct Segment {
    Vec2 a, b;
    int colour;
};
struct Run {  // a face's outline or a curve's control points, in Scene::points
    std::size_t first, count;
    int colour;
};
struct Ellipse {  // centre + cos(t) u + sin(t) v for t from 0 to sweep
    Vec2 centre, u, v;
    double sweep;
    bool full;
    int colour;
};
struct Dot {
    Vec2 at;
    int colour;
};
struct Cell {  // a text symbol drawn as its cell and its character
    std::array<Vec2, 4> corners;
    Vec2 centre, up, across;
    std::string name;
    int colour;
};

// Faces and curves keep their vertices in the shared points list, as a start index and a count.
// Indices stay valid while the list grows, where pointers into it would not.
struct Scene {
    std::vector<Vec2> points;
    std::vector<Run> faces, curves;
    std::vector<Segment> segments;
    std::vector<Ellipse> ellipses;
    std::vector<Dot> dots;
    std::vector<Cell> cells;
    Box2 extent;
};

// Expands the drawn part into a scene: the part, then its sub-parts level by
// level, up to kMaxDepth levels and kMaxElements records (a drawing whose
// parts nest many levels deep places more copies than any picture can show).
class Collector {
public:
    Collector(FileSet& files, ViewKind view) : files_(files), view_(view) {}

    // Works through placed_ as a queue: take() appends the sub-parts it meets, and the loop
    // reaches them after the parts queued earlier. The scene is moved out at the end, so a
    // Collector serves for one run. Parts must keep their addresses meanwhile, since placed_ and
    // targets_ hold pointers to them.
    Scene run(const tx3::Part& root, std::string& notes) {
        placed_.push_back({&root, projection(view_), 0, 0});
        long taken = 0;
        for (std::size_t index = 0; index < placed_.size(); ++index) {
            const Placed here = placed_[index];  // placed_ grows while the part is taken
            const tx3::Part& part = *here.part;
            const long records = static_cast<long>(part.points.size() + part.lines.size() + part.circles.size() +
                                                   part.faces.size() + part.curves.size() + part.subparts.size());
            // The drawn part itself is taken whatever its size. With 1400000 records taken, a
            // sub-part of 200000 ends the loop; it and the ones queued behind it are counted in
            // the note, but not the sub-parts they would have added.
            if (index != 0 && taken + records > kMaxElements) {
                notes_ += "tx3view: " + std::to_string(placed_.size() - index) +
                          " sub-parts not drawn: the picture takes at most " + std::to_string(kMaxElements) +
                          " elements\n";
                break;
            }
            taken += records;
            take(part, here.place, here.depth, index);
        }
        notes = notes_;
        return std::move(scene_);
    }

private:
    struct Placed {
        const tx3::Part* part;
        Placement place;
        int depth;
        std::size_t parent;  // the placed part that refers to it; itself for the drawn part
    };

    // Follows the parent indices up to the drawn part, which is its own parent and so ends the
    // walk. Only ancestors count: the same part placed twice side by side is no cycle.
    bool in_chain(std::size_t index, const tx3::Part* part) const {
        for (;;) {
            if (placed_[index].part == part) return true;
            if (placed_[index].parent == index) return false;
            index = placed_[index].parent;
        }
    }

    // Resolves the sub-parts of a part once and keeps the result, in the order of part.subparts,
    // for further copies of that part. The returned reference stays valid when more entries are
    // added, as unordered_map does not move its elements.
    const std::vector<Target>& targets_of(const tx3::Part& part) {
        auto found = targets_.find(&part);
        if (found != targets_.end()) return found->second;
        std::vector<Target> t;
        t.reserve(part.subparts.size());
        for (const tx3::SubPart& sub : part.subparts) t.push_back(files_.resolve(part, sub));
        return targets_.emplace(&part, std::move(t)).first->second;
    }

    Vec2 add_point(Vec2 p) {
        scene_.extent.add(p);
        return p;
    }

    // at_ and used_ describe the part being taken and are refilled on each call. Sharing them
    // works because sub-parts are queued and not taken from inside this call.
    void take(const tx3::Part& part, const Placement& place, int depth, std::size_t self) {
        at_.resize(part.points.size());
        for (std::size_t i = 0; i < part.points.size(); ++i) {
            const tx3::Point& p = part.points[i];
            at_[i] = place.apply({p.x, p.y, p.z});
        }
        // Indexed by point number, which starts at 1, hence the extra slot; at_ is indexed from 0.
        used_.assign(part.points.size() + 1, false);
        auto screen = [this](long number) {
            used_[static_cast<std::size_t>(number)] = true;
            return add_point(at_[static_cast<std::size_t>(number - 1)]);
        };
        for (const tx3::Face& f : part.faces) {
            // The run has to be recorded before its points are appended, because its start is the
            // current size of scene_.points.
            scene_.faces.push_back({scene_.points.size(), f.points.size(), f.colour});
            for (long p : f.points) scene_.points.push_back(screen(p));
        }
        for (const tx3::Line& l : part.lines) scene_.segments.push_back({screen(l.start), screen(l.end), l.colour});
        for (const tx3::Circle& c : part.circles) {
            for (long p : c.points) {
                if (p != 0) screen(p);
            }
            circle(part, c, place);
        }
        for (const tx3::Curve& c : part.curves) {
            scene_.curves.push_back({scene_.points.size(), c.vertices.size(), c.colour});
            for (long p : c.vertices) scene_.points.push_back(screen(p));
        }
        const std::vector<Target>& targets = targets_of(part);
        for (std::size_t s = 0; s < part.subparts.size(); ++s) {
            // An insertion point counts as used, so it gets no dot, but it does not widen the
            // extent: the sub-part may draw nothing near it.
            used_[static_cast<std::size_t>(part.subparts[s].point)] = true;
            subpart(part, part.subparts[s], targets[s], place, depth, self);
        }
        // Has to come last. Points not referred to by a face, line, circle, curve or sub-part are
        // drawn as dots, and used_ is complete only after those have been gone through.
        for (std::size_t i = 0; i < part.points.size(); ++i) {
            if (!used_[i + 1]) scene_.dots.push_back({add_point(at_[i]), part.points[i].colour});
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
        if (!(r > 0) || !std::isfinite(r)) return;
        const Vec3 u = (1 / r) * a;
        Vec3 v;
        double sweep = 2 * kPi;
        if (!c.is_arc()) {
            const double rb = length(b);
            // b points to 270 degrees, so its opposite is the direction of 90 degrees. When b has
            // no length, u turned by 90 degrees in the xy plane stands in.
            v = rb > 0 ? (-1 / rb) * b : Vec3{-u.y, u.x, 0};
        } else {
            Vec3 n = cross(a, b);
            double nl = length(n);
            // The length of the cross product grows with both radii, so the bound is scaled by
            // them; a fixed one would treat very small arcs as straight.
            if (nl <= 1e-12 * r * std::max(r, length(b))) {
                // Start, centre and end on one line: the normal closest to up.
                const Vec3 up = std::fabs(u.z) < 0.999 ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
                // Removing the part of up that lies along u leaves a vector perpendicular to u.
                // The switch to the y axis above keeps the remainder from vanishing when u is
                // itself almost vertical.
                n = up - dot(up, u) * u;
                nl = length(n);
            }
            n = (1 / nl) * n;
            // Fixes the sense of rotation. For a start at (1,0,0) and an end at (0,-1,0) the cross
            // product is (0,0,-1); it is flipped to +z, v becomes (0,1,0), and the sweep is 270
            // degrees and not 90 the other way.
            if (n.z < 0 || (n.z == 0 && (n.y < 0 || (n.y == 0 && n.x < 0)))) n = -1 * n;
            v = cross(n, u);
            sweep = std::atan2(dot(b, v), dot(b, u));
            // atan2 gives an angle above -pi and up to pi, while the sweep has to be positive: -90
            // degrees becomes 270.
            if (sweep <= 0) sweep += 2 * kPi;
            // A start and end that coincide mean a full turn. Rounding could make atan2 return a
            // tiny positive angle here, which the test above would leave as an almost empty arc.
            if (length(b - a) <= 1e-12 * r) sweep = 2 * kPi;
        }
        Ellipse e{place.apply(centre), place.linear(r * u), place.linear(r * v), sweep, !c.is_arc(), c.colour};
        // The box of the whole ellipse holds the arc.
        const double hx = std::hypot(e.u.x, e.v.x);
        // Over a full turn, cos(t) u + sin(t) v reaches hypot(u.y, v.y) from the centre in y, and
        // likewise in x. With 3 and 4 as the two components the half height is 5.
        const double hy = std::hypot(e.u.y, e.v.y);
        add_point({e.centre.x - hx, e.centre.y - hy});
        add_point({e.centre.x + hx, e.centre.y + hy});
        scene_.ellipses.push_back(e);
    }

    void subpart(const tx3::Part& part, const tx3::SubPart& sub, const Target& target, const Placement& place,
                 int depth, std::size_t self) {
        const Placement inner = place.child(sub.matrix, point_of(part, sub.point));
        // Only a missing file gets a substitute symbol; other references that lead to no part are
        // passed over without a drawing or a note.
        if (target.kind != Target::part) {
            // A reference into a file that is not there: the outline of its
            // symbol cell and the character its name gives.
            if (!target.file_absent) return;
            Cell cell;
            for (std::size_t k = 0; k < 4; ++k) cell.corners[k] = add_point(inner.apply(kCellCorners[k]));
            cell.centre = inner.apply({kCell / 2, kCell / 2, 0});
            cell.up = inner.linear({0, kCell, 0});
            cell.across = inner.linear({kCell, 0, 0});
            cell.name = sub.name;
            cell.colour = part.points[static_cast<std::size_t>(sub.point - 1)].colour;
            scene_.cells.push_back(std::move(cell));
            return;
        }
        const tx3::Part& child = files_.files()[target.file].parts[target.part_index];
        // Tested before the depth, so that a cycle is reported as such and stops at its first
        // repetition and does not run on to the depth limit. The note appears once per part name.
        if (in_chain(self, &child)) {
            const std::string name = tx3::trimmed_name(child);
            if (std::find(self_named_.begin(), self_named_.end(), name) == self_named_.end()) {
                self_named_.push_back(name);
                notes_ += "tx3view: part \"" + name + "\" refers to itself; it is drawn once\n";
            }
            return;
        }
        // The drawn part has depth 0, so depth 32 is still placed and 33 is not. The text of the
        // note spells out the limit and has to change together with kMaxDepth.
        if (depth + 1 > kMaxDepth) {
            if (!too_deep_) notes_ += "tx3view: sub-parts deeper than 32 levels are not drawn\n";
            too_deep_ = true;
            return;
        }
        placed_.push_back({&child, inner, depth + 1, self});
    }

    FileSet& files_;
    ViewKind view_;
    Scene scene_;
    std::vector<Placed> placed_;
    std::unordered_map<const tx3::Part*, std::vector<Target>> targets_;
    std::vector<Vec2> at_;
    std::vector<bool> used_;
    std::string notes_;
    std::vector<std::string> self_named_;
    bool too_deep_ = false;
};

// ---------------------------------------------------------------------------
// Writing the scene as SVG, fitted to the picture.

// Coordinates in tenths of a pixel, as the picture is written. Everything
// drawn lies inside the picture; the bound only keeps the rounding defined.
long tenths(double v) { return std::lround(std::clamp(v, -1e9, 1e9) * 10.0); }

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Writes at most one decimal and leaves out a zero one: 12.04 gives 12 and 12.36 gives 12.4.
void put_number(std::string& out, double v) {
    long n = tenths(v);
    // The sign is written separately because the whole part alone can lose it: -0.3 is -3 tenths,
    // and -3 / 10 is 0. A value that rounds to zero gets no minus.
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

void put_point(std::string& out, Vec2 p) {
    put_number(out, p.x);
    out += ' ';
    put_number(out, p.y);
}

// One colour's paths: filled faces, strokes, dots.
struct Ink {
    std::string faces, strokes, dots;
    long last_x = LONG_MIN, last_y = LONG_MIN;  // where the stroke path stands

    // Omits the move when the path already ends at this point as written. Lines from 0,0 to 10,0
    // and on to 10,5 become M0 0L10 0L10 5, which is shorter and gives a proper join.
    void start(Vec2 a) {
        if (tenths(a.x) == last_x && tenths(a.y) == last_y) return;
        strokes += 'M';
        put_point(strokes, a);
    }
    void line_to(Vec2 b) {
        strokes += 'L';
        put_point(strokes, b);
        last_x = tenths(b.x);
        last_y = tenths(b.y);
    }
    void close() {
        strokes += 'Z';
        // After Z the SVG pen is back at the start of the subpath, not at the last point written.
        // LONG_MIN lies outside the range tenths() allows, so the next start() writes a move.
        last_x = LONG_MIN;
    }
};

// A shape's identity after rounding, for finding repeats: both ends of a line, or the pixel and
// colour of a dot with the last field 0.
struct Key {
    long a, b, c, d;
    bool operator==(const Key&) const = default;
};
struct KeyHash {
    std::size_t operator()(const Key& k) const {
        uint64_t h = 1469598103934665603ULL;
        for (long v : {k.a, k.b, k.c, k.d}) h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ULL;
        return static_cast<std::size_t>(h);
    }
};

// Evaluates the spline of degree p at x by repeated blending of the p + 1 control points that
// govern the span. p may be at most 3, the size of d allowing no more, and x must lie between
// t[span] and t[span + 1]. With degree 1, knots 0 0 1 1 and x = 0.5, alpha is 0.5 and the result
// is the midpoint.
Vec2 de_boor(const std::vector<Vec2>& c, const std::vector<double>& t, std::size_t p, std::size_t span, double x) {
    std::array<Vec2, 4> d;
    for (std::size_t j = 0; j <= p; ++j) d[j] = c[j + span - p];
    for (std::size_t r = 1; r <= p; ++r) {
        // Runs downward because d[j] needs d[j - 1] from the previous round; upward it would
        // already be overwritten.
        for (std::size_t j = p; j >= r; --j) {
            const std::size_t i = j + span - p;
            const double denom = t[i + p - r + 1] - t[i];
            const double alpha = denom == 0 ? 0 : (x - t[i]) / denom;
            d[j] = {(1 - alpha) * d[j - 1].x + alpha * d[j].x, (1 - alpha) * d[j - 1].y + alpha * d[j].y};
        }
    }
    return d[p];
}

// The constructor fixes size, scale and offset, paint() fills the path and text buffers, and svg()
// only puts those together, so paint() has to come first.
class Renderer {
public:
    Renderer(const Scene& scene, const DrawOptions& options, Drawing& out) : scene_(scene), out_(out) {
        Box2 e = scene.extent;
        if (e.empty()) e.add({0, 0});
        const double room = std::max(1.0, options.width - 2 * kMargin);
        const double extent = e.size();
        // The longer side fills the room, so the other one fits too. A single point, with extent
        // 0, is drawn at scale 1.
        scale_ = extent > 0 && std::isfinite(extent) ? room / extent : 1.0;
        out.width = options.width;
        out.height = static_cast<int>(std::ceil((e.hi.y - e.lo.y) * scale_ + 2 * kMargin));
        // A narrow drawing is centred sideways, while the height follows the drawing. At width 800
        // the room is 768; a scene 100 by 200 gets scale 3.84, height 800 and 384 pixels to spare,
        // so it starts at x = 208.
        const double spare = room - (e.hi.x - e.lo.x) * scale_;
        offset_ = {kMargin + spare / 2 - e.lo.x * scale_, kMargin - e.lo.y * scale_};
    }

    void paint() {
        for (const Run& f : scene_.faces) face(f);
        for (const Segment& s : scene_.segments) segment(s);
        for (const Ellipse& e : scene_.ellipses) ellipse(e);
        for (const Run& c : scene_.curves) curve(c);
        for (const Cell& c : scene_.cells) cell(c);
        for (const Dot& d : scene_.dots) dot(pixel(d.at), d.colour);
    }

    std::string svg(const std::string& name, ViewKind view, bool standalone) const {
        std::string out;
        if (standalone) out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        const std::string w = std::to_string(out_.width);
        const std::string h = std::to_string(out_.height);
        out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
               " " + h + "\">\n";
        out += "<title>" + xml_text(name) + ", " + view_name(view) + " view</title>\n";
        out += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n";
        out += "<g fill=\"none\" stroke-width=\"1\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
        // Three passes over the colours keep faces of one colour from covering lines of another:
        // faces at the bottom, then strokes, then dots. The map's order by colour index also makes
        // the output repeatable.
        for (const auto& [colour, i] : inks_) {
            const std::string c = palette_colour(colour);
            put_paths(out, "fill=\"" + c + "\" fill-opacity=\"0.25\" stroke=\"" + c + "\"", i.faces);
        }
        for (const auto& [colour, i] : inks_) put_paths(out, "stroke=\"" + palette_colour(colour) + "\"", i.strokes);
        for (const auto& [colour, i] : inks_) {
            put_paths(out, "stroke=\"" + palette_colour(colour) + "\" stroke-width=\"3\"", i.dots);
        }
        out += "</g>\n";
        if (!texts_.empty()) out += "<g font-family=\"sans-serif\" text-anchor=\"middle\">\n" + texts_ + "</g>\n";
        return out + "</svg>\n";
    }

private:
    // Path elements of at most about kPathLength characters of data each, cut
    // before a move: XML readers refuse longer attribute values.
    static void put_paths(std::string& out, const std::string& attributes, const std::string& data) {
        constexpr std::size_t kPathLength = 1 << 18;
        std::size_t from = 0;
        while (from < data.size()) {
            std::size_t to = data.size();
            if (to - from > kPathLength) {
                // Coordinates are absolute, so a piece that starts with a move stands on its own.
                // The search begins at the limit, hence a piece can run past it up to the next
                // move, or to the end if there is none.
                to = data.find('M', from + kPathLength);
                if (to == std::string::npos) to = data.size();
            }
            out += "<path " + attributes + " d=\"";
            out.append(data, from, to - from);
            out += "\"/>\n";
            from = to;
        }
    }

    Vec2 pixel(Vec2 p) const { return {p.x * scale_ + offset_.x, p.y * scale_ + offset_.y}; }
    Vec2 stretch(Vec2 v) const { return {v.x * scale_, v.y * scale_}; }

    static bool tiny(const Box2& b) { return b.empty() || b.size() < kSmallest; }

    void face(const Run& f) {
        Box2 b;
        // scratch_ is shared by the shape methods to save allocations. Its contents last only
        // until the next shape is drawn.
        std::vector<Vec2>& pts = scratch_;
        pts.clear();
        bool all_finite = true;
        for (std::size_t k = 0; k < f.count; ++k) {
            pts.push_back(pixel(scene_.points[f.first + k]));
            b.add(pts.back());
            all_finite = all_finite && finite(pts.back());
        }
        if (tiny(b) || !all_finite) {
            ++out_.left_out;
            return;
        }
        std::string& out = inks_[f.colour].faces;
        for (std::size_t k = 0; k < pts.size(); ++k) {
            out += k == 0 ? 'M' : 'L';
            put_point(out, pts[k]);
        }
        out += 'Z';
    }

    void segment(const Segment& s) {
        const Vec2 a = pixel(s.a);
        const Vec2 b = pixel(s.b);
        if (!finite(a) || !finite(b) || !(std::hypot(b.x - a.x, b.y - a.y) >= kSmallest)) {
            ++out_.left_out;
            return;
        }
        Key key{tenths(a.x), tenths(a.y), tenths(b.x), tenths(b.y)};
        // Puts the smaller end first, so a line and its reverse share a key: ends 10,5 and 2,5
        // give 20, 50, 100, 50 in either direction. Colour is not part of the key; the line drawn
        // first keeps its colour.
        if (std::make_pair(key.c, key.d) < std::make_pair(key.a, key.b)) key = {key.c, key.d, key.a, key.b};
        if (!segments_.insert(key).second) {
            ++out_.merged;
            return;
        }
        Ink& i = inks_[s.colour];
        i.start(a);
        i.line_to(b);
    }

    void dot(Vec2 p, int colour) {
        if (!finite(p)) return;
        // One dot per pixel and colour.
        if (!dots_.insert(Key{tenths(p.x) / 10, tenths(p.y) / 10, colour, 0}).second) {
            ++out_.merged;
            return;
        }
        std::string& out = inks_[colour].dots;
        out += 'M';
        put_point(out, p);
        // A line of no length shows as a round dot as wide as its stroke, thanks to the round line
        // caps set on the enclosing group.
        out += "h0";
    }

    // Needs at least one point. A single non-finite point drops the whole shape, since leaving out
    // just that point would join its neighbours by a false line.
    void polyline(const std::vector<Vec2>& pts, int colour, bool closed) {
        if (!std::all_of(pts.begin(), pts.end(), finite)) {
            ++out_.left_out;
            return;
        }
        Ink& i = inks_[colour];
        i.start(pts.front());
        for (std::size_t k = 1; k < pts.size(); ++k) i.line_to(pts[k]);
        if (closed) i.close();
    }

    void ellipse(const Ellipse& e) {
        const Vec2 u = stretch(e.u);
        const Vec2 v = stretch(e.v);
        const double radius = std::max(length(u), length(v));
        if (!(2 * radius >= kSmallest)) {
            ++out_.left_out;
            return;
        }
        const Vec2 c = pixel(e.centre);
        // Arc length over the piece length: a full circle of radius 100 is about 628 pixels long
        // and gets 158 pieces. The lower bound keeps small circles round, the upper one limits the
        // output for large ones.
        const int steps =
            std::clamp(static_cast<int>(std::ceil(e.sweep * radius / kPixelsPerStep)), kMinSteps, kMaxSteps);
        std::vector<Vec2>& pts = scratch_;
        pts.clear();
        for (int k = 0; k <= steps; ++k) {
            const double t = e.sweep * k / steps;
            pts.push_back({c.x + std::cos(t) * u.x + std::sin(t) * v.x, c.y + std::cos(t) * u.y + std::sin(t) * v.y});
        }
        polyline(pts, e.colour, e.full);
    }

    // The uniform B-spline of the control points, clamped to the first and
    // the last: degree 3, 2 for three points, a line for two.
    void curve(const Run& run) {
        if (run.count == 0) return;
        std::vector<Vec2> control;
        Box2 b;
        for (std::size_t k = 0; k < run.count; ++k) {
            control.push_back(pixel(scene_.points[run.first + k]));
            b.add(control.back());
        }
        if (run.count == 1) {
            dot(control[0], run.colour);
            return;
        }
        if (tiny(b)) {
            ++out_.left_out;
            return;
        }
        const std::size_t n = control.size();
        // n control points need n + degree + 1 knots. Five points give degree 3, two spans and the
        // knots 0 0 0 0 1 2 2 2 2; repeating the end values makes the curve begin and finish on
        // its outer control points.
        const std::size_t degree = std::min<std::size_t>(3, n - 1);
        const std::size_t spans = n - degree;
        std::vector<double> knots;
        for (std::size_t k = 0; k <= degree; ++k) knots.push_back(0);
        for (std::size_t k = 1; k < spans; ++k) knots.push_back(static_cast<double>(k));
        for (std::size_t k = 0; k <= degree; ++k) knots.push_back(static_cast<double>(spans));
        double polygon = 0;
        for (std::size_t k = 1; k < n; ++k) {
            polygon += std::hypot(control[k].x - control[k - 1].x, control[k].y - control[k - 1].y);
        }
        // The control polygon is at least as long as the curve, so it serves as a cheap estimate.
        // For 100 pixels over two spans, 50 / 4 rounds up to 13 pieces in each.
        const int per_span =
            degree == 1 ? 1
                        : std::clamp(static_cast<int>(std::ceil(polygon / static_cast<double>(spans) / kPixelsPerStep)),
                                     2, kMaxSteps / 4);
        std::vector<Vec2>& pts = scratch_;
        pts.clear();
        for (std::size_t s = 0; s < spans; ++s) {
            // Later spans skip k = 0, because that point is the last one of the span before.
            for (int k = s == 0 ? 0 : 1; k <= per_span; ++k) {
                const double x = static_cast<double>(s) + static_cast<double>(k) / per_span;
                pts.push_back(de_boor(control, knots, degree, s + degree, x));
            }
        }
        polyline(pts, run.colour, false);
    }

    void cell(const Cell& c) {
        std::vector<Vec2>& pts = scratch_;
        pts.clear();
        Box2 b;
        for (Vec2 p : c.corners) {
            pts.push_back(pixel(p));
            b.add(pts.back());
        }
        if (tiny(b)) {
            ++out_.left_out;
            return;
        }
        polyline(pts, c.colour, true);
        const Vec2 up = stretch(c.up);
        const Vec2 across = stretch(c.across);
        const double size = 0.8 * length(up);
        // A character below one pixel is left out, though its cell is still drawn. The test also
        // keeps length(up) from being zero in the divisions below.
        if (size < 1 || c.name.empty()) return;
        // The baseline a third of the size below the cell's centre puts the
        // middle of a capital letter there.
        const Vec2 centre = pixel(c.centre);
        // Subtracting along up moves toward the foot of the cell, even when it is turned. For an
        // upright cell 50 pixels high, up is (0, -50), the size 40 and the baseline 13.3 pixels
        // below the centre.
        const Vec2 base = {centre.x - size / 3 * up.x / length(up), centre.y - size / 3 * up.y / length(up)};
        // SVG also measures rotation with y downward, so the angle needs no change of sign. The
        // character is turned with the cell's lower edge, but not slanted or mirrored with it.
        const double angle = std::atan2(across.y, across.x) * 180 / kPi;
        std::string& out = texts_;
        out += "<text x=\"";
        put_number(out, base.x);
        out += "\" y=\"";
        put_number(out, base.y);
        out += "\" font-size=\"";
        put_number(out, size);
        out += "\" fill=\"" + palette_colour(c.colour) + "\"";
        if (tenths(angle) != 0) {
            out += " transform=\"rotate(";
            put_number(out, angle);
            out += ' ';
            put_point(out, base);
            out += ")\"";
        }
        out += ">" + xml_text(c.name) + "</text>\n";
    }

    const Scene& scene_;
    Drawing& out_;
    double scale_ = 1;
    Vec2 offset_{0, 0};
    std::map<int, Ink> inks_;
    std::unordered_set<Key, KeyHash> segments_;  // lines drawn, by their ends in tenths of a pixel
    std::unordered_set<Key, KeyHash> dots_;      // dots drawn, by pixel and colour
    std::string texts_;
    std::vector<Vec2> scratch_;
};

void render(const Scene& scene, const std::string& name, const DrawOptions& options, Drawing& d) {
    Renderer r(scene, options, d);
    r.paint();
    d.svg = r.svg(name, options.view, options.standalone);
}

}  // namespace

// Takes exactly the names that view_name() gives and leaves view untouched on failure. A new view
// has to be added to this list as well as to the switches over ViewKind.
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

// Gives a colour index as #rrggbb. Indices outside 1 to 255 are drawn as 7, which is black.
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
        // Indices 10 to 249 hold ten shades per hue, giving hues 0 to 23. Index 30 is hue 2 with
        // shade 0: sector 0, quarter 2, hi 255, lo 0, rise 127, so #ff7f00. Index 31, at half
        // saturation, has lo 127 and becomes #ffbf7f.
        const int hue = (index - 10) / 10;
        const int shade = index % 10;
        const int hi = kValue[shade / 2];
        const int lo = shade % 2 == 0 ? 0 : hi / 2;
        const int sector = hue / 4;   // 60 degrees each
        const int quarter = hue % 4;  // 15-degree steps inside it
        // Within a sector one component stays at hi, one at lo, and the third climbs or drops
        // between them in quarters.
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

// file and part_index have to be valid indices into files. Collecting may resolve references to
// further files through the FileSet, which is why it is taken as non-const.
Drawing draw(FileSet& files, std::size_t file, std::size_t part_index, const DrawOptions& options) {
    Drawing d;
    Scene scene = Collector(files, options.view).run(files.files()[file].parts[part_index], d.notes);
    render(scene, tx3::trimmed_name(files.files()[file].parts[part_index]), options, d);
    return d;
}

}  // namespace tarnex::view
