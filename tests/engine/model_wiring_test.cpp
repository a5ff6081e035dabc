// How the key record reaches the fine-tuning models: row routine selection, the private
// instance of vekcoef_begin, the single-pixel and status forms, and a whole key through the
// driver.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/models/rows.h"
#include "engine/models/rt.h"
#include "engine/models/rtplus.h"
#include "key_fixture.h"

namespace {

// Each case pairs a flags word with the row routine make_key must install and whether its tuner
// must be the RT-plus class; the last case shows that RT-plus wins when both model bits are set.
// The tuner must never be the shared g_vekRt. copyKEYp copies the tuner pointer itself, so only
// the original key is finished, and vekcoef_finish must leave its tuner null.
TEST(ModelWiring, FlagsChooseTheRowRoutineAndThePrivateInstance) {
    struct Case {
        int32_t flags;
        VekRowProc routine;
        bool rtplus;
    };
    for (const Case& c : {Case{VEK_USE_RT, vekproc_rt, false},
                          Case{VEK_USE_RT | VEK_EXTMASK, vekproc_rt_extmask, false},
                          Case{VEK_USE_RTPLUS, vekproc_rtplus, true},
                          Case{VEK_USE_RTPLUS | VEK_EXTMASK, vekproc_rtplus_extmask, true},
                          Case{VEK_USE_RT | VEK_USE_RTPLUS, vekproc_rtplus, true}}) {
        fixcoef key = make_key(c.flags);
        EXPECT_EQ(key.pixproc, c.routine);
        ASSERT_NE(key.tuner, nullptr);
        EXPECT_EQ(dynamic_cast<VelkeyRTPlus*>(key.tuner) != nullptr, c.rtplus);
        EXPECT_NE(static_cast<VelkeyBase*>(key.tuner), static_cast<VelkeyBase*>(g_vekRt));
        fixcoef copy;
        copyKEYp(&copy, &key);
        EXPECT_EQ(copy.tuner, key.tuner) << "a copy shares the instance; only one is finished";
        vekcoef_finish(&key);
        EXPECT_EQ(key.tuner, nullptr);
    }
    // A key-only record with no model bit gets no tuner at all.
    fixcoef classic = make_key(VEK_KEY_ONLY);
    EXPECT_EQ(classic.tuner, nullptr);
}

TEST(ModelWiring, InitialisationSetsTheModelRadiiFromTheBacking) {
    fixcoef key{};
    // Filling the radii with 0x7f bytes first means the checks below pass only if init_KEYp writes
    // all three.
    std::memset(key.rt_radii, 0x7f, sizeof key.rt_radii);
    init_KEYp(&key);
    ASSERT_NE(g_vekRt, nullptr);
    ASSERT_NE(g_vekRtPlus, nullptr);
    // A black backing is a dark grey one: base 0.05, key = col = 1.732.
    EXPECT_FLOAT_EQ(key.rt_radii[0], 0.05f);
    EXPECT_FLOAT_EQ(key.rt_radii[1], 1.732f);
    EXPECT_FLOAT_EQ(key.rt_radii[2], 1.732f);
}

TEST(ModelWiring, SinglePixelFormsDelegateToThePrivateInstance) {
    fixcoef key = make_key(VEK_USE_RT | VEK_KEY_ONLY);
    // The backing is set on the tuner, then the instance is finished and begun again before the
    // single-pixel forms are compared against it.
    key.tuner->set_center_backing(kBacking[0], kBacking[1], kBacking[2], &key);
    vekcoef_finish(&key);
    vekcoef_begin(&key);
    const pixeli samples[3] = {
        from_backing(0, 0, 0), from_backing(20000, -20000, 0), {30000, 30000, 30000, 65535}};
    for (const pixeli& p : samples) {
        // direct and via start with different contents, so the memcmp fails if either form writes
        // nothing.
        pixeli direct{1, 1, 1, 1}, via{2, 2, 2, 2};
        key.tuner->pixelproc(&p, &p, &p, &direct, &key);
        key_pixel(&p, &p, &p, &via, &key);
        EXPECT_EQ(0, std::memcmp(&direct, &via, sizeof via));

        const pixelf f{float(p.r), float(p.g), float(p.b), 65535};
        pixelf fd{}, fv{};
        key.tuner->super_pixelproc(&f, &f, &f, &fd, &key);
        super_key_npm(&f, &f, &f, &fv, &key);
        EXPECT_EQ(0, std::memcmp(&fd, &fv, sizeof fv));

        pixelf s;
        key.tuner->status_pixelproc(&f, &f, &f, &s, &key);
        pixeli status;
        key_npm_status(&p, &status, &key);
        // The 16-bit status is the float status rounded: add 0.5, cap at 65535, then truncate, so
        // 32767.6 becomes 32768.
        EXPECT_EQ(status.b, uint16_t(std::min(s.b + 0.5f, 65535.0f)));
        EXPECT_EQ(status.a, uint16_t(std::min(s.a + 0.5f, 65535.0f)));
    }
    vekcoef_finish(&key);

    // Without a private instance the single-pixel forms write nothing.
    pixeli untouched{7, 7, 7, 7};
    // The tuner is null after vekcoef_finish, the third input is null too, and the pixel of 7s
    // must come back unchanged.
    key_pixel(&samples[1], &samples[1], nullptr, &untouched, &key);
    key_npm_status(&samples[1], &untouched, &key);
    EXPECT_EQ(untouched.r, 7);
    EXPECT_EQ(untouched.a, 7);
}

// Noisy samples around the backing.
std::vector<pixeli> backing_samples() {
    std::vector<pixeli> s;
    // Each channel gets an offset (i * k) % 1201 - 600, within 600 of the backing; i = 20 gives
    // 140, 460 and -381.
    for (int i = 0; i < 64; ++i)
        s.push_back(
            from_backing((i * 37) % 1201 - 600, (i * 53) % 1201 - 600, (i * 71) % 1201 - 600));
    return s;
}

TEST(ModelWiring, AKeyMadeWithEitherModelClearsTheBackingThroughTheDriver) {
    for (int32_t model : {VEK_USE_RT, VEK_USE_RTPLUS}) {
        fixcoef key = make_key(VEK_KEY_ONLY | VEK_FLOAT_PATH | model);
        vekcoef_finish(&key);
        // The key is tuned through record-level calls while it has no tuner: the centre is picked
        // as background, the 64 samples go in as an 8 by 8 block, remove_inconsistence runs, and
        // only then is vekcoef_begin called.
        pixeli centre = from_backing(0, 0, 0);
        velkey_select_bg(&centre, &key);
        auto samples = backing_samples();
        jut_in(samples.data(), 8, 8, &key);
        remove_inconsistence(0, &key);
        vekcoef_begin(&key);

        std::vector<pixeli> img = backing_samples();
        img.push_back({32768, 32768, 32768, 65535}); // mid grey
        img.push_back({52000, 30000, 24000, 65535}); // skin
        std::vector<pixeli> out(img.size());
        setVelkeyRenderThreads(1);
        // With one render thread the image goes in as width img.size() and height 1, and doVekProc
        // must return 1.
        ASSERT_EQ(
            doVekProc(img.data(), out.data(), nullptr, nullptr, int(img.size()), 1, &key, nullptr),
            1);
        // Stops two short of the end: only the 64 backing samples must be fully clear, while the
        // grey and skin probes are checked below.
        for (size_t i = 0; i + 2 < img.size(); ++i)
            EXPECT_EQ(out[i].a, 0) << "model " << model << " sample " << i;
        EXPECT_GE(out[img.size() - 2].a, 65534) << "grey stays opaque, model " << model;
        EXPECT_EQ(out.back().a, 65535) << "skin stays opaque, model " << model;
        vekcoef_finish(&key);
    }
}

} // namespace
