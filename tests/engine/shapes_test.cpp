/*
 * Exercises the shape engine end to end. It builds shape records point by point, then interpolates
 * and copies them. It turns their outlines into Bézier segments through a visitor, rasterises
 * lists of shapes into a 16-bit mask with a bounding rectangle, and writes and reads the
 * line-based text form. It also chooses foreground or background pixels by a shape mask. The
 * helpers take pixel units of a 128 x 128 frame and divide by kW and kH, because the shape calls
 * take coordinates as fractions of the frame. Each shape is held by a unique_ptr whose deleter
 * calls freeShape, so an ASSERT that returns early still frees it, and render() prefills the mask,
 * calls renderMaskShape and keeps the rectangle it reports for the tests to compare.
 */
#include "engine/memory.h"
#include "engine/shapes.h"
#include "engine/shapes/shape_impl.h"

#include <gtest/gtest.h>

#include "engine_memory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Dividing by a power of two loses nothing: 20.5 / 128 is exactly 0.16015625, so edges land
// precisely on the pixel or half pixel a test names.
constexpr int kW = 128, kH = 128; // fractions of whole pixels are exact floats

struct ShapeDeleter {
    void operator()(VelkeyShapeImpl* s) const { freeShape(s); }
};
using Shape = std::unique_ptr<VelkeyShapeImpl, ShapeDeleter>;

// A polygon of corner points given in pixels of the kW x kH frame: its outline is the polygon.
Shape polygon(std::initializer_list<std::pair<float, float>> corners, float alpha = 1.f) {
    Shape s(allocateShape());
    // Index -1 is out of range, which appends, and true makes every point a corner, so the outline
    // runs straight from corner to corner.
    for (const auto& [x, y] : corners)
        addPoint(s.get(), -1, true, x / kW, y / kH);
    // A fresh record has alpha 0, which would fill with 0.
    setAlpha(s.get(), alpha);
    return s;
}

// Axis-aligned square [x0, x1] x [y0, y1], clockwise on screen (y down).
Shape square(float x0, float y0, float x1, float y1, float alpha = 1.f) {
    return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, alpha);
}

// n smooth points on a circle of radius r pixels around (cx, cy).
Shape circle(float cx, float cy, float r, int n = 64) {
    Shape s(allocateShape());
    // Index i equals the current count, so each call appends a smooth point; the outline is then
    // the closed B-spline whose joints (P[k-1] + 4 P[k] + P[k+1]) / 6 sit slightly inside the
    // circle: with n = 64 the step is 5.625 degrees and a joint lies at r (2 + cos 5.625°) / 3,
    // about 0.9984 r.
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        addPoint(s.get(), i, false, float((cx + r * std::cos(a)) / kW),
                 float((cy + r * std::sin(a)) / kH));
    }
    // Set for the same reason as in polygon.
    setAlpha(s.get(), 1.f);
    return s;
}

// The rectangle starts as 7s rather than any real bound, so a test can see that renderMaskShape
// overwrote it; pixels are row-major, kW per row.
struct Mask {
    std::vector<pixeli> px = std::vector<pixeli>(kW * kH);
    int rect[4] = {7, 7, 7, 7};

    uint16_t at(int x, int y) const { return px[y * kW + x].a; }
    // Each pixel adds its coverage as a fraction of 65535, so a fully covered 40 x 40 square sums
    // to exactly 1600 and partly covered edge pixels add only their share.
    double area() const { // in pixels, by coverage
        double sum = 0;
        for (const pixeli& p : px)
            sum += p.a / 65535.0;
        return sum;
    }
    bool channels_equal() const {
        for (const pixeli& p : px)
            if (p.r != p.a || p.g != p.a || p.b != p.a) return false;
        return true;
    }
};

// Every channel of every pixel is set to fill first, so with clear false a test can tell which
// pixels the renderer wrote; the const_cast only adapts the pointer type renderMaskShape takes,
// and all entries, nullptr included, are passed in order and counted.
Mask render(std::initializer_list<const VelkeyShapeImpl*> shapes, bool clear = true,
            uint16_t fill = 0) {
    Mask m;
    for (pixeli& p : m.px)
        p = {fill, fill, fill, fill};
    std::vector<VelkeyShapeImpl*> list;
    for (const VelkeyShapeImpl* s : shapes)
        list.push_back(const_cast<VelkeyShapeImpl*>(s));
    renderMaskShape(m.px.data(), kW, kH, list.data(), int(list.size()), clear, m.rect);
    return m;
}

// Compared in the order the renderer writes them: left, top, right, bottom; an empty render
// reports 0, 0, -1, -1.
void expect_rect(const Mask& m, int x0, int y0, int x1, int y1) {
    EXPECT_EQ(m.rect[0], x0);
    EXPECT_EQ(m.rect[1], y0);
    EXPECT_EQ(m.rect[2], x1);
    EXPECT_EQ(m.rect[3], y1);
}

// ---- Records -------------------------------------------------------------------------------

TEST(ShapeRecord, PointsAreAppendedOverwrittenAndResized) {
    Shape s(allocateShape());
    EXPECT_EQ(getNumPoints(s.get()), 0);
    EXPECT_EQ(getAlpha(s.get()), 0.f);
    addPoint(s.get(), 0, false, 0.1f, 0.2f); // index 0 of none: appends
    addPoint(s.get(), 7, true, 0.3f, 0.4f);  // out of range: appends
    addPoint(s.get(), 0, true, 0.5f, 0.6f);  // overwrites
    ASSERT_EQ(getNumPoints(s.get()), 2);
    float x = -1, y = -1;
    bool corner = false;
    getPoint(s.get(), 0, &x, &y, &corner);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.6f);
    EXPECT_TRUE(corner);
    getPoint(s.get(), 2, &x, &y, &corner); // out of range: outputs untouched
    EXPECT_EQ(x, 0.5f);

    // Growing the count fills the new slots with zero coordinates and kind 0, which getPoint
    // reports as a corner.
    setNumPoints(s.get(), 4);
    getPoint(s.get(), 3, &x, &y, &corner);
    EXPECT_EQ(x, 0.f);
    EXPECT_TRUE(corner); // kind 0 is not smooth
    // The count is clamped at both ends, to 0 and to VEK_SHAPE_MAX_POINTS, rather than refused.
    setNumPoints(s.get(), -3);
    EXPECT_EQ(getNumPoints(s.get()), 0);
    setNumPoints(s.get(), VEK_SHAPE_MAX_POINTS + 5);
    EXPECT_EQ(getNumPoints(s.get()), VEK_SHAPE_MAX_POINTS);
    addPoint(s.get(), -1, false, 1.f, 1.f); // full: ignored
    EXPECT_EQ(getNumPoints(s.get()), VEK_SHAPE_MAX_POINTS);

    // Any nonzero value reads back as 1.
    setInverted(s.get(), 5);
    EXPECT_EQ(isInverted(s.get()), 1);
    setCompMode(s.get(), 3);
    setBlurRadius(s.get(), 0.25f);
    EXPECT_EQ(getCompMode(s.get()), 3);
    EXPECT_EQ(getBlurRadius(s.get()), 0.25f);

    // Null shapes are tolerated everywhere.
    addPoint(nullptr, 0, true, 0, 0);
    setNumPoints(nullptr, 3);
    getPoint(nullptr, 0, &x, &y, &corner);
    setAlpha(nullptr, 1);
    // Each call gets a null record as source, destination or interpolation partner; the count
    // check at the end shows that s came through all of them unchanged.
    copyShape(nullptr, s.get());
    animateShape(s.get(), nullptr, s.get(), 0.5f);
    saveShape(nullptr, stdout);
    EXPECT_EQ(getNumPoints(nullptr), 0);
    EXPECT_EQ(isInverted(nullptr), 0);
    EXPECT_EQ(getNumPoints(s.get()), VEK_SHAPE_MAX_POINTS);
}

TEST(ShapeRecord, CopyAndInterpolate) {
    // Alpha 1 against 0 makes the weight visible in getAlpha: the result is t times a plus (1 - t)
    // times b.
    Shape a = square(10, 10, 50, 50, 1.f), b = square(30, 30, 90, 90, 0.f);
    setBlurRadius(a.get(), 0.1f);
    setCompMode(b.get(), 2);
    Shape out(allocateShape());

    animateShape(a.get(), b.get(), out.get(), 1.f); // t = 1: a copy of a
    for (int i = 0; i < 4; ++i) {
        float ax, ay, ox, oy;
        getPoint(a.get(), i, &ax, &ay, nullptr);
        getPoint(out.get(), i, &ox, &oy, nullptr);
        EXPECT_EQ(ox, ax);
        EXPECT_EQ(oy, ay);
    }
    EXPECT_EQ(getAlpha(out.get()), 1.f);

    // The output is still the blend although it is b itself, so b's points are taken before they
    // are replaced: point 0 becomes (10 x 0.25 + 30 x 0.75) / 128 = 25 / 128.
    animateShape(a.get(), b.get(), b.get(), 0.25f); // out aliases b
    float x, y;
    getPoint(b.get(), 0, &x, &y, nullptr);
    EXPECT_FLOAT_EQ(x, (10.f * 0.25f + 30.f * 0.75f) / kW);
    EXPECT_FLOAT_EQ(getAlpha(b.get()), 0.25f);
    EXPECT_EQ(getBlurRadius(b.get()), 0.1f); // the rest comes from a
    EXPECT_EQ(getCompMode(b.get()), 0);

    Shape tri = polygon({{0, 0}, {100, 0}, {0, 100}}, 0.5f);
    animateShape(a.get(), tri.get(), out.get(), 0.5f); // point counts differ: alpha only
    getPoint(out.get(), 0, &x, &y, nullptr);
    // Point 0 keeps a's 10 / 128 while alpha still blends: 1 x 0.5 + 0.5 x 0.5 = 0.75.
    EXPECT_FLOAT_EQ(x, 10.f / kW);
    EXPECT_FLOAT_EQ(getAlpha(out.get()), 0.75f);

    // Source first, destination second; points and alpha are both taken.
    copyShape(tri.get(), out.get());
    EXPECT_EQ(getNumPoints(out.get()), 3);
    EXPECT_EQ(getAlpha(out.get()), 0.5f);
}

// ---- Outline -------------------------------------------------------------------------------

struct RecordingVisitor : ShapeVisitor {
    // Only Bézier segments are kept, each as eight numbers: start point, two control points and
    // end point; the other callbacks do nothing.
    std::vector<std::vector<double>> beziers;
    void beginPolygon() override {}
    void addPoint(double, double) override {}
    void addBezier(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                   double y3) override {
        beziers.push_back({x0, y0, x1, y1, x2, y2, x3, y3});
    }
    void endPolygon(int, int) override {}
    void setInvert() override {}
    void setAlpha(float) override {}
};

TEST(ShapeOutline, ClosedBSplineAsBeziers) {
    // Smooth points: joint k = (P[k-1] + 4 P[k] + P[k+1]) / 6, thirds of each pair in between.
    Shape s(allocateShape());
    // A 0.6 x 0.3 rectangle of smooth points: joint 0 is (P3 + 4 P0 + P1) / 6 = (0.1, 0.05), and
    // the first segment's control points sit at x = 0.2 and 0.4.
    const float px[] = {0.f, 0.6f, 0.6f, 0.f}, py[] = {0.f, 0.f, 0.3f, 0.3f};
    for (int i = 0; i < 4; ++i)
        addPoint(s.get(), i, false, px[i], py[i]);
    RecordingVisitor v;
    acceptVelkeyShapeVisitor(s.get(), &v);
    ASSERT_EQ(v.beziers.size(), 4u);
    const auto& b0 = v.beziers[0];
    EXPECT_NEAR(b0[0], (0.f + 4 * 0.f + 0.6f) / 6, 1e-6); // joint 0: P3, P0, P1
    EXPECT_NEAR(b0[1], (0.3f + 4 * 0.f + 0.f) / 6, 1e-6);
    EXPECT_NEAR(b0[2], 0.2, 1e-6);   // first third of (P0, P1)
    EXPECT_NEAR(b0[4], 0.4, 1e-6);   // second third
    // Exact equality: each segment ends on precisely the value the next one starts from, so the
    // closed outline has no gap.
    for (size_t k = 0; k < 4; ++k) { // closed and continuous
        EXPECT_EQ(v.beziers[k][6], v.beziers[(k + 1) % 4][0]);
        EXPECT_EQ(v.beziers[k][7], v.beziers[(k + 1) % 4][1]);
    }

    // A corner point (kind 3) is an end point of the outline; fewer than three points give none.
    addPoint(s.get(), 2, true, 0.6f, 0.3f);
    v.beziers.clear();
    acceptVelkeyShapeVisitor(s.get(), &v);
    ASSERT_EQ(v.beziers.size(), 6u);
    bool passes = false;
    for (const auto& b : v.beziers)
        passes = passes || (b[6] == 0.6f && b[7] == 0.3f);
    EXPECT_TRUE(passes);
    // Two points are below the minimum of three, so the visitor receives no segments.
    setNumPoints(s.get(), 2);
    v.beziers.clear();
    acceptVelkeyShapeVisitor(s.get(), &v);
    EXPECT_TRUE(v.beziers.empty());
}

// ---- Rendering -----------------------------------------------------------------------------

TEST(ShapeRender, SquareFillsExactlyAndAntiAliasesHalfPixels) {
    // Edges on whole pixels: columns and rows 20 to 59 are fully covered and 60 is not, so the
    // area is exactly 40 x 40 = 1600 and the rectangle runs 20 to 60.
    Shape sq = square(20, 20, 60, 60);
    Mask m = render({sq.get()});
    EXPECT_EQ(m.at(40, 40), 65535);
    EXPECT_EQ(m.at(20, 20), 65535);
    EXPECT_EQ(m.at(59, 59), 65535);
    EXPECT_EQ(m.at(60, 40), 0);
    EXPECT_EQ(m.at(19, 40), 0);
    EXPECT_EQ(m.at(5, 5), 0);
    EXPECT_NEAR(m.area(), 1600.0, 1e-6);
    EXPECT_TRUE(m.channels_equal());
    expect_rect(m, 20, 20, 60, 60);

    // Edges on half pixels give half coverage; alpha 0.5 fills with trunc(0.5 * 65535 + 0.5).
    Shape half = square(20.5f, 20.5f, 60.5f, 60.5f);
    Mask h = render({half.get()});
    // Column 20 is covered only from 20.5 to 21, half a pixel, about 32768; pixel (20, 20) is
    // halved in both directions, a quarter, about 16384. The shift moves the square but keeps its
    // area.
    EXPECT_NEAR(h.at(20, 40), 32768, 300);
    EXPECT_NEAR(h.at(60, 40), 32768, 300);
    EXPECT_NEAR(h.at(20, 20), 16384, 300);
    EXPECT_NEAR(h.area(), 1600.0, 2.0);
    Shape dim = square(20, 20, 60, 60, 0.5f);
    EXPECT_EQ(render({dim.get()}).at(40, 40), 32768);
}

TEST(ShapeRender, CircleMatchesItsArea) {
    // Radius 30 around (50, 50) covers about π x 900 ≈ 2827 pixels, and the 1% tolerance allows
    // about 28; the left and right bounds may fall a pixel either side of 20 and 80.
    Shape c = circle(50, 50, 30);
    Mask m = render({c.get()});
    EXPECT_EQ(m.at(50, 50), 65535);
    EXPECT_EQ(m.at(2, 2), 0);
    int partial = 0;
    for (const pixeli& p : m.px)
        partial += p.a > 0 && p.a < 65535;
    EXPECT_GT(partial, 100); // an anti-aliased rim
    EXPECT_NEAR(m.area(), std::numbers::pi * 30 * 30, 0.01 * std::numbers::pi * 30 * 30);
    EXPECT_GE(m.rect[0], 19);
    EXPECT_LE(m.rect[0], 21);
    EXPECT_GE(m.rect[2], 79);
    EXPECT_LE(m.rect[2], 81);
}

TEST(ShapeRender, FeatherWidensTheRampAndKeepsTheArea) {
    // The 5-pixel feather pushes the rectangle out by 5 on every side, from 30..70 to 25..75;
    // pixel 24 stays empty, 26 is already partly covered, and the total coverage stays within 2%
    // of 1600.
    Shape sq = square(30, 30, 70, 70);
    setBlurRadius(sq.get(), 0.4f); // trunc(0.4 * 128 * 0.1 + 0.5) = 5 pixels
    Mask m = render({sq.get()});
    int ramp = 0;
    for (int x = 0; x < kW; ++x)
        ramp += m.at(x, 50) > 0 && m.at(x, 50) < 65535;
    EXPECT_GE(ramp, 18); // about ten pixels at each edge
    EXPECT_EQ(m.at(50, 50), 65535);
    EXPECT_EQ(m.at(24, 50), 0);
    EXPECT_GT(m.at(26, 50), 0);
    EXPECT_NEAR(m.area(), 1600.0, 0.02 * 1600);
    expect_rect(m, 25, 25, 75, 75);

    // A huge feather is bounded: it spreads the shape thin over the whole frame.
    setBlurRadius(sq.get(), 1e30f);
    expect_rect(render({sq.get()}), 0, 0, kW - 1, kH - 1);
}

TEST(ShapeRender, InvertFillsTheOutsideWhicheverWayTheOutlineRuns) {
    // cw runs clockwise on screen and ccw the other way; both invert to the same mask of area 128
    // x 128 - 1600 = 14784, with the whole frame as rectangle.
    Shape cw = square(20, 20, 60, 60);
    Shape ccw = polygon({{20, 20}, {20, 60}, {60, 60}, {60, 20}});
    for (VelkeyShapeImpl* s : {cw.get(), ccw.get()}) {
        setInverted(s, 1);
        Mask m = render({s});
        EXPECT_EQ(m.at(40, 40), 0);
        EXPECT_EQ(m.at(5, 5), 65535);
        EXPECT_EQ(m.at(kW - 1, kH - 1), 65535);
        EXPECT_NEAR(m.area(), kW * kH - 1600.0, 1e-6);
        expect_rect(m, 0, 0, kW - 1, kH - 1);
    }
}

TEST(ShapeRender, CombinationModesOnOverlappingShapes) {
    // First shape 0.5 over [10, 50]^2, second 0.25 over [30, 70]^2 with the mode under test.
    struct Case {
        int mode;
        uint16_t overlap, second_only;
    };
    // The first shape alone gives 32768 and the second 16384: modes 0 and 7 add them where they
    // overlap, 32768 + 16384 = 49152; modes 1 and 2 give 16384 in the overlap and 0 where only the
    // second lies; mode 3 keeps the first's 32768 in the overlap.
    const Case cases[] = {
        {0, 49152, 16384}, {1, 16384, 0}, {2, 16384, 0}, {3, 32768, 16384}, {7, 49152, 16384}};
    Shape first = square(10, 10, 50, 50, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A fresh second shape per case, since setCompMode changes it; the first is shared and
        // never changed.
        Shape second = square(30, 30, 70, 70, 0.25f);
        setCompMode(second.get(), c.mode);
        Mask m = render({first.get(), second.get()});
        EXPECT_EQ(m.at(20, 20), 32768);
        EXPECT_EQ(m.at(40, 40), c.overlap);
        EXPECT_EQ(m.at(60, 60), c.second_only);
        EXPECT_EQ(m.at(80, 80), 0);
        EXPECT_EQ(m.at(100, 100), 0);
        EXPECT_TRUE(m.channels_equal());
        // Whatever the mode, the rectangle spans both shapes.
        expect_rect(m, 10, 10, 70, 70);
    }
}

TEST(ShapeRender, FirstShapeCopiesOnlyInsideItsRectangle) {
    Shape sq = square(20, 20, 60, 60, 0.5f);
    // Prefilled with 1000 and not cleared, so only pixels the renderer writes change.
    Mask m = render({sq.get()}, false, 1000);
    EXPECT_EQ(m.at(40, 40), 32768);
    EXPECT_EQ(m.at(70, 40), 1000); // outside the rectangle: kept
    EXPECT_EQ(m.at(20, 60), 0);    // inside the rectangle, outside the shape: copied 0

    // Shapes with fewer than three points render nothing, inverted or not.
    Shape line = polygon({{10, 10}, {90, 90}});
    setInverted(line.get(), 1);
    // The nullptr is passed through as a list element; nothing is written and the empty rectangle
    // 0, 0, -1, -1 is reported.
    Mask none = render({line.get(), nullptr}, false, 1000);
    expect_rect(none, 0, 0, -1, -1);
    EXPECT_EQ(none.at(50, 50), 1000);
    Mask after = render({line.get(), sq.get()}, false, 1000);
    expect_rect(after, 20, 20, 60, 60);
    EXPECT_EQ(after.at(20, 60), 0); // sq is still the first shape rendered

    // Partly outside: the rectangle is clamped to the frame.
    Shape edge = square(-30, 80, 40, 130);
    Mask e = render({edge.get()});
    expect_rect(e, 0, 80, 40, kH - 1);
    EXPECT_EQ(e.at(0, kH - 1), 65535);
}

TEST(ShapeRender, WildCoordinatesStayBounded) {
    // Far, non-finite and many points: rendering clamps them and completes.
    Shape s = square(20, 20, 60, 60);
    // A far point and a non-finite one are appended after the square's corners; the test only
    // requires the render to finish with its rectangle clamped to start at column 0.
    addPoint(s.get(), -1, false, 1e30f, -1e30f);
    addPoint(s.get(), -1, true, NAN, INFINITY);
    Mask m = render({s.get()});
    EXPECT_EQ(m.rect[0], 0);
    Shape many(allocateShape());
    // All VEK_SHAPE_MAX_POINTS points alternate between x = 6 and x = -5 in frame fractions, many
    // frames out on either side, with kinds alternating smooth and corner; with a feather on top
    // the render must still finish with grey output.
    for (int i = 0; i < VEK_SHAPE_MAX_POINTS; ++i)
        addPoint(many.get(), i, i % 2, i % 2 ? -5.f : 6.f, float(i % 3) - 1.f);
    setBlurRadius(many.get(), 0.1f);
    Mask z = render({many.get()});
    EXPECT_TRUE(z.channels_equal());
}

TEST(ShapeRender, RenderObjectInterface) {
    Shape a = square(10, 10, 20, 20), b = square(60, 70, 80, 90);
    // A fresh render object reports an empty box, right edge -1.
    VelkeyShapesRenderObject* ro = render_begin(kW, kH);
    int rect[4];
    getBoundingBox(ro, rect);
    EXPECT_EQ(rect[2], -1);
    render_addShape(ro, a.get());
    // A null shape between the two real ones is accepted and leaves the box covering exactly a and
    // b: 10, 10 to 80, 90.
    render_addShape(ro, nullptr);
    render_addShape(ro, b.get());
    // Rows of 140 pixels, kW used: the padding is never touched.
    constexpr int kRow = 140;
    std::vector<uint16_t> rows(kRow * 4 * kH, 777);
    // The stride is in bytes: 140 pixels x 4 channels x 2 bytes = 1120, so channel c of pixel (x,
    // y) sits at (y x 140 + x) x 4 + c.
    render_RGBA16(ro, rows.data(), kW, kH, kRow * 8);
    getBoundingBox(ro, rect);
    EXPECT_EQ(rect[0], 10);
    EXPECT_EQ(rect[1], 10);
    EXPECT_EQ(rect[2], 80);
    EXPECT_EQ(rect[3], 90);
    // (70, 75) lies inside b and is opaque; (130, 75) is in the padding past column 127.
    EXPECT_EQ(rows[(75 * kRow + 70) * 4 + 3], 65535);
    EXPECT_EQ(rows[(75 * kRow + 130) * 4 + 1], 777);
    EXPECT_EQ(rows[(50 * kRow + 50) * 4], 777);           // outside both rectangles
    render_RGBA16(ro, rows.data(), kW, kH, (kW - 1) * 8); // stride too small: ignored
    EXPECT_EQ(rows[(50 * kRow + 50) * 4], 777);
    render_finish(ro);
}

// ---- Shape text ----------------------------------------------------------------------------

// The text of a file written by f.
template <class F> std::string written(F f) {
    // A temporary file lets f write through an ordinary FILE*; the position after writing is the
    // length, and the file is read back whole from the start.
    FILE* file = std::tmpfile();
    f(file);
    std::string text(size_t(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
    std::fclose(file);
    return text;
}

// Loads a shape from `text`; `next` receives the line the stream is left on ("" at the end).
Shape load(const std::string& text, std::string* next = nullptr) {
    // fmemopen reads straight from the string's bytes, opened for reading only; one fgets after
    // loadShape shows where the reader stopped.
    FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    Shape s(loadShape(file));
    char line[512] = "";
    if (next) *next = std::fgets(line, sizeof line, file) ? line : "";
    std::fclose(file);
    return s;
}

// Round-trips v through "%f", six decimals as saveShape writes them, so 0.123456789 is expected
// back as 0.123457.
float printed(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return std::strtof(buf, nullptr);
}

TEST(ShapeText, SaveLoadRoundTripLeavesTheStreamAfterTheShape) {
    Shape s(allocateShape());
    addPoint(s.get(), 0, false, 0.123456789f, 0.5f);
    addPoint(s.get(), 1, true, -0.25f, 1.75f);
    addPoint(s.get(), 2, false, 0.9f, 1e-7f);
    // Kind 2 and a set mark go straight into the record's arrays; the kind survives the text form,
    // the mark does not.
    s->kinds[2] = 2;
    s->marks[1] = true;
    setAlpha(s.get(), 0.3333333f);
    setBlurRadius(s.get(), 0.05f);
    setCompMode(s.get(), 1);
    setInverted(s.get(), 1);
    const std::string text = written([&](FILE* f) { saveShape(s.get(), f); });
    // Four header lines hold inverted, alpha, feather and mode, then the point count, then one "x
    // y kind" line per point; 1e-7 prints as 0.000000 and comes back as 0.
    EXPECT_EQ(text, "1\n0.333333\n0.050000\n1\n3\n0.123457 0.500000 1\n-0.250000 1.750000 3\n"
                    "0.900000 0.000000 2\n");

    std::string next;
    // A trailing line that is not part of the shape must be left for the next reader.
    Shape back = load(text + "ENDLAYER\n", &next);
    ASSERT_TRUE(back);
    EXPECT_EQ(next, "ENDLAYER\n");
    EXPECT_EQ(isInverted(back.get()), 1);
    EXPECT_EQ(getAlpha(back.get()), printed(s->alpha));
    EXPECT_EQ(getBlurRadius(back.get()), printed(s->blurRadius));
    EXPECT_EQ(getCompMode(back.get()), 1);
    ASSERT_EQ(getNumPoints(back.get()), 3);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back->xs[i], printed(s->xs[i]));
        EXPECT_EQ(back->ys[i], printed(s->ys[i]));
        EXPECT_EQ(back->kinds[i], s->kinds[i]);
        EXPECT_FALSE(back->marks[i]);
    }
}

TEST(ShapeText, BadTextGivesNullAndTakesOnlyItsLines) {
    // Header lines: inverted 0, alpha 1.0, feather 0.0, mode 0; pts holds three valid points.
    const std::string head = "0\n1.0\n0.0\n0\n";
    const std::string pts = "0.1 0.1 1\n0.9 0.1 3\n0.5 0.9 1\n";
    const std::string longline = "0.25" + std::string(2000, ' ') + "junk\n";
    struct Case {
        const char* name;
        std::string text;
        bool loads;
        std::string next; // the line the stream is left on
    };
    // The next column shows how far a refusal reads: a bad header value or count is refused only
    // after the whole header and count are read, leaving the first point line next; a bad point
    // line is consumed and the reader stops right after it; text that runs out leaves nothing.
    const Case cases[] = {
        {"good", head + "3\n" + pts + "X\n", true, "X\n"},
        {"empty", "", false, ""},
        {"short header", "0\n1.0\n0.0\n", false, ""},
        {"zero points", head + "0\n" + pts, false, "0.1 0.1 1\n"},
        {"negative count", head + "-4\n" + pts, false, "0.1 0.1 1\n"},
        {"huge count", head + "2000000000\n" + pts, false, "0.1 0.1 1\n"},
        {"count over the cap", head + std::to_string(VEK_SHAPE_MAX_POINTS + 1) + "\n" + pts, false,
         "0.1 0.1 1\n"},
        {"count overflows", head + "99999999999999999999\n" + pts, false, "0.1 0.1 1\n"},
        {"points missing", head + "4\n" + pts, false, ""},
        {"garbage alpha", "0\nabc\n0.0\n0\n3\n" + pts + "X\n", false, "0.1 0.1 1\n"},
        {"nan alpha", "0\nnan\n0.0\n0\n3\n" + pts, false, "0.1 0.1 1\n"},
        {"float overflow", "0\n1e99\n0.0\n0\n3\n" + pts, false, "0.1 0.1 1\n"},
        {"kind missing", head + "3\n0.1 0.1\n0.9 0.1 3\n0.5 0.9 1\n", false, "0.9 0.1 3\n"},
        {"point garbage", head + "3\n0.1 zz 1\n0.9 0.1 3\n", false, "0.9 0.1 3\n"},
        {"long line keeps its start", "0\n" + longline + "0.0\n0\n3\n" + pts + "X\n", true, "X\n"},
        {"long number", "0\n" + std::string(400, '9') + "\n0.0\n0\n3\n" + pts, false,
         "0.1 0.1 1\n"},
        {"trailing text and CRLF",
         "1 yes\r\n1.0\r\n0.0\r\n0\r\n3 pts\r\n0.1 0.1 1\r\n"
         "0.9 0.1 3\r\n0.5 0.9 1 x\r\nX\n",
         true, "X\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string next;
        Shape s = load(c.text, &next);
        EXPECT_EQ(bool(s), c.loads);
        EXPECT_EQ(next, c.next);
    }
    // Index 14 is the long-line case, so the index must follow the table if entries are inserted;
    // only the start of that line is parsed, giving alpha 0.25, and the rest is skipped up to its
    // newline.
    EXPECT_FLOAT_EQ(getAlpha(load(cases[14].text).get()), 0.25f);
    EXPECT_EQ(loadShape(static_cast<FILE*>(nullptr)), nullptr);
}

// ---- Mask choice ---------------------------------------------------------------------------

int g_allocs = 0, g_frees = 0;
// Counts each allocation and release routed through the engine's memory callbacks; the comma
// operator counts, then yields malloc's result.
void* counting_malloc(size_t n) {
    return ++g_allocs, std::malloc(n);
}
void counting_free(void* p) {
    ++g_frees, std::free(p);
}

TEST(ObeyMaskComposite, PicksForegroundInsideAndBackgroundOutside) {
    // Distinct values for foreground, background and the prefilled output make each pixel's source
    // identifiable.
    const pixeli fgc{100, 200, 300, 65535}, bgc{7, 8, 9, 10}, untouched{1, 1, 1, 1};
    const std::vector<pixeli> fg(kW * kH, fgc), bg(kW * kH, bgc);
    Shape c = circle(50, 50, 30);
    // obey_shapes carries no count, and setting list[0] to nullptr below gives an empty list, so
    // the list ends at its first nullptr.
    VelkeyShapeImpl* list[] = {c.get(), nullptr};
    fixcoef key{};
    key.obey_shapes = list;

    const auto run = [&] {
        std::vector<pixeli> out(kW * kH, untouched);
        vekObeyMaskComposite(&key, fg.data(), bg.data(), out.data(), kW, kH);
        return out;
    };
    const auto same = [](const pixeli& a, const pixeli& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };

    std::vector<pixeli> out = run(); // flag clear: nothing happens
    EXPECT_TRUE(same(out[50 * kW + 50], untouched));

    key.flags = VEK_OBEY_SHAPES;
    // The saved callbacks go back right after the run and before any expectation, so a failing
    // check cannot leave the counters installed for later tests.
    VekCallbacks counting{counting_malloc, counting_free}, saved = *gVekCB;
    velkey_memory_funcs_callback(&counting);
    out = run();
    velkey_memory_funcs_callback(&saved);
    EXPECT_GE(g_allocs, 1);
    EXPECT_EQ(g_allocs, g_frees); // the scratch mask goes back
    EXPECT_TRUE(same(out[50 * kW + 50], fgc));
    EXPECT_TRUE(same(out[22 * kW + 22], bgc));     // in the rectangle, outside the circle
    EXPECT_TRUE(same(out[5 * kW + 5], untouched)); // outside the rectangle
    const pixeli& rim = out[50 * kW + 20];         // the anti-aliased edge blends
    // On the rim the colour channels fall between background 7 and foreground 100, while alpha
    // keeps the value the output already held.
    EXPECT_EQ(rim.a, untouched.a);
    EXPECT_TRUE(rim.r > 7 && rim.r < 100) << rim.r;

    list[0] = nullptr; // empty list
    EXPECT_TRUE(same(run()[50 * kW + 50], untouched));
    key.obey_shapes = nullptr;
    EXPECT_TRUE(same(run()[50 * kW + 50], untouched));

    // No scratch memory: the output stays as it was.
    list[0] = c.get();
    key.obey_shapes = list;
    VekCallbacks failing{[](size_t) -> void* { return nullptr; }, std::free};
    velkey_memory_funcs_callback(&failing);
    out = run();
    velkey_memory_funcs_callback(&saved);
    EXPECT_TRUE(same(out[50 * kW + 50], untouched));
}

} // namespace

namespace {

// Inputs that once made the shape reader fail under the fuzzer (scripts/fuzz saves them there):
// each must load, or be refused, without a fault.
TEST(ShapeText, FuzzRegressionsLoad) {
    namespace fs = std::filesystem;
    // VELKEY_SHAPE_REGRESSIONS is a path given at build time; without that directory the test
    // passes having checked nothing.
    if (!fs::is_directory(VELKEY_SHAPE_REGRESSIONS)) return; // none found yet
    for (const auto& entry : fs::directory_iterator(VELKEY_SHAPE_REGRESSIONS)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        FILE* f = std::fopen(entry.path().c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // Shapes are read one after another until loadShape returns null, so a file holding
        // several shapes, or junk after a good one, is read through; each shape is freed at once.
        while (VelkeyShapeImpl* s = loadShape(f))
            freeShape(s);
        std::fclose(f);
    }
}

} // namespace
