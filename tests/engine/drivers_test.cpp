/*
 * Checks the keying drivers against each other and against their input rules, using a fixture that
 * puts the render thread count back to 1 after every test. Helpers build a 16-bit test picture, a
 * striped background and a cycling green mask, then convert them to float and 8-bit forms so the
 * 16-bit, float and 8-bit drivers all see the same content. Tests compare thread splits byte for
 * byte, check refused sizes and null arrays, margins, replacement fill, white-level scaling and
 * softening. The last test routes scratch memory through counting callbacks and restores plain
 * malloc/free at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "key_fixture.h"

namespace {

// Both sizes are odd, and 37 rows do not divide evenly over 3 threads, so with 32 threads some get
// two rows and others one.
constexpr int W = 61, H = 37;

// Byte-exact comparison: any differing bit, including in a float channel, fails the match, and a
// size mismatch fails before memcmp is reached.
bool same_image(const std::vector<pixeli>& a, const std::vector<pixeli>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

// The scale multiplies every channel, alpha included; with scale 1/65535 a channel of 65535
// becomes 1.0.
std::vector<pixelf> to_float(const std::vector<pixeli>& img, float scale = 1) {
    std::vector<pixelf> f;
    for (const pixeli& p : img)
        f.push_back({p.r * scale, p.g * scale, p.b * scale, p.a * scale});
    return f;
}

// Keeps only the high byte of each colour channel and drops alpha; for example 40000 >> 8 gives
// 156. The fields are filled in b, g, r order to match pixel_bgr8.
std::vector<pixel_bgr8> to_8bit(const std::vector<pixeli>& img) {
    std::vector<pixel_bgr8> e;
    for (const pixeli& p : img)
        e.push_back({uint8_t(p.b >> 8), uint8_t(p.g >> 8), uint8_t(p.r >> 8)});
    return e;
}

std::vector<pixeli> stripes(int w, int h) { // a background to blend toward
    std::vector<pixeli> bg(size_t(w) * h);
    for (int i = 0; i < w * h; ++i)
        bg[i] = {uint16_t(i * 97), uint16_t(20000), uint16_t(i * 13), 40000};
    return bg;
}

std::vector<pixeli> half_green_mask(int w, int h) {
    std::vector<pixeli> mask(size_t(w) * h);
    // Green cycles through 0, 16383, 32766, 49149 and 65532 as i % 5 goes from 0 to 4; the other
    // channels stay 0.
    for (int i = 0; i < w * h; ++i)
        mask[i] = {0, uint16_t((i % 5) * 16383), 0, 0};
    return mask;
}

class Drivers : public ::testing::Test {
  protected:
    // The thread count is global, so without this reset a test that sets 2, 3 or 32 threads would
    // change the next test's run.
    void TearDown() override { setVelkeyRenderThreads(1); }
};

TEST_F(Drivers, ThreadSplitsGiveTheSingleThreadResult) {
    const auto img = zone_picture(W, H), bg = stripes(W, H), mask = half_green_mask(W, H);
    const auto imgf = to_float(img), bgf = to_float(bg), maskf = to_float(mask);
    const auto img8 = to_8bit(img), bg8 = to_8bit(bg), mask8 = to_8bit(mask);
    // Five flag sets, including the empty set 0, so each thread comparison covers several driver
    // paths.
    const int32_t variants[] = {VEK_KEY_ONLY | VEK_FLOAT_PATH, 0, VEK_SOLID_REPL,
                                VEK_EXTMASK | VEK_KEY_ONLY, VEK_EXTMASK | VEK_FLOAT_PATH};
    for (int32_t flags : variants) {
        fixcoef key = make_key(flags);
        // A known replacement colour keeps the VEK_SOLID_REPL variant's output fixed across runs.
        key.repl_color = {1000, 2000, 3000, 65535};
        // The mask array goes to the drivers only when VEK_EXTMASK is set; otherwise they get
        // nullptr.
        const bool masked = flags & VEK_EXTMASK;
        std::vector<pixeli> first;
        std::vector<pixelf> firstf;
        std::vector<pixel_bgr8> first8;
        std::vector<uint8_t> first_alpha;
        // The one-thread run comes first so it becomes the reference before the 3- and 32-thread
        // results are checked against it.
        for (int threads : {1, 3, 32}) {
            setVelkeyRenderThreads(threads);
            std::vector<pixeli> out(img.size());
            ASSERT_EQ(doVekProc(img.data(), out.data(), bg.data(), masked ? mask.data() : nullptr,
                                W, H, &key, nullptr),
                      1);
            // Fresh copies for every run, because the float driver leaves its input rescaled (see
            // FloatDriverWorksInTheCallersWhiteLevel), and reusing the buffers would give later
            // runs different input.
            auto fg_copy = imgf, bg_copy = bgf, mask_copy = maskf;
            std::vector<pixelf> outf(img.size());
            ASSERT_EQ(doVekProc_Float(fg_copy.data(), outf.data(), bg_copy.data(),
                                      masked ? mask_copy.data() : nullptr, W, H, 65535, &key,
                                      nullptr),
                      1);
            std::vector<pixel_bgr8> out8(img.size());
            std::vector<uint8_t> alpha(img.size());
            // The two trailing numeric arguments are nonzero here, unlike the all-zero call in
            // EightBitDriverSoftensTheMatteLast.
            ASSERT_EQ(doVekProcAndDefocus_8bit(img8.data(), bg8.data(),
                                               masked ? mask8.data() : nullptr, W, H, &key, 0,
                                               nullptr, 2, 1, out8.data(), alpha.data()),
                      1);
            if (threads == 1) {
                first = out, firstf = outf, first8 = out8, first_alpha = alpha;
                continue;
            }
            EXPECT_TRUE(same_image(out, first)) << flags << " threads " << threads;
            EXPECT_EQ(0, std::memcmp(outf.data(), firstf.data(), outf.size() * sizeof outf[0]));
            // Three bytes per pixel, matching the three uint8_t fields that to_8bit fills.
            EXPECT_EQ(0, std::memcmp(out8.data(), first8.data(), out8.size() * 3));
            EXPECT_EQ(alpha, first_alpha);
        }
    }
}

TEST_F(Drivers, KeyOnlyOutputIsTheRowRoutineOutput) {
    const auto img = zone_picture(W, H);
    fixcoef key = make_key(VEK_KEY_ONLY | VEK_FLOAT_PATH);
    setVelkeyRenderThreads(2);
    std::vector<pixeli> out(img.size()), direct(img.size());
    ASSERT_EQ(doVekProc(img.data(), out.data(), nullptr, nullptr, W, H, &key, nullptr), 1);
    // The whole W*H image is passed to the row routine as one span, so the two-thread driver must
    // match a single unsplit pass.
    vekproc_1_1_0(img.data(), img.data(), nullptr, nullptr, direct.data(), W * H, &key);
    EXPECT_TRUE(same_image(out, direct));
}

TEST_F(Drivers, BadSizesAndMissingArraysAreRefused) {
    fixcoef key = make_key(VEK_KEY_ONLY);
    pixeli in[4] = {}, out[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    pixelf inf[4] = {}, outf[4] = {};
    pixel_bgr8 in8[4] = {}, out8[4] = {};
    uint8_t alpha[4] = {};
    // Zero, negative and mixed sizes, plus 65536 x 65536, whose 2^32 pixel count does not fit in
    // an int.
    const std::pair<int, int> sizes[] = {{0, 4}, {4, 0}, {-2, -2}, {-1, 3}, {1 << 16, 1 << 16}};
    for (auto [w, h] : sizes) {
        EXPECT_EQ(doVekProc(in, out, nullptr, nullptr, w, h, &key, nullptr), -2);
        EXPECT_EQ(doVekProc_Float(inf, outf, nullptr, nullptr, w, h, 1, &key, nullptr), -2);
        EXPECT_EQ(doVekProcAndDefocus_8bit(in8, nullptr, nullptr, w, h, &key, 0, nullptr, 0, 0,
                                           out8, alpha),
                  -2);
    }
    // out was filled with ones beforehand, so a value still at 1 shows that no refused call wrote
    // to it.
    EXPECT_EQ(out[0].r, 1) << "nothing written";
    EXPECT_EQ(doVekProc(nullptr, out, nullptr, nullptr, 2, 2, &key, nullptr), -2);
    EXPECT_EQ(doVekProc(in, nullptr, nullptr, nullptr, 2, 2, &key, nullptr), -2);
    // White levels of 0 and -1 are refused like bad sizes.
    EXPECT_EQ(doVekProc_Float(inf, outf, nullptr, nullptr, 2, 2, 0.0f, &key, nullptr), -2);
    EXPECT_EQ(doVekProc_Float(inf, outf, nullptr, nullptr, 2, 2, -1.0f, &key, nullptr), -2);
    // The 8-bit driver needs its alpha output array; nullptr there returns -2.
    EXPECT_EQ(doVekProcAndDefocus_8bit(in8, nullptr, nullptr, 2, 2, &key, 0, nullptr, 0, 0, out8,
                                       nullptr),
              -2);

    // One pixel, no optional arrays.
    const pixeli subject = from_backing(30000, -30000, 0);
    // A 1x1 image with every optional array null must still key, and the subject pixel comes out
    // fully opaque.
    EXPECT_EQ(doVekProc(&subject, out, nullptr, nullptr, 1, 1, &key, nullptr), 1);
    EXPECT_EQ(out[0].a, 65535);
}

TEST_F(Drivers, MarginsKeyOnlyTheInnerRectangle) {
    const auto img = zone_picture(W, H), bg = stripes(W, H);
    fixcoef key = make_key(VEK_KEY_ONLY);
    std::vector<pixeli> full(img.size()), out(img.size());
    ASSERT_EQ(doVekProc(img.data(), full.data(), bg.data(), nullptr, W, H, &key, nullptr), 1);
    const VekMargins m{3, 4, 2, 5};
    ASSERT_EQ(doVekProc(img.data(), out.data(), bg.data(), nullptr, W, H, &key, &m), 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // A pixel counts as keyed only when it lies inside all four margins; for example, x <
            // m.left takes the background instead.
            const bool keyed = x >= m.left && x < W - m.right && y >= m.top && y < H - m.bottom;
            const pixeli& want = keyed ? full[y * W + x] : bg[y * W + x];
            ASSERT_EQ(0, std::memcmp(&out[y * W + x], &want, sizeof want)) << x << "," << y;
        }

    // Margins that are negative or wider than the image never reach outside it.
    for (VekMargins bad :
         {VekMargins{-5, -5, -5, -5}, VekMargins{W, W, 0, 0}, VekMargins{0, 0, H + 9, 7}}) {
        // These calls only check for success; out is not inspected afterwards.
        EXPECT_EQ(doVekProc(img.data(), out.data(), nullptr, nullptr, W, H, &key, &bad), 1);
        std::vector<pixelf> inf = to_float(img), outf(img.size());
        EXPECT_EQ(
            doVekProc_Float(inf.data(), outf.data(), nullptr, nullptr, W, H, 65535, &key, &bad), 1);
    }
}

TEST_F(Drivers, TransparentPixelsTakeTheReplacementColour) {
    const pixeli backing = from_backing(0, 0, 0), ramp = from_backing(9000, 0, 0),
                 subject = from_backing(30000, -30000, 0);
    std::vector<pixeli> img = {backing, ramp, subject, backing};
    std::vector<pixeli> out(4);
    fixcoef key = make_key(VEK_SOLID_REPL);
    key.repl_color = {1000, 2000, 3000, 65535};
    // vekcoef_begin runs before the driver and again after key.flags changes below, so each driver
    // call sees coefficients prepared for the current flags.
    vekcoef_begin(&key);
    ASSERT_EQ(doVekProc(img.data(), out.data(), nullptr, nullptr, 4, 1, &key, nullptr), 1);
    // Pixels 0 and 3 are pure backing, so they take the replacement colour with alpha 0.
    for (int i : {0, 3}) {
        EXPECT_EQ(out[i].r, 1000);
        EXPECT_EQ(out[i].g, 2000);
        EXPECT_EQ(out[i].b, 3000);
        EXPECT_EQ(out[i].a, 0);
    }
    EXPECT_NEAR(out[1].r, 6785, 1) << "blended toward the replacement";
    EXPECT_EQ(out[2].a, 65535);

    // Without a solid colour the fill is the defocused background; a flat one stays flat.
    key.flags = 0;
    vekcoef_begin(&key);
    std::vector<pixeli> flat(4, pixeli{500, 600, 700, 65535});
    // With flags 0, the backing pixel's colour comes from the flat 500/600/700 background rather
    // than repl_color.
    ASSERT_EQ(doVekProc(img.data(), out.data(), flat.data(), nullptr, 4, 1, &key, nullptr), 1);
    EXPECT_NEAR(out[0].r, 500, 1);
    EXPECT_NEAR(out[0].b, 700, 1);
    EXPECT_EQ(out[0].a, 0);
}

TEST_F(Drivers, FlagsComeBackAfterEveryDriver) {
    const auto img = zone_picture(W, H);
    // Three flags are set together so the check covers each of them coming back unchanged.
    fixcoef key = make_key(VEK_EXTMASK | VEK_KEY_ONLY | VEK_EXT_SHAPES);
    std::vector<pixeli> out(img.size());
    doVekProc(img.data(), out.data(), nullptr, nullptr, W, H, &key, nullptr);
    // The flags must equal the set value after each call, so any driver that changes them
    // internally has to put them back before returning.
    EXPECT_EQ(key.flags, VEK_EXTMASK | VEK_KEY_ONLY | VEK_EXT_SHAPES);
    doVekProcLayer(img.data(), out.data(), nullptr, nullptr, W, H, &key, nullptr);
    EXPECT_EQ(key.flags, VEK_EXTMASK | VEK_KEY_ONLY | VEK_EXT_SHAPES);
}

TEST_F(Drivers, FloatDriverWorksInTheCallersWhiteLevel) {
    const auto img = zone_picture(W, H);
    fixcoef key = make_key(VEK_KEY_ONLY | VEK_FLOAT_PATH);
    auto unit = to_float(img, 1.0f / 65535), full = to_float(img);
    std::vector<pixelf> out_unit(img.size()), out_full(img.size());
    ASSERT_EQ(
        doVekProc_Float(unit.data(), out_unit.data(), nullptr, nullptr, W, H, 1.0f, &key, nullptr),
        1);
    ASSERT_EQ(
        doVekProc_Float(full.data(), out_full.data(), nullptr, nullptr, W, H, 65535, &key, nullptr),
        1);
    int partial = 0;
    for (size_t i = 0; i < img.size(); ++i) {
        // The unit-scale input buffer is expected to hold 0..65535 values after the call, so it
        // cannot be reused as unit-scale input.
        EXPECT_NEAR(unit[i].g, img[i].g, 0.02) << "the input is left in the engine's scale";
        EXPECT_LE(out_unit[i].r, 1.0001f);
        EXPECT_NEAR(out_unit[i].r, out_full[i].r / 65535, 1e-4);
        // Colour follows the caller's white level, but alpha stays in 0..65535 for both calls.
        EXPECT_NEAR(out_unit[i].a, out_full[i].a, 1.0f) << "alpha stays 0..65535";
        partial += out_unit[i].a > 0 && out_unit[i].a < 65535;
    }
    // Requiring some partly transparent pixels keeps the scaling checks from passing on an
    // all-opaque or all-clear matte.
    EXPECT_GT(partial, 0);
}

TEST_F(Drivers, LightingViewShowsTheSourceOpaque) {
    const auto img = zone_picture(8, 8);
    fixcoef key = make_key(VEK_ADJ_LIGHT_VIEW);
    std::vector<pixeli> out(img.size());
    // An 8x8 picture is enough here, because each pixel is checked against its own source.
    ASSERT_EQ(doVekProc(img.data(), out.data(), nullptr, nullptr, 8, 8, &key, nullptr), 1);
    for (size_t i = 0; i < img.size(); ++i) {
        EXPECT_EQ(out[i].r, img[i].r);
        EXPECT_EQ(out[i].a, 65535);
    }
}

TEST_F(Drivers, EightBitDriverSoftensTheMatteLast) {
    const auto img = zone_picture(W, H);
    const auto img8 = to_8bit(img);
    fixcoef key = make_key(VEK_KEY_ONLY);
    std::vector<pixel_bgr8> out(img.size()), direct(img.size());
    std::vector<uint8_t> alpha(img.size()), direct_alpha(img.size());
    ASSERT_EQ(doVekProcAndDefocus_8bit(img8.data(), nullptr, nullptr, W, H, &key, 0, nullptr, 0, 0,
                                       out.data(), alpha.data()),
              1);
    vekproc_8(img8.data(), nullptr, img8.data(), nullptr, nullptr, direct.data(),
              direct_alpha.data(), W * H, &key);
    // With the trailing arguments at zero, the driver's alpha must equal vekproc_8 run over the
    // whole image.
    EXPECT_EQ(alpha, direct_alpha) << "radius 0 and level 0 leave the matte as keyed";
    ASSERT_EQ(doVekProcAndDefocus_8bit(img8.data(), nullptr, nullptr, W, H, &key, 0, nullptr, 4, 0,
                                       out.data(), alpha.data()),
              1);
    EXPECT_NE(alpha, direct_alpha);
}

// Counts the engine's scratch allocations; can be told to fail them.
struct CountingMemory {
    // These are static, so they persist across tests; live counts outstanding blocks, and total
    // counts every successful allocation and is never reset.
    static inline int live = 0, total = 0;
    static inline bool fail = false;
    static void* alloc(size_t n) {
        // A refused allocation returns nullptr and is not counted, so live stays balanced when the
        // driver gives up.
        if (fail) return nullptr;
        ++live, ++total;
        return std::malloc(n);
    }
    static void release(void* p) {
        --live;
        std::free(p);
    }
};

TEST_F(Drivers, ScratchMemoryGoesThroughTheCallbacks) {
    const auto img = zone_picture(W, H), bg = stripes(W, H);
    fixcoef key = make_key(VEK_DEGRAIN | VEK_EXTMASK);
    key.grain_type = 1;
    VekCallbacks counting{&CountingMemory::alloc, &CountingMemory::release};
    // The callbacks are installed globally, which is why plain malloc/free are put back at the
    // end. Every check before that is EXPECT rather than ASSERT, so the restore runs even when a
    // check fails.
    velkey_memory_funcs_callback(&counting);
    std::vector<pixeli> out(img.size());
    EXPECT_EQ(doVekProc(img.data(), out.data(), bg.data(), nullptr, W, H, &key, nullptr), 1);
    EXPECT_GE(CountingMemory::total, 2) << "replacement layer and grain-free source";
    // live back at 0 means every block handed out was returned through release.
    EXPECT_EQ(CountingMemory::live, 0);

    CountingMemory::fail = true;
    // When allocation fails, the driver returns -2 and must still restore key.flags.
    EXPECT_EQ(doVekProc(img.data(), out.data(), bg.data(), nullptr, W, H, &key, nullptr), -2);
    EXPECT_EQ(key.flags, VEK_DEGRAIN | VEK_EXTMASK);
    CountingMemory::fail = false;
    VekCallbacks plain{&std::malloc, &std::free};
    velkey_memory_funcs_callback(&plain);
}

} // namespace
