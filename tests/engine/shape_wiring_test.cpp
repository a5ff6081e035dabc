// Drawn shapes where the engine meets them: the 16-bit driver's mask, the layer driver, and the
// shape sections of key files.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "key_fixture.h"
#include "support/temp_dir.h"

namespace {

// Shape points are given as fractions of this frame, so pixel (x, y) is added as (x/W, y/H).
constexpr int W = 40, H = 30;

// The square [x0, x1) x [y0, y1) in pixels of the W x H frame, fully opaque.
VelkeyShapeImpl* square(int x0, int y0, int x1, int y1) {
    // Adds the four corners in order around the square, then sets alpha 1.
    VelkeyShapeImpl* s = allocateShape();
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
        addPoint(s, -1, true, float(x) / W, float(y) / H);
    setAlpha(s, 1.0f);
    return s;
}

struct Shapes {
    // Up to four shapes, read as a list that ends at the first null. Each entry is passed to
    // freeShape on destruction.
    VelkeyShapeImpl* list[4] = {};
    ~Shapes() {
        for (VelkeyShapeImpl* s : list)
            freeShape(s);
    }
};

// Subject colour everywhere: without shapes every pixel keys opaque.
std::vector<pixeli> subject_picture() {
    return std::vector<pixeli>(W * H, from_backing(30000, -30000, 0));
}

TEST(ShapeWiring, DrawnShapesMaskTheSixteenBitDriver) {
    const auto img = subject_picture();
    std::vector<pixeli> out(img.size(), pixeli{1, 2, 3, 4});
    fixcoef key = make_key(VEK_KEY_ONLY | VEK_EXT_SHAPES);
    Shapes shapes;
    key.ext_shapes = shapes.list;
    // With VEK_EXT_SHAPES set but an empty list, the driver returns -1 and the sentinel alpha 4
    // remains.
    EXPECT_EQ(doVekProc(img.data(), out.data(), nullptr, nullptr, W, H, &key, nullptr), -1)
        << "no shapes: nothing to key";
    EXPECT_EQ(out[0].a, 4) << "and nothing written";

    shapes.list[0] = square(10, 10, 20, 20);
    ASSERT_EQ(doVekProc(img.data(), out.data(), nullptr, nullptr, W, H, &key, nullptr), 1);
    // (15, 15) lies inside the square 10..20 and (5, 5) lies outside it.
    EXPECT_EQ(out[15 * W + 15].a, 0) << "inside the shape the mask clears the pixel";
    EXPECT_EQ(out[5 * W + 5].a, 65535) << "outside it the key alone decides";
    // The driver leaves the key's flags as they were.
    EXPECT_EQ(key.flags, VEK_KEY_ONLY | VEK_EXT_SHAPES);
}

TEST(ShapeWiring, LayerDriverKeysOnlyThroughItsShapes) {
    const auto img = subject_picture();
    fixcoef key = make_key(VEK_KEY_ONLY | VEK_EXT_SHAPES);
    Shapes shapes;
    shapes.list[0] = square(10, 10, 20, 20);
    key.ext_shapes = shapes.list;
    std::vector<pixeli> out(img.size(), pixeli{1, 2, 3, 4});
    ASSERT_EQ(doVekProcLayer(img.data(), out.data(), nullptr, nullptr, W, H, &key, nullptr), 1);
    const pixeli& inside = out[15 * W + 15];
    EXPECT_EQ(inside.r, img[0].r);
    EXPECT_EQ(inside.a, 65535);
    // The layer driver writes only inside its shapes, so the sentinel alpha 4 stays outside them.
    EXPECT_EQ(out[5 * W + 5].a, 4) << "outside the shapes the output is left as it was";
    EXPECT_EQ(key.flags, VEK_KEY_ONLY | VEK_EXT_SHAPES);
}

TEST(ShapeWiring, KeyFilesCarryShapesWithinTheRoomGiven) {
    const support::TempDir temp;
    const std::string path = temp / "shapes.vek";
    fixcoef key = make_key(VEK_EXT_SHAPES | VEK_OBEY_SHAPES);
    Shapes ext, obey;
    ext.list[0] = square(1, 1, 5, 5);
    ext.list[1] = square(10, 10, 20, 25);
    obey.list[0] = square(2, 3, 4, 5);
    key.ext_shapes = ext.list;
    key.obey_shapes = obey.list;
    ASSERT_EQ(saveKEYp(path.c_str(), &key), 1);

    struct Case {
        VekShapeRoom room;
        int ext, obey;
    };
    // In these cases a room of n keeps at most n − 1 shapes. Room 3 keeps both ext shapes, room 2
    // keeps one, and room 0 keeps none.
    for (Case c : {Case{{3, 2}, 2, 1}, Case{{2, 0}, 1, 0}, Case{{}, 0, 0}}) {
        fixcoef back;
        initialize_data(&back);
        Shapes got_ext, got_obey;
        back.ext_shapes = got_ext.list;
        back.obey_shapes = got_obey.list;
        ASSERT_EQ(loadKEYp(path.c_str(), &back, c.room), 1);
        int n_ext = 0, n_obey = 0;
        while (got_ext.list[n_ext])
            ++n_ext;
        while (got_obey.list[n_obey])
            ++n_obey;
        EXPECT_EQ(n_ext, c.ext);
        EXPECT_EQ(n_obey, c.obey);
        if (c.ext == 2) {
            float x, y;
            // Point 2 of the second ext shape is its corner (x1, y1) = (20, 25), stored as (0.5,
            // 0.8333).
            getPoint(got_ext.list[1], 2, &x, &y, nullptr);
            EXPECT_NEAR(x, 20.0f / W, 1e-5);
            EXPECT_NEAR(y, 25.0f / H, 1e-5);
        }
    }
    // The saved key file is removed once all three room cases have been loaded.
    std::remove(path.c_str());
}

} // namespace
