/*
 * Tests for the picture-list splitter, for the 3 x 3 transforms that place a picture or the
 * foreground on a scaled viewing area, for scale-to-fit, and for the premultiplied-alpha check
 * over a FilterImage view. Transforms are checked by mapping sample points through the local
 * apply, to within 1e-9.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/system/exceptions.h"
#include "plugin/pictures.h"

namespace {

// Both kinds of quote group a path, and a backslash escapes the next character. A quote left open
// runs to the end of the text. An empty quoted path is kept. A closing quote ends a path even when
// text follows it.
TEST(PictureList, SplitsQuotedEscapedAndUnquotedPaths) {
    struct Case {
        std::string text;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"", {}},
        {" \t\n ", {}},
        {R"(/a/b.png "/my pics/c.jpg" '/x/it\'s.tif')",
         {"/a/b.png", "/my pics/c.jpg", "/x/it's.tif"}},
        {R"(one\ two three)", {"one two", "three"}},
        {R"("a\"b" 'c"d' "e'f")", {"a\"b", "c\"d", "e'f"}},
        {R"("back\\slash")", {"back\\slash"}},
        {R"("unterminated path)", {"unterminated path"}},
        {R"("" x)", {"", "x"}},
        {R"("a b"c)", {"a b", "c"}},
        {"trailing\\", {"trailing\\"}},
        {"mid'quote x", {"mid'quote", "x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitPictureList(c.text), c.paths) << c.text;
}

struct Point {
    double x, y;
};

// Treats the Transform as a row-major 3 x 3 matrix applied to (x, y, 1), then divides by the third
// coordinate w.
Point apply(const Transform& m, Point p) {
    const double w = m[6] * p.x + m[7] * p.y + m[8];
    return {(m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w};
}

void expectMaps(const Transform& m, Point from, Point to) {
    const Point got = apply(m, from);
    EXPECT_NEAR(got.x, to.x, 1e-9) << from.x << "," << from.y;
    EXPECT_NEAR(got.y, to.y, 1e-9) << from.x << "," << from.y;
}

// The value of pi / 2.
constexpr double kQuarterTurn = 1.5707963267948966;

// Rotation by a radians with no translation.
Transform rotation(double a) {
    return {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
}

// At half scale the picture is 50 x 25, so centring it on (100, 75) puts its top-left corner at
// (75, 62.5). Scaling by 2 gives a 100 x 50 picture with its corner at (50, 50). The turn maps (x,
// y) to (-y, x), so (-50, -25) becomes (25, -50). At half scale that is (12.5, -25), plus the
// centre gives (112.5, 50).
TEST(Placement, PictureCentredScaledAndRotatedMapsItsCorners) {
    // A 100 x 50 picture on a 400 x 300 area shown at half scale (200 x 150 bounds).
    const double s = 0.5, aw = 200, ah = 150, pw = 100, ph = 50;
    struct Case {
        Transform t;
        Point from, to;
    };
    const Case cases[] = {
        // Untransformed: centred on (200, 150) full resolution, i.e. (100, 75) at this scale.
        {kIdentityTransform, {0, 0}, {75, 62.5}},
        {kIdentityTransform, {100, 50}, {125, 87.5}},
        {kIdentityTransform, {50, 25}, {100, 75}},
        // Scaled by 2 about the centre.
        {scalingTransform(2), {0, 0}, {50, 50}},
        {scalingTransform(2), {100, 50}, {150, 100}},
        // A quarter turn: the top-left corner (-50, -25 from the centre) goes to (25, -50).
        {rotation(kQuarterTurn), {0, 0}, {112.5, 50}},
        {rotation(kQuarterTurn), {100, 0}, {112.5, 100}},
    };
    for (const auto& c : cases)
        expectMaps(picturePlacement(c.t, s, aw, ah, pw, ph), c.from, c.to);
}

// Doubling about the centre (200, 100) sends (0, 0), which is (-200, -100) from the centre, to
// (-200, -100). In the last check the centre is (20, 10): the turn maps (-20, -10) to (10, -20),
// which lands at (30, -10).
TEST(Placement, ForegroundTransformActsAboutThePictureCentreAtAnyScale) {
    // Area 400 x 200 at scale 0.5 (full resolution 800 x 400, centre (400, 200)).
    const double s = 0.5, aw = 400, ah = 200;
    expectMaps(foregroundPlacement(kIdentityTransform, s, aw, ah), {13, 7}, {13, 7});
    const Transform twice = scalingTransform(2);
    expectMaps(foregroundPlacement(twice, s, aw, ah), {200, 100}, {200, 100}); // the centre
    expectMaps(foregroundPlacement(twice, s, aw, ah), {0, 0}, {-200, -100});
    // A translation of 10 full-resolution pixels moves 5 pixels at half scale.
    const Transform shift = translationTransform(10, -4);
    expectMaps(foregroundPlacement(shift, s, aw, ah), {0, 0}, {5, -2});
    expectMaps(foregroundPlacement(rotation(kQuarterTurn), 1, 40, 20), {0, 0}, {30, -10});
}

// The larger ratio covers the area. 400 / 100 = 4 and 300 / 50 = 6 give 6. 0.5 and 3 give 3. A
// zero picture width gives the identity.
TEST(Placement, ScaleToFitCoversTheArea) {
    EXPECT_EQ(scaleToFitTransform(400, 300, 100, 50), scalingTransform(6));
    EXPECT_EQ(scaleToFitTransform(400, 300, 800, 100), scalingTransform(3));
    EXPECT_EQ(scaleToFitTransform(400, 300, 0, 50), kIdentityTransform);
}

// A scale of zero, a negative scale, NaN or infinity places the picture as scale 1 does.
TEST(Placement, BadScaleCountsAsOne) {
    for (double bad : {0.0, -2.0, double(NAN), double(INFINITY)})
        EXPECT_EQ(picturePlacement(kIdentityTransform, bad, 20, 10, 20, 10),
                  picturePlacement(kIdentityTransform, 1, 20, 10, 20, 10));
}

// Tightly packed 8-bit RGBA: a row stride of w * 4 bytes and 4 bytes per pixel.
FilterImage<const uint8_t> view(const std::vector<uint8_t>& px, int w, int h) {
    return {px.data(), {0, 0, w, h}, static_cast<std::ptrdiff_t>(w * 4), 4};
}

// In every pixel here each colour is at most its alpha. Raising one colour of the transparent
// pixel breaks that rule. An empty view counts as premultiplied.
TEST(Premultiplied, NoColourAboveAlphaMeansPremultiplied) {
    std::vector<uint8_t> px = {10, 20, 30, 30, 0, 0, 0, 0, 255, 255, 255, 255, 5, 6, 7, 200};
    EXPECT_TRUE(isPremultiplied(view(px, 2, 2)));
    for (int channel = 0; channel < 3; ++channel) {
        auto straight = px;
        straight[4 + channel] = 1; // a colour above a zero alpha
        EXPECT_FALSE(isPremultiplied(view(straight, 2, 2))) << channel;
    }
    EXPECT_TRUE(isPremultiplied(view(px, 0, 0)));
}

// Three bytes per pixel and null data are both rejected with Nw::Exception.
TEST(Premultiplied, RejectsViewsItCannotRead) {
    std::vector<uint8_t> px(12);
    EXPECT_THROW(isPremultiplied({px.data(), {0, 0, 1, 1}, 3, 3}), Nw::Exception);
    EXPECT_THROW(isPremultiplied({nullptr, {0, 0, 2, 2}, 8, 4}), Nw::Exception);
}

} // namespace
