// The part model: the records, point merging, the store operations and their
// counters, the reset after every part, the limit of 32,767 per kind and the
// stores that find no memory.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "driver/alloc_budget.h"
#include "driver/console.h"
#include "driver/settings.h"
#include "driver/status_line.h"
#include "model/part_model.h"
#include "model/records.h"
#include "tests/test_support.h"

namespace tarnex {
namespace {

// Fields and widths of the records (aggregate initialisation in the tests
// below also fixes their order).
static_assert(std::is_same_v<decltype(point_rec::x), double> && std::is_same_v<decltype(point_rec::y), double> &&
              std::is_same_v<decltype(point_rec::z), double>);
static_assert(std::is_same_v<decltype(point_rec::layer), int16_t> &&
              std::is_same_v<decltype(point_rec::colour), int16_t>);
// Line ends are point numbers in 16 signed bits, the width of the model's counters, so a stored
// point's number always fits.
static_assert(std::is_same_v<decltype(line_rec::start), int16_t> && std::is_same_v<decltype(line_rec::end), int16_t> &&
              std::is_same_v<decltype(line_rec::layer), int16_t> &&
              std::is_same_v<decltype(line_rec::colour), int16_t>);
static_assert(std::is_same_v<decltype(plane_rec::first), int16_t> &&
              std::is_same_v<decltype(plane_rec::second), int16_t> &&
              std::is_same_v<decltype(plane_rec::layer), int16_t> &&
              std::is_same_v<decltype(plane_rec::colour), int16_t>);
// Comparing with int16_t[5] checks the length as well as the element type; a sixth point or a
// wider element would stop the build here.
static_assert(std::is_same_v<decltype(circle_rec::points), int16_t[5]> &&
              std::is_same_v<decltype(circle_rec::layer), int16_t> &&
              std::is_same_v<decltype(circle_rec::colour), int16_t>);
// The name has nine chars: eight characters that are kept and the terminating zero.
// AddSubStoresPointMatrixNumbersAndEightCharacters shows the cut.
static_assert(std::is_same_v<decltype(sub_rec::sub_num), int16_t> &&
              std::is_same_v<decltype(sub_rec::file_num), int16_t> &&
              std::is_same_v<decltype(sub_rec::name), char[9]> && std::is_same_v<decltype(sub_rec::point), int16_t> &&
              std::is_same_v<decltype(sub_rec::matrix), double[9]>);
static_assert(std::is_same_v<decltype(curve_rec::layer), int16_t> &&
              std::is_same_v<decltype(curve_rec::colour), int16_t> &&
              std::is_same_v<decltype(curve_vertex::point), int16_t>);
// The limit of 32,767 per kind is the largest value an int16_t holds. One store more would wrap
// the counter to a negative number, so the stores must refuse before counting.
static_assert(std::is_same_v<decltype(PartModel::point_count), int16_t> &&
              std::is_same_v<decltype(PartModel::line_count), int16_t> &&
              std::is_same_v<decltype(PartModel::plane_count), int16_t> &&
              std::is_same_v<decltype(PartModel::circle_count), int16_t> &&
              std::is_same_v<decltype(PartModel::sub_count), int16_t> &&
              std::is_same_v<decltype(PartModel::curve_count), int16_t>);

constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using test::occurrences;

// The members are declared in the order they depend on each other: status is built from console
// and budget, and the model is last, so it is destroyed before the objects it was built from.
class PartModelTest : public ::testing::Test {
protected:
    // Fills the settings before the model is built from them, then replaces the previous model, so
    // a reference from an earlier call dangles. Console and budget are not renewed: messages add
    // up over the calls in one test, which is why looping tests compare with a count taken
    // beforehand.
    PartModel& make(double tolerance = 0.0, const std::string& symbol_file = "") {
        settings.tolerance = tolerance;
        settings.symbol_file = symbol_file;
        settings.file_out_name = "OUT";
        model = std::make_unique<PartModel>(status, budget, settings);
        return *model;
    }
    const std::string& err() const { return console.err_text(); }

    MemoryConsole console;
    AllocBudget budget;
    StatusLine status{console, budget};
    RunSettings settings;
    std::unique_ptr<PartModel> model;
};

// The whole-number cases have exact roots, so plain equality is enough: 9 + 16 + 144 = 169 gives
// 13, and 4 + 4 + 1 = 9 gives 3. Infinity minus infinity is NaN, and that has to come through as
// NaN, because the merging cases below count on such points being near nothing.
TEST_F(PartModelTest, DistanceIsEuclidean) {
    EXPECT_EQ(distance(1, 2, 3, 1, 2, 3), 0.0);
    EXPECT_EQ(distance(0, 0, 0, 3, 4, 12), 13.0);
    EXPECT_EQ(distance(3, 4, 12, 0, 0, 0), 13.0);
    EXPECT_EQ(distance(-1, -1, -1, 1, 1, 0), 3.0);
    EXPECT_TRUE(std::isnan(distance(kInf, 0, 0, kInf, 0, 0)));
}

// numbers[i] is what add_point must return for points[i], so both lists need the same length.
// point_count is the number of points left after merging.
struct MergeCase {
    const char* what;
    double tolerance;
    std::vector<std::array<double, 3>> points;
    std::vector<int> numbers;
    int point_count;
};

// add_point returns the number, counted from 1, of the first stored point within the tolerance, or
// stores a new one. The order of the points in a case therefore decides the result.
TEST_F(PartModelTest, AddPointMergesWithinTheTolerance) {
    // With tolerance 1, x = 0.9 lies 0.9 from point 1 and 0.6 from point 2, yet gets 1 because the
    // earlier point wins. With tolerance 0.5, x = 0.6 is too far from point 1 but 0.4 from point
    // 2, so it gets 2. A negative tolerance is below every distance, so even equal points stay
    // apart.
    const std::vector<MergeCase> cases = {
        {"tolerance 0: the same coordinates twice", 0.0, {{1, 2, 3}, {1, 2, 3}}, {1, 1}, 1},
        {"tolerance 0: different coordinates", 0.0, {{1, 2, 3}, {1, 2, 3.0000001}}, {1, 2}, 2},
        {"tolerance 0: 0 and -0 are the same place", 0.0, {{0, 0, 0}, {-0.0, -0.0, -0.0}}, {1, 1}, 1},
        {"tolerance 0: 0.1 + 0.2 is not 0.3", 0.0, {{0.1 + 0.2, 0, 0}, {0.3, 0, 0}}, {1, 2}, 2},
        {"tolerance 0.5: only the second point is near", 0.5, {{0, 0, 0}, {1, 0, 0}, {0.6, 0, 0}}, {1, 2, 2}, 2},
        {"tolerance 1: the first point within wins over a nearer later one",
         1.0,
         {{0, 0, 0}, {1.5, 0, 0}, {0.9, 0, 0}},
         {1, 2, 1},
         2},
        {"a distance equal to the tolerance merges", 0.5, {{0, 0, 0}, {0.5, 0, 0}, {0, -0.5, 0}}, {1, 1, 1}, 1},
        {"a distance equal to the tolerance merges, 3-4-5", 5.0, {{1, 1, 1}, {4, 5, 1}, {1, 4, 5}}, {1, 1, 1}, 1},
        {"just beyond the tolerance does not merge", 0.5, {{0, 0, 0}, {std::nextafter(0.5, 1.0), 0, 0}}, {1, 2}, 2},
        {"a negative tolerance never merges", -1.0, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {1, 2, 3}, 3},
        {"NaN is within no distance", 0.0, {{kNaN, 0, 0}, {kNaN, 0, 0}}, {1, 2}, 2},
        {"infinite coordinates are no distance 0 apart", 0.0, {{kInf, 0, 0}, {kInf, 0, 0}}, {1, 2}, 2},
        {"an infinite tolerance merges every finite point into the first",
         kInf,
         {{0, 0, 0}, {1e308, 0, 0}, {-1e308, 5, 5}},
         {1, 1, 1},
         1},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new model for each case, so that no case merges with points of the one before.
        PartModel& m = make(c.tolerance);
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            const auto& p = c.points[i];
            EXPECT_EQ(m.add_point(p[0], p[1], p[2]), c.numbers[i]) << "point " << i;
        }
        EXPECT_EQ(m.point_count, c.point_count);
        // The counter and the list have to agree, since the counter is also the number of the last
        // point.
        EXPECT_EQ(m.points.size(), static_cast<std::size_t>(c.point_count));
    }
}

// Merging returns the old number and leaves the record alone: 1.25 is 0.25 from the stored 1, and
// neither its coordinate nor the layer and colour set in between may show up in the record.
TEST_F(PartModelTest, MergedPointKeepsItsFirstCoordinatesLayerAndColour) {
    PartModel& m = make(0.5);
    m.layer = 2;
    m.colour = 3;
    ASSERT_EQ(m.add_point(1, 1, 1), 1);
    m.layer = 5;
    m.colour = -6;
    EXPECT_EQ(m.add_point(1.25, 1, 1), 1);
    ASSERT_EQ(m.points.size(), 1u);
    EXPECT_EQ(m.points[0].x, 1.0);
    EXPECT_EQ(m.points[0].layer, 2);
    EXPECT_EQ(m.points[0].colour, 3);
}

// The model's current layer and colour are stamped on each record at the time it is stored. The
// sign of the colour is dropped, so -5 is stored as 5, while the layer is taken as it is.
TEST_F(PartModelTest, RecordsTakeTheLayerAndTheAbsoluteColour) {
    PartModel& m = make();
    m.layer = 4;
    m.colour = -5;
    ASSERT_EQ(m.add_line(0, 0, 0, 1, 0, 0), 1);
    ASSERT_EQ(m.add_plane(1, 2), 1);
    // Point 3 does not exist here, as the line stored two points. add_circle takes the numbers as
    // given and does not look them up.
    ASSERT_EQ(m.add_circle(1, 2, 3, 0, 0), 1);
    ASSERT_EQ(m.add_curve_rec(), 1);
    for (const point_rec& p : m.points) EXPECT_EQ(p.colour, 5);
    EXPECT_EQ(m.points[0].layer, 4);
    EXPECT_EQ(m.lines[0].colour, 5);
    EXPECT_EQ(m.lines[0].layer, 4);
    EXPECT_EQ(m.planes[0].colour, 5);
    EXPECT_EQ(m.planes[0].layer, 4);
    EXPECT_EQ(m.circles[0].colour, 5);
    EXPECT_EQ(m.circles[0].layer, 4);
    EXPECT_EQ(m.curves[0].colour, 5);
    EXPECT_EQ(m.curves[0].layer, 4);
    EXPECT_TRUE(m.curves[0].vertices.empty());
}

// add_line returns 1 for success and not the number of the line: the second and third line give 1
// as well.
TEST_F(PartModelTest, AddLineStoresBothEndsAndCountsTheLine) {
    PartModel& m = make(0.5);
    EXPECT_EQ(m.add_line(0, 0, 0, 2, 0, 0), 1);
    // Ends within the tolerance of each other merge; the line is still recorded.
    EXPECT_EQ(m.add_line(5, 0, 0, 5.25, 0, 0), 1);
    // The first end is 0.25 from point 2 and the second exactly 0.5 from point 1, so both merge
    // and the line runs from 2 to 1 without a new point.
    EXPECT_EQ(m.add_line(2, 0.25, 0, 0, 0, 0.5), 1);
    ASSERT_EQ(m.lines.size(), 3u);
    EXPECT_EQ(m.line_count, 3);
    EXPECT_EQ(m.point_count, 3);
    EXPECT_EQ(m.lines[0].start, 1);
    EXPECT_EQ(m.lines[0].end, 2);
    EXPECT_EQ(m.lines[1].start, 3);
    EXPECT_EQ(m.lines[1].end, 3);
    EXPECT_EQ(m.lines[2].start, 2);
    EXPECT_EQ(m.lines[2].end, 1);
}

// These two take point numbers, not coordinates, and keep the low 16 bits of each. Their counters
// stay at 0 because counting is the caller's part: a face can take more than one plane record.
TEST_F(PartModelTest, AddPlaneAndAddCircleStoreWithoutCounting) {
    PartModel& m = make();
    EXPECT_EQ(m.add_plane(65537, -1), 1);       // low 16 bits: 1 and -1
    // 70000 - 65536 = 4464, and 0x18000 keeps 0x8000, which is -32768 as a signed value.
    EXPECT_EQ(m.add_plane(70000, 0x18000), 1);  // 4464 and -32768
    ASSERT_EQ(m.planes.size(), 2u);
    EXPECT_EQ(m.planes[0].first, 1);
    EXPECT_EQ(m.planes[0].second, -1);
    EXPECT_EQ(m.planes[1].first, 4464);
    EXPECT_EQ(m.planes[1].second, -32768);
    EXPECT_EQ(m.plane_count, 0);

    EXPECT_EQ(m.add_circle(7, 8, 9, 9, 8), 1);
    ASSERT_EQ(m.circles.size(), 1u);
    const int16_t want[5] = {7, 8, 9, 9, 8};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.circles[0].points[i], want[i]) << i;
    EXPECT_EQ(m.circle_count, 0);
    EXPECT_EQ(m.point_count, 0);
}

// Parts are spread over files of 96. The position is (part - 1) % 96 + 1 and the file is (part -
// 1) / 96 + 1, with one more when a symbol file takes the first place.
TEST_F(PartModelTest, ConvertSubNumGivesPositionAndFile) {
    struct Case {
        int16_t part;
        int16_t sub_num;
        int16_t file_without_symbols;
    };
    // The cases sit on both sides of the file borders: 96 is the last of file 1 and 97 the first
    // of file 2. For 32767, 32766 / 96 is 341 with 30 left over, which gives position 31 in file
    // 342.
    const Case cases[] = {{1, 1, 1}, {2, 2, 1}, {96, 96, 1}, {97, 1, 2}, {192, 96, 2}, {193, 1, 3}, {32767, 31, 342}};
    for (bool symbols : {false, true}) {
        PartModel& m = make(0.0, symbols ? "FONT" : "");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.part) + (symbols ? " with a symbol file" : " without a symbol file"));
            // Both start at -1, which is no expected result, so an output that is left unset fails
            // the test.
            int16_t sub_num = -1, file_num = -1;
            m.convert_sub_num(c.part, sub_num, file_num);
            EXPECT_EQ(sub_num, c.sub_num);
            EXPECT_EQ(file_num, c.file_without_symbols + (symbols ? 1 : 0));
        }
    }
}

// add_sub takes a part number and turns it into a position and a file as convert_sub_num does, and
// stores or merges its point as add_point does. Unlike add_plane and add_circle it counts its
// record itself.
TEST_F(PartModelTest, AddSubStoresPointMatrixNumbersAndEightCharacters) {
    PartModel& m = make(0.0, "FONT");
    ASSERT_EQ(m.add_point(1, 2, 3), 1);
    const double matrix[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(m.add_sub(4, 5, 6, matrix, 98, "LONGBLOCKNAM"), 1);
    EXPECT_EQ(m.add_sub(1, 2, 3, kIdentity, 3, "DOOR"), 1);
    ASSERT_EQ(m.subs.size(), 2u);
    EXPECT_EQ(m.sub_count, 2);
    const sub_rec& a = m.subs[0];
    EXPECT_EQ(a.point, 2);
    EXPECT_EQ(a.sub_num, 2);   // part 98: position 2 of the first continuation file
    EXPECT_EQ(a.file_num, 3);  // after the symbol file and the main file
    // The ninth character and those after it are cut off, and STREQ also proves that a zero
    // follows the eighth.
    EXPECT_STREQ(a.name, "LONGBLOC");
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a.matrix[i], matrix[i]) << i;
    const sub_rec& b = m.subs[1];
    EXPECT_EQ(b.point, 1);  // merged with the point stored first
    EXPECT_EQ(b.sub_num, 3);
    EXPECT_EQ(b.file_num, 2);
    EXPECT_STREQ(b.name, "DOOR");
}

// add_text stores its character in the same list as add_sub, but its number is that of a symbol:
// 34 stays 34 and the file is 1. Through add_sub the same number would give file 2 when there is a
// symbol file.
TEST_F(PartModelTest, AddTextScalesTheMatrixAndNamesTheCharacter) {
    PartModel& m = make(0.0, "FONT");
    const double matrix[9] = {1, -2, 0.5, 0, 4, 0, 0, 0, 0.1};
    EXPECT_EQ(m.add_text(1, 0, 0, matrix, 34, 0x141, 2.5), 1);  // low 8 bits: 'A'
    ASSERT_EQ(m.subs.size(), 1u);
    EXPECT_EQ(m.sub_count, 1);
    const sub_rec& s = m.subs[0];
    EXPECT_EQ(s.point, 1);
    EXPECT_EQ(s.sub_num, 34);
    EXPECT_EQ(s.file_num, 1);
    EXPECT_STREQ(s.name, "A");
    // Exact comparison holds because each expected value is the same single multiplication, such
    // as -2 * 2.5 = -5.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(s.matrix[i], matrix[i] * 2.5) << i;
}

// Plane, circle and curve counters are set by hand because their stores do not count, so that
// reset has something to clear in each kind.
TEST_F(PartModelTest, ResetEmptiesThePartAndNumbersAgainFromOne) {
    PartModel& m = make();
    m.add_line(0, 0, 0, 1, 0, 0);
    m.add_plane(1, 2);
    m.plane_count = 1;
    m.add_circle(1, 2, 2, 0, 0);
    m.circle_count = 1;
    m.add_sub(2, 0, 0, kIdentity, 2, "B");
    m.add_curve_rec();
    m.curve_count = 1;
    m.reset();
    EXPECT_TRUE(m.points.empty() && m.lines.empty() && m.planes.empty() && m.circles.empty() && m.subs.empty() &&
                m.curves.empty());
    EXPECT_EQ(m.point_count + m.line_count + m.plane_count + m.circle_count + m.sub_count + m.curve_count, 0);
    // Nothing of the previous part is merged with.
    EXPECT_EQ(m.add_point(1, 0, 0), 1);
    // In the part before, (0,0,0) was point 1 and (1,0,0) point 2. The swapped numbers show that
    // the old points are gone.
    EXPECT_EQ(m.add_point(0, 0, 0), 2);
    EXPECT_EQ(m.add_point(1, 0, 0), 1);
    EXPECT_EQ(m.point_count, 2);
}

// One kind filled to the limit: every further store of it fails without
// wrapping, the error appears once per part, and the next part starts over.
struct FullCase {
    // The word that ends the message "part full: ", so it must match the model's text exactly.
    const char* kind;
    // Stores one item and gives 1 or 0, so the results can be added up. The int argument makes an
    // item differ from the others where equal ones would merge, as points do.
    std::function<int16_t(PartModel&, int)> store;
    // Tells how many items of the kind are kept. For planes this is the count of faces, not the
    // length of the list of pairs.
    std::function<std::size_t(const PartModel&)> stored;
};

// The lines and subparts reuse the same coordinates throughout. Their points merge, so the limit
// reached is that of the kind itself and not that of the points.
TEST_F(PartModelTest, PartFullAtThirtyTwoThousandSevenHundredSixtySevenOfAKind) {
    const std::vector<FullCase> cases = {
        {"points", [](PartModel& m, int i) { return static_cast<int16_t>(m.add_point(i, 0, 0) != 0); },
         [](const PartModel& m) { return m.points.size(); }},
        {"lines", [](PartModel& m, int) { return m.add_line(0, 0, 0, 1, 0, 0); },
         [](const PartModel& m) { return m.lines.size(); }},
        {"planes",
         [](PartModel& m, int) {
             // A face here takes two pairs, so a full part holds 65,534 plane records. The limit
             // is on plane_count, and it is reached only because the counter is raised once per
             // face.
             if (m.add_plane(1, 2) == 0 || m.add_plane(3, 0) == 0) return int16_t{0};
             ++m.plane_count;  // as the face converter counts faces
             return int16_t{1};
         },
         [](const PartModel& m) { return static_cast<std::size_t>(m.plane_count); }},
        {"planes",  // whole faces, quadrilaterals and triangles, which add_face counts
         [](PartModel& m, int i) {
             // Even numbers give a quadrilateral and odd ones a triangle, whose fourth number is
             // 0. The two stores past the limit, 40000 and 40001, thus try a refused face of
             // either form.
             const int16_t p[4] = {1, 2, 3, static_cast<int16_t>(i % 2 == 0 ? 4 : 0)};
             const std::size_t pairs = m.planes.size();
             const int16_t stored = m.add_face(p);
             if (stored == 0) {
                 // A face can consist of several pairs, so a refusal has to come before the first
                 // pair is added, or the list would end in half a face.
                 EXPECT_EQ(m.planes.size(), pairs);  // no pair of a refused face stays
             }
             return stored;
         },
         [](const PartModel& m) { return static_cast<std::size_t>(m.plane_count); }},
        {"circles",
         [](PartModel& m, int) {
             // add_circle leaves circle_count alone, so the store counts here, and only after a
             // success.
             if (m.add_circle(1, 2, 3, 0, 0) == 0) return int16_t{0};
             ++m.circle_count;
             return int16_t{1};
         },
         [](const PartModel& m) { return m.circles.size(); }},
        {"subparts", [](PartModel& m, int) { return m.add_sub(0, 0, 0, kIdentity, 2, "B"); },
         [](const PartModel& m) { return m.subs.size(); }},
        {"curves",
         [](PartModel& m, int) {
             if (m.add_curve_rec() == 0) return int16_t{0};
             ++m.curve_count;
             return int16_t{1};
         },
         [](const PartModel& m) { return m.curves.size(); }},
    };
    for (const FullCase& c : cases) {
        SCOPED_TRACE(c.kind);
        PartModel& m = make();
        const std::string error = std::string("\nERROR: part full: ") + c.kind + "\n";
        // The console is shared by all cases and "planes" comes up twice, so the second of those
        // starts with two messages already there.
        const std::size_t errors_before = occurrences(err(), error);
        // The second round runs on the same model after reset. It shows that both the room and the
        // single message are given anew for each part.
        for (int part = 1; part <= 2; ++part) {
            int stored = 0;
            for (int i = 1; i <= PartModel::kMaxRecords; ++i) stored += c.store(m, i);
            ASSERT_EQ(stored, 32767);
            // Filling the part to the last place must not bring the message; it comes with the
            // first store that is refused.
            EXPECT_EQ(occurrences(err(), error), errors_before + static_cast<std::size_t>(part - 1));
            // 40000 lies beyond the numbers used for filling, so as a point it cannot merge with a
            // stored one and has to be refused.
            EXPECT_EQ(c.store(m, 40000), 0);
            EXPECT_EQ(c.store(m, 40001), 0);
            EXPECT_EQ(c.stored(m), 32767u);
            // Two stores were refused but one message was added, so the message is held back until
            // the part is reset.
            EXPECT_EQ(occurrences(err(), error), errors_before + static_cast<std::size_t>(part)) << err();
            m.reset();
        }
        EXPECT_EQ(occurrences(err(), "insuficient memory"), 0u);
    }
}

// A full list of points refuses new places only. The search for a point to merge with must come
// before the check of the limit, or the stores below at known places would fail as well.
TEST_F(PartModelTest, FullPointListStillMergesAndCountsNoFurther) {
    PartModel& m = make();
    for (int i = 1; i <= 32767; ++i) ASSERT_EQ(m.add_point(i, 0, 0), i);
    EXPECT_EQ(m.add_point(0, 0, 0), 0);
    EXPECT_EQ(m.point_count, 32767);
    // Stores that need no new point go on.
    EXPECT_EQ(m.add_point(32767, 0, 0), 32767);
    EXPECT_EQ(m.add_line(1, 0, 0, 2, 0, 0), 1);
    // The start is stored but the end at -1 would need a new point, so the whole line is dropped
    // instead of being kept with an end of 0.
    EXPECT_EQ(m.add_line(1, 0, 0, -1, 0, 0), 0);
    EXPECT_EQ(m.add_sub(5, 0, 0, kIdentity, 2, "B"), 1);
    EXPECT_EQ(m.add_text(6, 0, 0, kIdentity, 3, 'C', 1.0), 1);
    EXPECT_EQ(m.add_text(0.5, 0, 0, kIdentity, 3, 'C', 1.0), 0);
    EXPECT_EQ(m.lines.size(), 1u);
    EXPECT_EQ(m.subs.size(), 2u);
    EXPECT_EQ(m.point_count, 32767);
    // Three stores above were refused for want of a point, and the part still reports it once.
    EXPECT_EQ(occurrences(err(), "ERROR: part full: points\n"), 1u);
}

// A refused allocation: the store returns 0, "insuficient memory" is shown,
// and every list is as it was, except points stored by an earlier step.
struct MemoryCase {
    const char* what;
    // Counted from 1, starting with the first allocation the store itself makes.
    int failing_allocation;
    std::function<int16_t(PartModel&)> store;
    // The figure for points includes the point (9,9,9) that the test stores first, so 1 means that
    // nothing was added.
    std::size_t points, lines, planes, circles, subs, curves;  // afterwards
};

TEST_F(PartModelTest, StoreWithoutMemoryLeavesTheListsAsTheyWere) {
    // add_line asks for its first end, its second end and then the line, and a merged end asks for
    // nothing. Refusing allocation 2 of two new ends leaves the first one stored, 2 points in all;
    // refusing allocation 3 leaves both, 3 points and no line. Starting at (9,9,9) makes the
    // second end the first allocation.
    const std::vector<MemoryCase> cases = {
        {"add_point", 1, [](PartModel& m) { return m.add_point(1, 0, 0); }, 1, 0, 0, 0, 0, 0},
        {"add_line, first end", 1, [](PartModel& m) { return m.add_line(1, 0, 0, 2, 0, 0); }, 1, 0, 0, 0, 0, 0},
        {"add_line, second end", 1, [](PartModel& m) { return m.add_line(9, 9, 9, 2, 0, 0); }, 1, 0, 0, 0, 0, 0},
        {"add_line, second new end", 2, [](PartModel& m) { return m.add_line(1, 0, 0, 2, 0, 0); }, 2, 0, 0, 0, 0, 0},
        {"add_line, the line", 3, [](PartModel& m) { return m.add_line(1, 0, 0, 2, 0, 0); }, 3, 0, 0, 0, 0, 0},
        {"add_plane", 1, [](PartModel& m) { return m.add_plane(1, 1); }, 1, 0, 0, 0, 0, 0},
        {"add_circle", 1, [](PartModel& m) { return m.add_circle(1, 1, 1, 0, 0); }, 1, 0, 0, 0, 0, 0},
        {"add_sub, its point", 1, [](PartModel& m) { return m.add_sub(1, 0, 0, kIdentity, 2, "B"); }, 1, 0, 0, 0, 0, 0},
        {"add_sub, the record", 2, [](PartModel& m) { return m.add_sub(1, 0, 0, kIdentity, 2, "B"); }, 2, 0, 0, 0, 0,
         0},
        {"add_sub at a stored point", 1, [](PartModel& m) { return m.add_sub(9, 9, 9, kIdentity, 2, "B"); }, 1, 0, 0, 0,
         0, 0},
        {"add_text, its point", 1, [](PartModel& m) { return m.add_text(1, 0, 0, kIdentity, 3, 'C', 1); }, 1, 0, 0, 0,
         0, 0},
        {"add_text, the record", 2, [](PartModel& m) { return m.add_text(1, 0, 0, kIdentity, 3, 'C', 1); }, 2, 0, 0, 0,
         0, 0},
        {"add_curve_rec", 1, [](PartModel& m) { return m.add_curve_rec(); }, 1, 0, 0, 0, 0, 0},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.what);
        PartModel& m = make();
        // Has to come before the failure is set, or its own allocation would be counted as the
        // first.
        ASSERT_EQ(m.add_point(9, 9, 9), 1);
        const std::size_t errors_before = occurrences(err(), "\nERROR: insuficient memory\n");
        budget.fail_once_at(c.failing_allocation);
        EXPECT_EQ(c.store(m), 0);
        // Lack of memory is reported for the failed store once, even if the store has several
        // steps.
        EXPECT_EQ(occurrences(err(), "\nERROR: insuficient memory\n"), errors_before + 1);
        EXPECT_EQ(m.points.size(), c.points);
        EXPECT_EQ(m.point_count, static_cast<int16_t>(c.points));
        EXPECT_EQ(m.lines.size(), c.lines);
        EXPECT_EQ(m.line_count, 0);
        EXPECT_EQ(m.planes.size(), c.planes);
        EXPECT_EQ(m.circles.size(), c.circles);
        EXPECT_EQ(m.subs.size(), c.subs);
        EXPECT_EQ(m.sub_count, 0);
        EXPECT_EQ(m.curves.size(), c.curves);
        // The next store gets the next number, without a gap.
        EXPECT_EQ(m.add_point(-7, 0, 0), static_cast<int16_t>(c.points + 1));
    }
}

TEST_F(PartModelTest, NoMemoryLeftRefusesEveryStore) {
    PartModel& m = make();
    // One allocation is granted and later ones are refused, unlike fail_once_at, after which
    // stores work again.
    budget.limit(1);
    EXPECT_EQ(m.add_point(1, 0, 0), 1);
    EXPECT_EQ(m.add_point(1, 0, 0), 1);  // a merge needs no memory
    EXPECT_EQ(m.add_point(2, 0, 0), 0);
    // Both ends merge with point 1, so what is refused here is the line record itself.
    EXPECT_EQ(m.add_line(1, 0, 0, 1, 0, 0), 0);
    EXPECT_EQ(m.add_plane(1, 0), 0);
    EXPECT_EQ(m.add_circle(1, 1, 1, 0, 0), 0);
    EXPECT_EQ(m.add_sub(1, 0, 0, kIdentity, 2, "B"), 0);
    EXPECT_EQ(m.add_text(1, 0, 0, kIdentity, 3, 'C', 1), 0);
    EXPECT_EQ(m.add_curve_rec(), 0);
    EXPECT_EQ(m.points.size(), 1u);
    EXPECT_TRUE(m.lines.empty() && m.planes.empty() && m.circles.empty() && m.subs.empty() && m.curves.empty());
    // One message for each of the seven refused stores. Unlike "part full", lack of memory is
    // reported every time.
    EXPECT_EQ(occurrences(err(), "\nERROR: insuficient memory\n"), 7u);
}

// Two models of the same settings, one fed line by line through add_line,
// the other as a polyline's run through add_run_line.
struct RunSide {
    // Each side owns its console and budget, so that messages and allocation counts can be
    // compared. The members are initialised in the order declared below, which puts the model
    // after the status, budget and settings it is given.
    explicit RunSide(double tolerance) : settings{tolerance, "", "OUT"}, model(status, budget, settings) {}
    MemoryConsole console;
    AllocBudget budget;
    StatusLine status{console, budget};
    RunSettings settings;
    PartModel model;
};

// Feeds the run to both sides, `plain` line by line and `runs` handing each
// point's number on.
void feed_run(RunSide& plain, RunSide& runs, const std::vector<std::array<double, 3>>& run) {
    // 0 stands for "no number known yet". Each result of add_run_line is the number for the newer
    // point, which is the older point of the next pair, so it must be passed on unchanged and in
    // order.
    int16_t previous = 0;
    // Begins at the second point because each step joins a point to the one before it. The newer
    // point goes first, as the start of the line.
    for (std::size_t i = 1; i < run.size(); ++i) {
        const auto& v = run[i];
        const auto& p = run[i - 1];
        plain.model.add_line(v[0], v[1], v[2], p[0], p[1], p[2]);
        previous = runs.model.add_run_line(v[0], v[1], v[2], p[0], p[1], p[2], previous);
    }
}

// The same points, lines, counters, allocations asked for and messages.
void expect_same_stores(const RunSide& plain, const RunSide& runs) {
    const PartModel& a = plain.model;
    const PartModel& b = runs.model;
    // The loop below reads both lists by the same index, so unequal lengths must end the
    // comparison here.
    ASSERT_EQ(a.points.size(), b.points.size());
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        // Compares the bytes of x, y and z together. Equality of doubles would take 0 and -0 for
        // the same and fail on two equal NaNs, both of which occur in the run.
        EXPECT_EQ(std::memcmp(&a.points[i].x, &b.points[i].x, 3 * sizeof(double)), 0) << "point " << i + 1;
        EXPECT_EQ(a.points[i].layer, b.points[i].layer);
        EXPECT_EQ(a.points[i].colour, b.points[i].colour);
    }
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        EXPECT_EQ(a.lines[i].start, b.lines[i].start) << "line " << i + 1;
        EXPECT_EQ(a.lines[i].end, b.lines[i].end) << "line " << i + 1;
        EXPECT_EQ(a.lines[i].layer, b.lines[i].layer) << "line " << i + 1;
        EXPECT_EQ(a.lines[i].colour, b.lines[i].colour) << "line " << i + 1;
    }
    EXPECT_EQ(a.point_count, b.point_count);
    EXPECT_EQ(a.line_count, b.line_count);
    // Equal results are not enough: if one side asked for memory more often, the same budget would
    // run out at a different store.
    EXPECT_EQ(plain.budget.asked(), runs.budget.asked());
    EXPECT_EQ(plain.console.err_text(), runs.console.err_text());
}

// A polyline's run of lines through add_run_line, handing each point's
// number on, stores what add_line stores point by point: the same points,
// lines, counters, allocations asked for and messages, whatever the
// tolerance, for points that merge, never merge (NaN, infinities, no
// merging) or cannot be stored (any one allocation of the run refused, or
// every one from some allocation on).
TEST(PartModelRunLine, StoresWhatAddLineStores) {
    // The square of 2^-537 is 2^-1074, the smallest double above 0. This point is therefore still
    // apart from the origin at tolerance 0, while at half the distance the square would round to
    // 0.
    const double tiny = std::ldexp(1.0, -537);
    const std::vector<std::array<double, 3>> run = {
        {0, 0, 0},     {1, 0, 0},    {1, 0, 0},    {-0.0, 0, 0}, {0, 0, -0.0},  {kNaN, 1, 1},
        {kNaN, 1, 1},  {1, 0, 0},    {kInf, 0, 0}, {kInf, 0, 0}, {2, 3, 4},     {tiny, 0, 0},
        {-tiny, 0, 0}, {tiny, 0, 0}, {2.25, 3, 4}, {2, 3, 4},    {1e300, 0, 0}, {0, 0, 0}};
    // At most a point for each end and a line per pair: every allocation the run can make.
    const int most_allocations = static_cast<int>(3 * (run.size() - 1));
    for (double tolerance : {-1.0, 0.0, 0.5, 3.0, kInf, kNaN}) {
        for (int failing = 0; failing <= most_allocations + 1; ++failing) {
            for (bool all_from_there : {false, true}) {
                // 0 means that nothing is refused, and there is no allocation before it to limit
                // to.
                if (failing == 0 && all_from_there) continue;
                SCOPED_TRACE("tolerance " + std::to_string(tolerance) + ", failing allocation " +
                             std::to_string(failing) + (all_from_there ? " and all after it" : ""));
                RunSide plain(tolerance), runs(tolerance);
                if (all_from_there) {
                    // Grants the allocations before the failing one: with failing = 1 the limit is
                    // 0 and every store that needs memory is refused.
                    plain.budget.limit(failing - 1);
                    runs.budget.limit(failing - 1);
                } else if (failing > 0) {
                    plain.budget.fail_once_at(failing);
                    runs.budget.fail_once_at(failing);
                }
                plain.model.colour = runs.model.colour = -3;
                plain.model.layer = runs.model.layer = 7;
                feed_run(plain, runs, run);
                expect_same_stores(plain, runs);
                if (tolerance == 0.0 && failing == 0) {
                    // Merging took place: fewer points than ends.
                    EXPECT_LT(runs.model.points.size(), 2 * (run.size() - 1));
                }
            }
        }
    }
}

// A run that reaches the part's limit of points: the point that finds the
// part full is not stored and breaks the run as add_line breaks it, and
// points stored before still merge.
TEST(PartModelRunLine, StoresWhatAddLineStoresAtThePartLimit) {
    for (double tolerance : {0.0, 0.5}) {
        SCOPED_TRACE("tolerance " + std::to_string(tolerance));
        RunSide plain(tolerance), runs(tolerance);
        // All but three points of a full part, none within the tolerance of another.
        for (int i = 1; i <= PartModel::kMaxRecords - 3; ++i) {
            ASSERT_NE(plain.model.add_point(10.0 * i, 0, 0), 0);
            ASSERT_NE(runs.model.add_point(10.0 * i, 0, 0), 0);
        }
        // (1,1,1), (2,2,2) and (3,3,3) take the last places, and (4,4,4) and (5,5,5) are refused.
        // The lines that touch those two are lost, but the last one, from (20,0,0) to (2,2,2),
        // joins two stored points and is kept.
        const std::vector<std::array<double, 3>> run = {{1, 1, 1},  {2, 2, 2}, {3, 3, 3}, {4, 4, 4},
                                                        {10, 0, 0}, {5, 5, 5}, {2, 2, 2}, {20, 0, 0}};
        feed_run(plain, runs, run);
        expect_same_stores(plain, runs);
        EXPECT_EQ(runs.model.points.size(), static_cast<std::size_t>(PartModel::kMaxRecords));
        EXPECT_EQ(occurrences(runs.console.err_text(), "part full: points"), 1u);
        EXPECT_GT(runs.model.lines.size(), 0u);
    }
}

}  // namespace

// Whole conversions: the same behaviour as it shows in the TX3 bytes.
namespace test {
namespace {

using Lines = std::vector<std::string>;

// Builds a LINE along the x axis. The extra groups go directly after the entity's name, ahead of
// the coordinates.
Groups line(const std::string& x1, const std::string& x2, Groups extra = {}) {
    Groups g = {{0, "LINE"}};
    g.insert(g.end(), extra.begin(), extra.end());
    g.insert(g.end(), {{10, x1}, {20, "0"}, {30, "0"}, {11, x2}, {21, "0"}, {31, "0"}});
    return g;
}

TEST(PartModelConversion, TolerancesShowInThePointAndLineSections) {
    struct Case {
        std::vector<std::string> options;
        Lines lines;
        int points;
    };
    // The places along x are 0, 1.5, 0.9, 3, 3 and 3. The second line has colour 5, which tells it
    // apart in the fourth column of the LINES section.
    const Groups body = concat({line("0", "1.5"), line("0.9", "3", {{62, "5"}}), line("3", "3")});
    // By default only the equal places at 3 merge, leaving 4 points. With -t 1, 0.9 also falls to
    // point 1, while 3 is 1.5 away from point 2 and becomes point 3. With -t -1 all six ends stay
    // separate.
    const std::vector<Case> cases = {
        {{},
         {"          1         2   1   1 0", "          3         4   5   1 0", "          4         4   1   1 0"},
         4},
        {{"-t", "1"},
         {"          1         2   1   1 0", "          1         3   5   1 0", "          3         3   1   1 0"},
         3},
        {{"-t", "-1"},
         {"          1         2   1   1 0", "          3         4   5   1 0", "          5         6   1   1 0"},
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "default" : c.options[1]);
        RunResult r = convert_with(entities_only(body), c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string& tx3 = r.files.at("IN.TX3");
        Lines lines = section(tx3, 0, "LINES");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "**** LINES      3");
        EXPECT_EQ(Lines(lines.begin() + 1, lines.end()), c.lines);
        Lines points = section(tx3, 0, "POINTS");
        ASSERT_EQ(points.size(), static_cast<std::size_t>(c.points) + 1);
        // The point merged into keeps the colour of its first storing.
        EXPECT_EQ(points[1].substr(61), "   1   1");
    }
}

TEST(PartModelConversion, PointNumbersStartAtOneInEveryPart) {
    const Groups block =
        concat({{{0, "BLOCK"}, {2, "B"}, {10, "0"}, {20, "0"}, {30, "0"}}, line("7", "1"), {{0, "ENDBLK"}}});
    RunResult r = convert(drawing({}, block, concat({line("1", "2"), line("3", "7")})));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& tx3 = r.files.at("IN.TX3");
    // Section 0 belongs to the part made from the drawing's own entities, with the four places 1,
    // 2, 3 and 7.
    EXPECT_EQ(section(tx3, 0, "POINTS")[0], "**** POINTS     4");
    // The block's ends at 7 and 1 are also points of part 0, yet here they are stored again as 1
    // and 2, in the block's own order.
    EXPECT_EQ(section(tx3, 1, "POINTS"),
              (Lines{"**** POINTS     2", "         7.000000E+00        0.000000E+00        0.000000E+00   1   1",
                     "         1.000000E+00        0.000000E+00        0.000000E+00   1   1"}));
    EXPECT_EQ(section(tx3, 1, "LINES"), (Lines{"**** LINES      1", "          1         2   1   1 0"}));
}

// 32,768 points in the part "DATABASE" and again in a block: each part keeps
// the first 32,767, says so once, and goes on with stores that need no new point.
TEST(PartModelConversion, PartFullLeavesTheRestOutOncePerPart) {
    Groups body;
    // Runs past the limit by more than one point, so that a message for each refused point would
    // show up in the count at the end.
    for (int i = 1; i <= 32769; ++i) body.insert(body.end(), {{0, "POINT"}, {10, std::to_string(i)}});
    // Both ends are among the first points stored, so this line needs no new point and must
    // survive although the part is full by then.
    const Groups tail = line("1", "2");
    body.insert(body.end(), tail.begin(), tail.end());
    Groups block = {{0, "BLOCK"}, {2, "B"}, {10, "0"}, {20, "0"}, {30, "0"}};
    block.insert(block.end(), body.begin(), body.end());
    block.push_back({0, "ENDBLK"});

    RunResult r = convert(drawing({}, block, body));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& tx3 = r.files.at("IN.TX3");
    for (int part = 0; part <= 1; ++part) {
        SCOPED_TRACE(part);
        Lines points = section(tx3, part, "POINTS");
        // The header line and 32,767 points.
        ASSERT_EQ(points.size(), 32768u);
        EXPECT_EQ(points[0], "**** POINTS 32767");
        // The last point kept is the one at x = 32767: the places are filled in the order of the
        // input and what comes later is left out.
        EXPECT_EQ(points.back(), "         3.276700E+04        0.000000E+00        0.000000E+00   1   1");
        EXPECT_EQ(section(tx3, part, "LINES"), (Lines{"**** LINES      1", "          1         2   1   1 0"}));
    }
    // One message for the block and one for the main part, which shows that a conversion gives
    // each part its own message.
    EXPECT_EQ(occurrences(r.err, "\nERROR: part full: points\n"), 2u);
    EXPECT_EQ(occurrences(r.err, "insuficient memory"), 0u);
}

}  // namespace
}  // namespace test
}  // namespace tarnex
