// The preview tools' arithmetic: tool modes, 16-bit samples, the zoom drag, the layer drags and
// where a sampling tool reads under a transformed subject.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "plugin/bridge/wrapper.h"
#include "plugin/pictures/placement.h"
#include "ui/preview_geometry.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void expectTransform(const Transform& got, const Transform& want) {
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-12) << "entry " << i;
}

TEST(PreviewGeometry, EachSamplingToolHasItsEngineModeAndTheOthersNone) {
    const int modes[] = {0, 1, 2, 8, 4, 7, 6, 5, -1, -1, -1, -1, -1, 3};
    for (int tool = 0; tool < kPreviewToolCount; ++tool) {
        EXPECT_EQ(previewToolMode(tool), modes[tool]) << "tool " << tool;
        EXPECT_EQ(isLayerTool(tool), tool >= 8 && tool <= 10) << "tool " << tool;
    }
    EXPECT_EQ(previewToolMode(-1), -1);
    EXPECT_EQ(previewToolMode(14), -1);
}

TEST(PreviewGeometry, ChannelsAreClampedThenTruncatedTo16Bits) {
    const struct {
        float c;
        std::uint16_t want;
    } cases[] = {{1.0f, 65535},
                 {2.0f, 65535},
                 {0.0f, 0},
                 {-0.5f, 0},
                 {0.5f, 32767},
                 {128 / 255.0f, 128 * 257},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& [c, want] : cases)
        EXPECT_EQ(sampleChannel(c), want) << c;
    // An 8-bit picture's values become exactly value x 257, as the batch converts them.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(sampleChannel(v / 255.0f), v * 257) << v;
}

TEST(PreviewGeometry, TheZoomDragShrinksToTheRightAndGrowsToTheLeft) {
    EXPECT_NEAR(zoomDragFactor(80), 0.81, 1e-12);
    EXPECT_NEAR(zoomDragFactor(40), 0.9, 1e-12);
    EXPECT_NEAR(zoomDragFactor(-40), 1.0 / 0.9, 1e-12);
    EXPECT_DOUBLE_EQ(zoomDragFactor(0), 1.0);
    EXPECT_NEAR(zoomDragFactor(20) * zoomDragFactor(-20), 1.0, 1e-12);
}

TEST(PreviewGeometry, AMoveIsTheDragOverTheZoomAndSnapsToItsLongerAxis) {
    const PreviewPoint a{100, 100};
    expectTransform(moveDrag(a, {130, 90}, 0.5, false), {1, 0, 60, 0, 1, -20, 0, 0, 1});
    expectTransform(moveDrag(a, {130, 90}, 0.5, true), {1, 0, 60, 0, 1, 0, 0, 0, 1});
    expectTransform(moveDrag(a, {105, 60}, 2, true), {1, 0, 0, 0, 1, -20, 0, 0, 1});
    expectTransform(moveDrag(a, {110, 110}, 1, true), {1, 0, 0, 0, 1, 10, 0, 0, 1}); // y wins
}

TEST(PreviewGeometry, ARotationFollowsTheAngleAboutTheCentreAndSnapsTo45Degrees) {
    const PreviewPoint c{200, 100}, a{300, 100};
    // A quarter turn down the screen (clockwise as seen) is θ = −π/2.
    const double t = -kPi / 2;
    expectTransform(rotateDrag(a, {200, 200}, c, false),
                    {std::cos(t), std::sin(t), 0, -std::sin(t), std::cos(t), 0, 0, 0, 1});
    // 30° snaps to 45°, 20° to 0.
    const double r30 = 30 * kPi / 180, r20 = 20 * kPi / 180;
    const PreviewPoint q30{c.x + 100 * std::cos(r30), c.y - 100 * std::sin(r30)};
    const PreviewPoint q20{c.x + 100 * std::cos(r20), c.y - 100 * std::sin(r20)};
    const double s = kPi / 4;
    expectTransform(rotateDrag(a, q30, c, true),
                    {std::cos(s), std::sin(s), 0, -std::sin(s), std::cos(s), 0, 0, 0, 1});
    expectTransform(rotateDrag(a, q20, c, true), kIdentityTransform);
}

TEST(PreviewGeometry, AScaleIsPerAxisOrUniformAboutTheCentre) {
    const PreviewPoint c{100, 100};
    expectTransform(scaleDrag({150, 120}, {200, 110}, c, false), {2, 0, 0, 0, 0.5, 0, 0, 0, 1});
    // An anchor level with the centre leaves that axis alone.
    expectTransform(scaleDrag({150, 100}, {200, 140}, c, false), {2, 0, 0, 0, 1, 0, 0, 0, 1});
    expectTransform(scaleDrag({130, 140}, {160, 180}, c, true), {2, 0, 0, 0, 2, 0, 0, 0, 1});
    // Dragged through the centre: the picture flips.
    expectTransform(scaleDrag({130, 140}, {85, 80}, c, true), {-0.5, 0, 0, 0, -0.5, 0, 0, 0, 1});
    expectTransform(scaleDrag(c, {160, 180}, c, true), kIdentityTransform);
}

TEST(PreviewGeometry, SamplingReadsThePixelTheSubjectTransformMovedUnderThePointer) {
    const auto mapped = [](const Transform& subject, double scale, int x, int y) {
        Transform inverse;
        EXPECT_TRUE(subjectInverse(subject, scale, 100, 80, inverse));
        EXPECT_TRUE(untransformedPixel(inverse, x, y));
        return std::pair(x, y);
    };
    // A subject moved 10 full-resolution pixels right and 4 down, shown at half size: the
    // rendered pixel (20, 20) shows the picture's pixel (15, 18).
    EXPECT_EQ(mapped({1, 0, 10, 0, 1, 4, 0, 0, 1}, 0.5, 20, 20), std::pair(15, 18));
    // Turned half round about the picture's centre: corners swap.
    EXPECT_EQ(mapped({-1, 0, 0, 0, -1, 0, 0, 0, 1}, 1, 0, 0), std::pair(99, 79));

    // Every pixel maps back onto itself through the placement the render uses.
    const Transform turned{
        std::cos(0.3), std::sin(0.3), 7, -std::sin(0.3), std::cos(0.3), -5, 0, 0, 1};
    const Transform placed = foregroundPlacement(turned, 0.5, 100, 80);
    for (int sy = 10; sy < 70; sy += 13)
        for (int sx = 10; sx < 90; sx += 17) {
            const double px = sx + 0.5, py = sy + 0.5;
            const double w = placed[6] * px + placed[7] * py + placed[8];
            const auto [rx, ry] = mapped(
                turned, 0.5, int(std::floor((placed[0] * px + placed[1] * py + placed[2]) / w)),
                int(std::floor((placed[3] * px + placed[4] * py + placed[5]) / w)));
            EXPECT_NEAR(rx, sx, 1);
            EXPECT_NEAR(ry, sy, 1);
        }

    Transform inverse;
    EXPECT_FALSE(subjectInverse({0, 0, 0, 0, 0, 0, 0, 0, 1}, 1, 100, 80, inverse));
    int x = 0, y = 0;
    EXPECT_FALSE(untransformedPixel({1, 0, 0, 0, 1, 0, 0, 0, 0}, x, y)); // to infinity
}

} // namespace
