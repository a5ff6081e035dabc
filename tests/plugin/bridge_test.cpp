// The engine bridge on real colours: a green screen picked by the user, backing noise, skin and
// cloth. Tools are judged by what they are for, through the bridge's own keying.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/key_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/velkey.h"
#include "framework/system/exceptions.h"
#include "plugin/bridge/bridge.h"

namespace {

using testing::AllOf;
using testing::Each;
using testing::Gt;
using testing::Lt;

// The backing colour that every helper and test measures against; backing samples are noise around
// it.
constexpr pixeli kGreen{9000, 42000, 12000, 65535};

// A patch of the green backing as a camera sees it.
std::vector<pixeli> noisy_backing(int n, int spread, uint32_t seed = 1) {
    // The seed is passed through, so each call site can ask for its own patch with the given
    // spread.
    return noisy_colours(kGreen, n, spread, seed);
}
constexpr pixeli kSkin{52000, 38000, 30000, 65535};

// Skin, navy cloth, red cloth, white shirt, dark hair, grey, khaki.
const std::vector<pixeli> kSubject = {kSkin,
                                      {8000, 8000, 20000, 65535},
                                      {45000, 5000, 6000, 65535},
                                      {60000, 60000, 58000, 65535},
                                      {12000, 9000, 7000, 65535},
                                      {30000, 30000, 30000, 65535},
                                      {20000, 30000, 20000, 65535}};

// The backing moved by (dr, dg, db).
pixeli around(int dr, int dg, int db) {
    // Channels are not clamped, so offsets must keep each channel inside 0..65535 or the uint16_t
    // cast wraps. For example, around(-300, 500, 100) gives {8700, 42500, 12100}.
    return {uint16_t(kGreen.r + dr), uint16_t(kGreen.g + dg), uint16_t(kGreen.b + db), 65535};
}

// Scales each 16-bit channel, alpha included, to 0..white. With white 1, 65535 maps to 1.0 and
// 32768 maps to about 0.5.
std::vector<pixelf> to_float(const std::vector<pixeli>& in, float white) {
    std::vector<pixelf> out;
    for (const pixeli& p : in)
        out.push_back(
            {p.r * white / 65535, p.g * white / 65535, p.b * white / 65535, p.a * white / 65535});
    return out;
}

// Keys colours as the render pipeline does: prepare the main key, key16, finish.
std::vector<pixeli> keyed16(CVelkeyBridge& bridge, const std::vector<pixeli>& colours) {
    // Only a row is keyed: width is the colour count and height is 1. The main key is begun before
    // key16 and finished after it, the same order the pipeline uses.
    std::vector<pixeli> out(colours.size());
    vekcoef_begin(&bridge.keySet.mainKey);
    EXPECT_EQ(bridge.key16(colours.data(), nullptr, out.data(), int(colours.size()), 1), 1);
    vekcoef_finish(&bridge.keySet.mainKey);
    return out;
}

// The same through keyFloat with white level 1; alphas back in 16-bit units.
std::vector<int> float_alphas(CVelkeyBridge& bridge, const std::vector<pixeli>& colours) {
    // The float path returns alphas in 0..1. They are scaled by 65535 and rounded, so they compare
    // directly with key16 alphas.
    std::vector<pixelf> fg = to_float(colours, 1.0f), out(colours.size());
    vekcoef_begin(&bridge.keySet.mainKey);
    EXPECT_EQ(bridge.keyFloat(fg.data(), nullptr, out.data(), int(colours.size()), 1), 1);
    vekcoef_finish(&bridge.keySet.mainKey);
    std::vector<int> alphas;
    for (const pixelf& p : out)
        alphas.push_back(int(std::lround(p.a * 65535)));
    return alphas;
}

// Keeps only the alpha of each keyed pixel, for the matcher checks.
std::vector<int> alphas(const std::vector<pixeli>& keyed) {
    std::vector<int> out;
    for (const pixeli& p : keyed)
        out.push_back(p.a);
    return out;
}

// Two records count as equal only when every byte matches, names and pointers included.
bool same_record(const fixcoef& a, const fixcoef& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Adds one surface's radii over all axes. The tests use this sum to tell whether a surface grew or
// shrank.
float sum(const float (&radii)[VEK_NUM_AXES]) {
    float s = 0;
    for (float r : radii)
        s += r;
    return s;
}

class BridgeTest : public testing::Test {
  protected:
    // A stroke of picks with the given tool, ended.
    void stroke(int mode, const std::vector<pixeli>& picks) {
        // The tool is chosen before any pick. The first pick starts the stroke and the rest
        // continue it. The final end, given no colour, is what applies the tool.
        bridge.toolMode = mode;
        for (size_t i = 0; i < picks.size(); ++i)
            bridge.addSample(i == 0 ? VelkeyWrapper::kStrokeStart : VelkeyWrapper::kStrokeContinue,
                             picks[i]);
        bridge.addSample(VelkeyWrapper::kStrokeEnd);
    }

    // The user's usual start: pick the backing, clean a patch of it, keep the subject.
    void pickGreenScreen() {
        stroke(VelkeyWrapper::kSelectBackground, noisy_backing(40, 800));
        stroke(VelkeyWrapper::kCleanBackground, noisy_backing(60, 2500, 2));
        stroke(VelkeyWrapper::kCleanForeground, kSubject);
    }

    // Main, edge and body records of a key set.
    static std::vector<const fixcoef*> records(const VelkeyKeySet& ks) {
        // The order main, edge, body matches the bits 1, 2 and 4 that the tool tables use for
        // those records.
        return {&ks.mainKey, &ks.edgeKey, &ks.bodyKey};
    }

    CVelkeyBridge bridge;
};

// Runs twice: once on a fresh bridge, and once after editing records, switches, margins and picks
// and then calling resetKeySet. So the reset must restore every value checked here.
TEST_F(BridgeTest, ConstructionResetsTheKeySetAndTheSwitches) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round); // round 1: an edited set reset again
        const VelkeyKeySet& ks = bridge.keySet;
        for (const fixcoef* key : {&ks.mainKey, &ks.edgeKey, &ks.bodyKey}) {
            // All three records must show the same reset values.
            EXPECT_EQ(key->flags, 0x10010);
            EXPECT_EQ(key->repl_color.r, 0x7FFF);
            EXPECT_EQ(key->repl_color.g, 0x7FFF);
            EXPECT_EQ(key->repl_color.b, 0x7FFF);
            EXPECT_STREQ(key->name1, "");
            EXPECT_STREQ(key->name2, "");
            // The summed outer radii are zero after a reset.
            EXPECT_EQ(sum(key->rad_out), 0.0f);
            EXPECT_EQ(key->fg_ccparam[1], 1.0f); // identity colour correction
        }
        // Only the main record points at the set's shape lists; edge and body have none, and both
        // lists start empty.
        EXPECT_EQ(ks.mainKey.ext_shapes, ks.extShapeList);
        EXPECT_EQ(ks.mainKey.obey_shapes, ks.obeyShapeList);
        EXPECT_EQ(ks.edgeKey.ext_shapes, nullptr);
        EXPECT_EQ(ks.bodyKey.obey_shapes, nullptr);
        EXPECT_EQ(ks.extShapeList[0], nullptr);
        EXPECT_EQ(ks.extShapeCount + ks.obeyShapeCount, 0);
        EXPECT_EQ(ks.softenAmount, 0);
        EXPECT_EQ(ks.shrinkAmount, 0.0f);
        EXPECT_EQ(ks.blurInward, 0);
        EXPECT_FALSE(ks.hybrid);

        // Edits that the next resetKeySet must undo, including a selection stroke that rebuilds
        // the records.
        bridge.keySet.mainKey.flags |= VEK_ADJ_LIGHT;
        bridge.keySet.edgeKey.name1[0] = 'x';
        bridge.keySet.softenAmount = 7;
        bridge.keySet.hybrid = true;
        bridge.keySet.cropMargins = {1, 2, 3, 4};
        stroke(VelkeyWrapper::kSelectBackground, {kGreen});
        bridge.resetKeySet();
    }
    // The margins were set in the last round, so a zero bottom margin shows the reset cleared
    // them.
    EXPECT_EQ(bridge.keySet.cropMargins.bottom, 0);
    // The remaining switches are checked only after both rounds, since the loop never edits them.
    EXPECT_EQ(bridge.whiteLevel, 1.0f);
    EXPECT_EQ(bridge.autoMaskRadius, 0.4f);
    EXPECT_EQ(bridge.lightWrapRadius, 0.0f);
    EXPECT_EQ(bridge.lightWrapBrightness, 1.0f);
    EXPECT_FALSE(bridge.autoMaskOn || bridge.autoMaskJustOn || bridge.fitOn || bridge.fitJustOn);
    for (const Transform& t : bridge.transforms)
        EXPECT_EQ(t, kIdentityTransform);
}

TEST_F(BridgeTest, AStrokeKeepsItsFirstThousandPicksAndAppliesTheToolOnceAtItsEnd) {
    pickGreenScreen();
    // Exactly 1000 picks, the number a stroke keeps.
    const std::vector<pixeli> patch = noisy_backing(1000, 3000, 3);
    // Preconditions for the checks after the stroke: before cleaning, some of the patch is still
    // visible, and skin already keys opaque.
    ASSERT_THAT(alphas(keyed16(bridge, patch)), testing::Contains(Gt(0)));
    ASSERT_EQ(keyed16(bridge, {kSkin})[0].a, 65535);

    // 1000 picks of backing, then 200 of skin that must be dropped: cleaning with skin would
    // make it transparent.
    std::vector<pixeli> picks = patch;
    picks.insert(picks.end(), 200, kSkin);
    bridge.toolMode = VelkeyWrapper::kCleanBackground;
    for (size_t i = 0; i < picks.size(); ++i)
        bridge.addSample(i ? VelkeyWrapper::kStrokeContinue : VelkeyWrapper::kStrokeStart,
                         picks[i]);
    // The 200 skin picks that came after the first 1000 were dropped, leaving a sample buffer of
    // one row of 1000.
    EXPECT_EQ(bridge.sampleWidth, 1000);
    EXPECT_EQ(bridge.sampleHeight, 1);
    const VelkeyKeySet picked = bridge.keySet;
    EXPECT_EQ(std::memcmp(&picked, &bridge.keySet, sizeof picked), 0); // nothing applied yet
    // Only the end of the stroke runs the tool, and it runs on the kept picks.
    bridge.addSample(VelkeyWrapper::kStrokeEnd);

    // Every backing pick now keys fully transparent. Skin stays opaque because its picks never
    // reached the tool.
    EXPECT_THAT(alphas(keyed16(bridge, patch)), Each(0));
    EXPECT_EQ(keyed16(bridge, {kSkin})[0].a, 65535);
    // The end of a stroke clears the pending flag.
    EXPECT_FALSE(bridge.samplesPending);

    // An ended stroke, an unknown phase or an end without picks changes nothing more.
    const VelkeyKeySet applied = bridge.keySet;
    bridge.addSample(VelkeyWrapper::kStrokeEnd);
    bridge.addSample(7, kSkin);
    bridge.clearSamples();
    bridge.addSample(VelkeyWrapper::kStrokeEnd);
    EXPECT_EQ(std::memcmp(&applied, &bridge.keySet, sizeof applied), 0);
}

TEST_F(BridgeTest, SelectingTheBackingMakesThreeEqualKeys) {
    // The offsets sum to +1 on red and 0 on green and blue over the three picks. The mean red is
    // therefore 9000 plus a third, which truncates back to kGreen.
    const std::vector<pixeli> picks = {around(-300, 500, 100), around(301, -500, -100), kGreen};
    stroke(VelkeyWrapper::kSelectBackground, picks);
    const fixcoef& main = bridge.keySet.mainKey;
    EXPECT_EQ(main.backing[0], kGreen.r); // the mean, truncated
    EXPECT_EQ(main.backing[1], kGreen.g);
    EXPECT_EQ(main.backing[2], kGreen.b);
    // Selection writes the same record to main, edge and body.
    EXPECT_TRUE(same_record(main, bridge.keySet.edgeKey));
    EXPECT_TRUE(same_record(main, bridge.keySet.bodyKey));
    EXPECT_TRUE(nested(main));
    // The backing itself keys to alpha 0.
    EXPECT_EQ(keyed16(bridge, {kGreen})[0].a, 0);
}

// Each sampling tool edits only the records of the surface it moves, does what it is for on
// the sampled colours, and leaves the three surfaces nested.
TEST_F(BridgeTest, EachToolEditsItsRecordsForItsPurpose) {
    // The bits follow records() order, so bit r stands for records(...)[r].
    enum : unsigned { kMain = 1, kEdge = 2, kBody = 4 };
    // Checks the sampled colours keyed before and after the tool.
    using Keyed = std::vector<pixeli>;
    using Check =
        std::function<void(const Keyed& samples, const Keyed& before, const Keyed& after)>;
    // A keyed pixel counts as unchanged when it comes out opaque with its own colour, meaning it
    // was neither matted nor spill-suppressed.
    const auto unchanged = [](const pixeli& s, const pixeli& k) {
        return k.a == 65535 && k.r == s.r && k.g == s.g && k.b == s.b;
    };
    // Cleared: some backing picks must be partly visible before the tool. Afterwards all must key
    // clear, through key16 and through keyFloat alike.
    const Check cleared = [this](const Keyed& s, const Keyed& before, const Keyed& after) {
        ASSERT_THAT(alphas(before), testing::Contains(Gt(0)));
        EXPECT_THAT(alphas(after), Each(0));
        EXPECT_THAT(float_alphas(bridge, s), Each(0));
    };
    // Kept: the first greenish pick was altered by the key before the tool. Afterwards every pick
    // passes through untouched.
    const Check kept = [&](const Keyed& s, const Keyed& before, const Keyed& after) {
        ASSERT_FALSE(unchanged(s[0], before[0]));
        for (size_t i = 0; i < s.size(); ++i)
            EXPECT_TRUE(unchanged(s[i], after[i])) << i;
    };
    // Made opaque: before the tool, every pick was partly transparent, neither clear nor solid.
    const Check made_opaque = [](const Keyed&, const Keyed& before, const Keyed& after) {
        ASSERT_THAT(alphas(before), Each(AllOf(Gt(0), Lt(65535))));
        EXPECT_THAT(alphas(after), Each(65535));
    };
    // Made transparent: the solid colours were fully opaque before the tool, and each must lose
    // some alpha.
    const Check made_transparent = [](const Keyed&, const Keyed& before, const Keyed& after) {
        ASSERT_THAT(alphas(before), Each(65535));
        EXPECT_THAT(alphas(after), Each(Lt(65535)));
    };
    // Spill removed: the picks were untouched before the tool. Afterwards green falls below the
    // picked value while alpha stays full.
    const Check spill_removed = [&](const Keyed& s, const Keyed& before, const Keyed& after) {
        for (size_t i = 0; i < s.size(); ++i) {
            ASSERT_TRUE(unchanged(s[i], before[i])) << i;
            EXPECT_LT(after[i].g, s[i].g) << i;
            EXPECT_EQ(after[i].a, 65535) << i;
        }
    };
    // A pixel counts as cleared when all four channels are zero. Restoring detail must lower that
    // count.
    const Check detail_back = [](const Keyed&, const Keyed& before, const Keyed& after) {
        const auto cleared = [](const Keyed& k) {
            return std::count_if(k.begin(), k.end(),
                                 [](const pixeli& p) { return p.a + p.r + p.g + p.b == 0; });
        };
        ASSERT_GT(cleared(before), 0);
        EXPECT_LT(cleared(after), cleared(before));
    };
    // Step tools: the moved surface grows (+1) or shrinks (-1) on the records edited.
    using Moved = std::function<void(const fixcoef& before, const fixcoef& after)>;
    // Builds a check on one surface, chosen by member pointer. Sign 1 expects the summed radii to
    // rise; sign -1 expects them to fall or stay equal.
    const auto surface = [](float(fixcoef::*radii)[VEK_NUM_AXES], int sign) -> Moved {
        return [radii, sign](const fixcoef& before, const fixcoef& after) {
            EXPECT_EQ(sum(after.*radii) > sum(before.*radii) ? 1 : -1, sign);
        };
    };

    // Sample counts fit the block widths in the table: 24 as 6 x 4, 7 as 7 x 1, 3 as 3 x 1, 4 as 2
    // x 2 and 12 as 4 x 3.
    const Keyed backing = noisy_backing(24, 4500, 9);
    const Keyed greenish = {{42000, 40000, 30000, 65535}, {30000, 45000, 40000, 65535},
                            {30000, 40000, 20000, 65535}, {18000, 33000, 17000, 65535},
                            {21000, 36000, 12000, 65535}, {3000, 30000, 21000, 65535},
                            {9000, 28000, 24000, 65535}};
    const Keyed spill = {kSkin, kSubject[1], kSubject[5]};
    const Keyed solid = {kSkin, kSubject[3], kSubject[2], kSubject[4]};
    const Keyed near_backing = noisy_backing(12, 2000, 11);
    const unsigned all = kMain | kEdge | kBody;

    // records is the mask of records the tool may edit. purpose checks the keyed colours and moved
    // checks the radii; each row fills exactly one of the two.
    const struct {
        int mode;
        Keyed samples;
        int width;
        unsigned records;
        Check purpose;
        Moved moved;
    } cases[] = {
        {VelkeyWrapper::kCleanBackground, backing, 6, kMain | kEdge, cleared, {}},
        {VelkeyWrapper::kCleanForeground, greenish, 7, kMain | kBody, kept, {}},
        {VelkeyWrapper::kSpillSponge, spill, 3, kMain | kBody, spill_removed, {}},
        {VelkeyWrapper::kMatteSponge, greenish, 7, all, made_opaque, {}},
        {VelkeyWrapper::kMakeTransparent, solid, 2, all, made_transparent, {}},
        {VelkeyWrapper::kRestoreDetail, near_backing, 4, kMain | kEdge, detail_back, {}},
        {VelkeyWrapper::kSpillMinus, greenish, 7, kMain | kBody, {}, surface(&fixcoef::rad_out, 1)},
        {VelkeyWrapper::kSpillPlus, greenish, 7, kMain | kBody, {}, surface(&fixcoef::rad_out, -1)},
        {VelkeyWrapper::kMatteMinus, greenish, 7, all, {}, surface(&fixcoef::rad_mid, 1)},
        {VelkeyWrapper::kMattePlus, greenish, 7, all, {}, surface(&fixcoef::rad_mid, -1)},
        {VelkeyWrapper::kDetailMinus,
         near_backing,
         4,
         kMain | kEdge,
         {},
         surface(&fixcoef::rad_in, 1)},
        {VelkeyWrapper::kDetailPlus,
         near_backing,
         4,
         kMain | kEdge,
         {},
         surface(&fixcoef::rad_in, -1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("tool mode " + std::to_string(c.mode));
        // Every case starts from the same reset and the same picked green screen, so no case feeds
        // into the next.
        bridge.resetKeySet();
        pickGreenScreen();
        const VelkeyKeySet before = bridge.keySet;
        // The samples are keyed before the tool so the purpose check has something to compare
        // against.
        const Keyed keyed_before = keyed16(bridge, c.samples);
        Keyed block = c.samples;
        bridge.toolMode = c.mode;
        // The height is the sample count divided by the row's width.
        bridge.applyToolToBlock(block.data(), c.width, int(block.size()) / c.width);
        // The tool reads the block but must leave its pixels as they were.
        EXPECT_EQ(std::memcmp(block.data(), c.samples.data(), block.size() * sizeof(pixeli)), 0);

        const auto was = records(before), now = records(bridge.keySet);
        // Every tool must move the main record's radii.
        EXPECT_FALSE(same_radii(*was[0], *now[0]));
        for (int r = 0; r < 3; ++r) {
            SCOPED_TRACE("record " + std::to_string(r));
            const bool edited = c.records & (1u << r);
            // Records outside the mask keep their radii. Edited records are checked by moved when
            // the row has one. All records must stay nested.
            if (!edited)
                EXPECT_TRUE(same_radii(*was[r], *now[r]));
            else if (c.moved)
                c.moved(*was[r], *now[r]);
            EXPECT_TRUE(nested(*now[r]));
        }
        // The purpose is judged on the samples keyed again after the tool.
        if (c.purpose) c.purpose(c.samples, keyed_before, keyed16(bridge, c.samples));
    }
}

// The spill sponge pushes each sample 10 % away from the backing before growing the outer
// surface; the main and body keys both get the samples as picked, and the block stays as it was.
TEST_F(BridgeTest, SpillSpongeGivesMainAndBodyTheSameEdit) {
    // Only the selection runs here, so main, edge and body start out equal.
    stroke(VelkeyWrapper::kSelectBackground, noisy_backing(40, 800));
    const std::vector<pixeli> spill = {kSkin, kSubject[1], kSubject[5], kSubject[6]};
    std::vector<pixeli> block = spill;
    bridge.toolMode = VelkeyWrapper::kSpillSponge;
    bridge.applyToolToBlock(block.data(), 2, 2);
    EXPECT_EQ(std::memcmp(block.data(), spill.data(), sizeof(pixeli) * spill.size()), 0);
    // The edge record is left out of the spill sponge, so it differs from main afterwards, while
    // body matches main byte for byte.
    EXPECT_FALSE(same_radii(bridge.keySet.mainKey, bridge.keySet.edgeKey));
    EXPECT_TRUE(same_record(bridge.keySet.mainKey, bridge.keySet.bodyKey));
}

// A block of picks is the caller's: once its tool has run, the bridge neither keeps it nor counts
// it as the start of a stroke.
TEST_F(BridgeTest, ABlockIsForgottenOnceItsToolHasRun) {
    pickGreenScreen();
    const std::vector<pixeli> block = noisy_backing(40 * 30, 2000, 8);
    bridge.toolMode = VelkeyWrapper::kCleanBackground;
    bridge.applyToolToBlock(block.data(), 40, 30);
    // After the block, the sample pointer is back on the bridge's own buffer and no width is held.
    EXPECT_EQ(bridge.sampleData, bridge.samples);
    EXPECT_EQ(bridge.sampleWidth, 0);
    EXPECT_FALSE(bridge.samplesPending);

    // A pick continuing from there is the first of its set: the mean is that pick alone.
    bridge.toolMode = VelkeyWrapper::kFineTuneColor;
    // A continue with no start still begins a new set of one pick.
    bridge.addSample(VelkeyWrapper::kStrokeContinue, kSkin);
    EXPECT_EQ(bridge.sampleWidth, 1);
    bridge.addSample(VelkeyWrapper::kStrokeEnd);
    EXPECT_TRUE(bridge.averageColor.r == kSkin.r && bridge.averageColor.g == kSkin.g &&
                bridge.averageColor.b == kSkin.b);
}

TEST_F(BridgeTest, FineTuneColourRegistersAndTheKeySlidersMoveItsFace) {
    pickGreenScreen();
    const pixeli picked = {42000, 40000, 30000, 65535};
    // Two equal picks average to the pick itself, and the green component is also stored in
    // tuneColor.
    stroke(VelkeyWrapper::kFineTuneColor, {picked, picked});
    EXPECT_EQ(bridge.averageColor.r, picked.r);
    EXPECT_EQ(bridge.averageColor.b, picked.b);
    EXPECT_EQ(bridge.keySet.tuneColor[1], picked.g);
    const VelkeyKeySet registered = bridge.keySet;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        int kind;
        float amount;
    } refused[] = {{1, 1.5f}, {0, -1.01f}, {2, nan}, {3, 0.0f}, {-1, 0.5f}};
    for (const auto& r : refused) {
        EXPECT_FALSE(bridge.modifyKey(r.kind, r.amount)) << r.kind << " " << r.amount;
        EXPECT_EQ(std::memcmp(&registered, &bridge.keySet, sizeof registered), 0);
    }
    // An amount of 0 is accepted and leaves main's radii as registered.
    EXPECT_TRUE(bridge.modifyKey(VelkeyWrapper::kRemoveSpill, 0.0f)); // the registered radii
    EXPECT_TRUE(same_radii(registered.mainKey, bridge.keySet.mainKey));

    enum : unsigned { kMain = 1, kEdge = 2, kBody = 4 };
    const struct {
        int kind;
        float (fixcoef::*surface)[VEK_NUM_AXES];
        unsigned records;
    } sliders[] = {{VelkeyWrapper::kRemoveSpill, &fixcoef::rad_out, kMain | kBody},
                   {VelkeyWrapper::kTransparency, &fixcoef::rad_mid, kMain | kEdge | kBody},
                   {VelkeyWrapper::kRestoreDetails, &fixcoef::rad_in, kMain | kEdge}};
    for (const auto& s : sliders) {
        SCOPED_TRACE(s.kind);
        // Each slider starts from the registered set, so one slider's edit never carries into the
        // next.
        bridge.keySet = registered;
        EXPECT_TRUE(bridge.modifyKey(s.kind, 0.5f));
        const auto was = records(registered), now = records(bridge.keySet);
        // The main key's surface grows at the face; the other records it edits take the
        // face's registered radii too, the records it does not edit stay as they were.
        EXPECT_GT(sum(now[0]->*s.surface), sum(was[0]->*s.surface));
        for (int r = 0; r < 3; ++r) {
            // same_radii must hold exactly for the records that the slider's mask leaves out.
            EXPECT_EQ(same_radii(*was[r], *now[r]), !(s.records & (1u << r))) << r;
            EXPECT_TRUE(nested(*now[r])) << r;
        }
        // Both ends of the range, -1 and 1, are accepted.
        EXPECT_TRUE(bridge.modifyKey(s.kind, -1.0f));
        EXPECT_TRUE(bridge.modifyKey(s.kind, 1.0f));
    }
}

TEST_F(BridgeTest, KeyedColorShowsWhatThePickedColourBecomes) {
    pickGreenScreen();
    // The backing picked as the fine-tune colour keys to all zero, fully transparent.
    stroke(VelkeyWrapper::kFineTuneColor, noisy_backing(30, 300, 4));
    pixeli k = bridge.keyedColor();
    EXPECT_EQ(k.r + k.g + k.b + k.a, 0);

    // Skin passes through opaque and unchanged.
    stroke(VelkeyWrapper::kFineTuneColor, {kSkin});
    k = bridge.keyedColor();
    EXPECT_TRUE(k.r == kSkin.r && k.g == kSkin.g && k.b == kSkin.b && k.a == 65535);

    // Partly transparent: the spill-suppressed colour premultiplied by the matte.
    const pixeli edge = {42000, 40000, 30000, 65535};
    stroke(VelkeyWrapper::kFineTuneColor, {edge});
    // Keys the edge colour on a copy of the main key, begun and finished around the call, to get
    // the straight result the bridge's keyed colour is compared with.
    fixcoef key = bridge.keySet.mainKey;
    vekcoef_begin(&key);
    pixeli straight;
    key_npm_procd(&edge, &straight, &key);
    vekcoef_finish(&key);
    ASSERT_GT(straight.a, 0);
    ASSERT_LT(straight.a, 65535);
    k = bridge.keyedColor();
    EXPECT_EQ(k.a, straight.a);
    // For example, straight.a 32768 and straight.r 40000 give 40000 * 32768 / 65535, which is
    // 20000 after integer division.
    EXPECT_EQ(k.r, uint32_t(straight.r) * straight.a / 65535);
    EXPECT_EQ(k.g, uint32_t(straight.g) * straight.a / 65535);
    EXPECT_EQ(k.b, uint32_t(straight.b) * straight.a / 65535);
    EXPECT_EQ(bridge.keySet.mainKey.tuner, nullptr); // finished again
}

// A small picture: noisy backing, an edge ramp and the subject, with the source's own alpha
// varying and some pixels half transparent.
std::vector<pixeli> picture(int w, int h) {
    // Starts from noise. Columns past w / 2 (12 to 22 here) take the subject colours in turn.
    // Every third pixel gets alpha 32768; the rest get 65535 less 97 per index, so index 389 gets
    // 27802 and the value never turns negative.
    std::vector<pixeli> img = noisy_backing(w * h, 3000, 21);
    const std::vector<pixeli> subject = {kSkin,
                                         kSubject[1],
                                         {42000, 40000, 30000, 65535},
                                         {18000, 33000, 17000, 65535},
                                         kSubject[3]};
    for (int i = 0; i < w * h; ++i) {
        if (i % w > w / 2) img[i] = subject[i % subject.size()];
        img[i].a = uint16_t(i % 3 == 0 ? 32768 : 65535 - i * 97);
    }
    return img;
}

TEST_F(BridgeTest, KeyingAgreesWithTheEngineDrivers) {
    pickGreenScreen();
    constexpr int w = 23, h = 17;
    const std::vector<pixeli> fg = picture(w, h);
    std::vector<pixeli> mask(fg.size());
    // The mask's green channel is full on every fifth pixel. Elsewhere it is a ramp of 131 per
    // index, which stays below 65535 over all 391 pixels.
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i].g = uint16_t(i % 5 == 0 ? 65535 : i * 131);

    // Runs once without margins and once with four unequal margins, so each side's handling is
    // compared.
    for (const VekMargins margins : {VekMargins{0, 0, 0, 0}, VekMargins{2, 3, 1, 4}}) {
        SCOPED_TRACE(margins.left);
        bridge.keySet.cropMargins = margins;
        // The reference keys with its own copy of the main key, begun separately, so both paths
        // start from identical prepared records.
        fixcoef key = bridge.keySet.mainKey;
        vekcoef_begin(&key);
        vekcoef_begin(&bridge.keySet.mainKey);

        std::vector<pixeli> out(fg.size()), ref(fg.size());
        // process16 must match doVekProc byte for byte, given the same mask and margins.
        EXPECT_EQ(bridge.process16(fg.data(), out.data(), nullptr, mask.data(), w, h), 1);
        doVekProc(fg.data(), ref.data(), nullptr, mask.data(), w, h, &key, &margins);
        EXPECT_EQ(std::memcmp(out.data(), ref.data(), sizeof(pixeli) * ref.size()), 0);

        // key16 runs without the mask, and its alpha is the engine's alpha scaled by the source's
        // own alpha. For example, a source alpha of 32768 with an engine alpha of 65535 gives
        // 32768.
        EXPECT_EQ(bridge.key16(fg.data(), nullptr, out.data(), w, h), 1);
        doVekProc(fg.data(), ref.data(), nullptr, nullptr, w, h, &key, &margins);
        for (size_t i = 0; i < ref.size(); ++i)
            ref[i].a = uint16_t(uint32_t(fg[i].a) * ref[i].a / 65535);
        EXPECT_EQ(std::memcmp(out.data(), ref.data(), sizeof(pixeli) * ref.size()), 0);

        // The reference driver reads from its own copy of the input, and that copy's alpha is used
        // in the scaling below.
        std::vector<pixelf> ffg = to_float(fg, 1.0f), rfg = ffg, fout(fg.size()), fref(fg.size());
        EXPECT_EQ(bridge.keyFloat(ffg.data(), nullptr, fout.data(), w, h), 1);
        doVekProc_Float(rfg.data(), fref.data(), nullptr, nullptr, w, h, 1.0f, &key, &margins);
        // keyFloat must equal the reference with its alpha scaled as written here and every
        // channel clamped to zero from below.
        for (size_t i = 0; i < fref.size(); ++i) {
            pixelf& r = fref[i];
            r.a = r.a * rfg[i].a / 65535.0f;
            for (float* c : {&r.r, &r.g, &r.b, &r.a})
                *c = std::max(*c, 0.0f);
            EXPECT_TRUE(fout[i].r == r.r && fout[i].g == r.g && fout[i].b == r.b &&
                        fout[i].a == r.a)
                << i;
        }
        vekcoef_finish(&key);
        vekcoef_finish(&bridge.keySet.mainKey);
    }

    // A half-transparent source keeps its transparency where the key leaves it opaque.
    std::vector<pixelf> skin = to_float({{kSkin.r, kSkin.g, kSkin.b, 32768}}, 1.0f), out(1);
    // Set to exactly 0.5 so the comparison below is exact, instead of the 32768 / 65535 that
    // to_float gives.
    skin[0].a = 0.5f;
    vekcoef_begin(&bridge.keySet.mainKey);
    bridge.keySet.cropMargins = {0, 0, 0, 0};
    bridge.keyFloat(skin.data(), nullptr, out.data(), 1, 1);
    vekcoef_finish(&bridge.keySet.mainKey);
    // Skin keys opaque, so the output keeps the source's alpha of 0.5.
    EXPECT_EQ(out[0].a, 0.5f);

    // The hybrid matte keys with the edge and body records.
    bridge.keySet.hybrid = true;
    // Copies serve as the reference. All four records are begun before the calls and finished
    // after them.
    fixcoef edge = bridge.keySet.edgeKey, body = bridge.keySet.bodyKey;
    for (fixcoef* k : {&edge, &body, &bridge.keySet.edgeKey, &bridge.keySet.bodyKey})
        vekcoef_begin(k);
    std::vector<pixeli> hout(fg.size()), href(fg.size());
    EXPECT_EQ(bridge.process16(fg.data(), hout.data(), nullptr, nullptr, w, h), 1);
    // The reference is called with the arguments as given, and the bridge's hybrid process16 must
    // match it byte for byte.
    doHybridVekProc(fg.data(), href.data(), nullptr, nullptr, w, h, 0.5f, &edge, &body,
                    &bridge.keySet.cropMargins, 20);
    for (fixcoef* k : {&edge, &body, &bridge.keySet.edgeKey, &bridge.keySet.bodyKey})
        vekcoef_finish(k);
    EXPECT_EQ(std::memcmp(hout.data(), href.data(), sizeof(pixeli) * href.size()), 0);
}

TEST_F(BridgeTest, SoftenMatteUsesTheScaledRoundedRadius) {
    constexpr int w = 16, h = 12;
    std::vector<pixeli> matte(w * h);
    // Left half alpha 0, right half alpha 65535: a hard vertical edge at column 8.
    for (int i = 0; i < w * h; ++i)
        matte[i] = {30000, 30000, 30000, uint16_t(i % w < w / 2 ? 0 : 65535)};
    const std::vector<pixelf> matte_f = to_float(matte, 1.0f);
    bridge.keySet.softenAmount = 3;
    bridge.keySet.blurInward = 1;
    bridge.keySet.shrinkAmount = 0.2f;

    // int(3 * 0.1 + 0.5) = 0: nothing at all, not even the shrink level.
    std::vector<pixeli> m = matte;
    std::vector<pixelf> mf = matte_f;
    // With the rounded radius at zero, both mattes stay byte for byte as they were.
    bridge.softenMatte16(m.data(), w, h, 0.1);
    bridge.softenMatteFloat(mf.data(), w, h, 0.1);
    EXPECT_EQ(std::memcmp(m.data(), matte.data(), sizeof(pixeli) * m.size()), 0);
    EXPECT_EQ(std::memcmp(mf.data(), matte_f.data(), sizeof(pixelf) * mf.size()), 0);

    // int(3 * 0.25 + 0.5) = 1, choked and lifted as set.
    std::vector<pixeli> ref = matte;
    std::vector<pixelf> ref_f = matte_f;
    // The reference applies radius 1 with the inward and shrink settings as set on the key set.
    doDefocusMask(ref.data(), w, h, 1, 1, 0.2f);
    doDefocusMask_float(ref_f.data(), w, h, 1, 1, 1.0f, 0.2f);
    // m is still the untouched matte here, so the bridge and the reference start from the same
    // pixels.
    bridge.softenMatte16(m.data(), w, h, 0.25);
    bridge.softenMatteFloat(mf.data(), w, h, 0.25);
    EXPECT_EQ(std::memcmp(m.data(), ref.data(), sizeof(pixeli) * m.size()), 0);
    EXPECT_EQ(std::memcmp(mf.data(), ref_f.data(), sizeof(pixelf) * mf.size()), 0);

    // At full scale the hard edge becomes a ramp.
    m = matte;
    // int(3 * 1.0 + 0.5) = 3, a wider blur than the reference pass above.
    bridge.softenMatte16(m.data(), w, h, 1.0);
    EXPECT_THAT(alphas(m), testing::Contains(AllOf(Gt(0), Lt(65535))));
}

// A parameter set in miniature: it mirrors the soften amount and the main key.
struct MirrorParameters {
    // The two hooks copy in opposite directions: allWillChange reads from the bridge that state
    // points at, and allChanged writes into it.
    void allWillChange() {
        soften = state->keySet.softenAmount;
        key = state->keySet.mainKey;
    }
    void allChanged() {
        state->keySet.softenAmount = soften;
        state->keySet.mainKey = key;
    }
    // Not owned; the test points it at whichever bridge is to be read or written.
    VelkeyWrapper* state;
    int32_t soften = 0;
    fixcoef key{};
};

TEST_F(BridgeTest, StoreAllAndLoadAllCarryTheStateThroughTheParameters) {
    pickGreenScreen();
    bridge.keySet.softenAmount = 4;
    MirrorParameters parameters{&bridge};
    // The mirror now holds the picked main key and a soften amount of 4.
    VelkeyWrapper::storeAll(parameters);

    CVelkeyBridge other;
    // Pointing state at a fresh bridge makes loadAll write the stored values into that bridge.
    parameters.state = &other;
    VelkeyWrapper::loadAll(parameters);
    EXPECT_EQ(other.keySet.softenAmount, 4);
    EXPECT_TRUE(same_record(other.keySet.mainKey, bridge.keySet.mainKey));
}

TEST(BridgeSlots, BufferSlotsAreRefusedByName) {
    CVelkeyBridge b;
    const pixeli p{};
    // Every buffer slot must throw, with a message that names the bridge and the slot.
    const std::vector<std::pair<std::string, std::function<void()>>> slots = {
        {"getFgdBuf", [&] { b.getFgdBuf(); }},
        {"getBkgBuf", [&] { b.getBkgBuf(); }},
        {"getRefBuf", [&] { b.getRefBuf(); }},
        {"getCompBuf", [&] { b.getCompBuf(); }},
        {"getMatBuf", [&] { b.getMatBuf(); }},
        {"putFgdBuf", [&] { b.putFgdBuf(&p); }},
        {"putBkgBuf", [&] { b.putBkgBuf(&p); }},
        {"putRefBuf", [&] { b.putRefBuf(&p); }},
        {"putCompBuf", [&] { b.putCompBuf(&p); }},
        {"putMatBuf", [&] { b.putMatBuf(&p); }},
        {"releaseFgdBuf", [&] { b.releaseFgdBuf(); }},
        {"releaseBkgBuf", [&] { b.releaseBkgBuf(); }},
        {"releaseRefBuf", [&] { b.releaseRefBuf(); }},
        {"releaseCompBuf", [&] { b.releaseCompBuf(); }},
        {"releaseMatBuf", [&] { b.releaseMatBuf(); }},
        {"getFgdProcBufPtr", [&] { b.getFgdProcBufPtr(); }},
        {"getBkgProcBufPtr", [&] { b.getBkgProcBufPtr(); }},
        {"getRefProcBufPtr", [&] { b.getRefProcBufPtr(); }},
        {"getTmpProcBufPtr", [&] { b.getTmpProcBufPtr(); }},
        {"getCompProcBufPtr", [&] { b.getCompProcBufPtr(); }},
        {"getMatProcBufPtr", [&] { b.getMatProcBufPtr(); }},
        {"releaseFgdProcBufPtr", [&] { b.releaseFgdProcBufPtr(); }},
        {"releaseBkgProcBufPtr", [&] { b.releaseBkgProcBufPtr(); }},
        {"releaseRefProcBufPtr", [&] { b.releaseRefProcBufPtr(); }},
        {"releaseTmpProcBufPtr", [&] { b.releaseTmpProcBufPtr(); }},
        {"releaseCompProcBufPtr", [&] { b.releaseCompProcBufPtr(); }},
        {"releaseMatProcBufPtr", [&] { b.releaseMatProcBufPtr(); }},
    };
    for (const auto& [name, call] : slots) {
        try {
            call();
            ADD_FAILURE() << name << " did not throw";
        } catch (const Nw::Exception& e) {
            EXPECT_EQ(e.message, "CVelkeyBridge: " + name + " is not supported");
        }
    }

    // Memory blocks, unlike buffers, are served: locking returns the block itself.
    void* block = b.allocate(64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(b.lockBlock(block), block);
    b.unlockBlock(block);
    b.release(block);
}

TEST_F(BridgeTest, BadInputChangesNothingAndNeverCrashes) {
    pickGreenScreen();
    const VelkeyKeySet before = bridge.keySet;
    pixeli px[4] = {kSkin, kSkin, kSkin, kSkin};
    // Tool modes -1, 14 and 1000 are expected to leave the key set alone, whether they arrive as a
    // block or as a stroke.
    for (int mode : {-1, 14, 1000}) {
        bridge.toolMode = mode;
        bridge.applyToolToBlock(px, 2, 2);
        stroke(mode, {kSkin});
    }
    bridge.toolMode = VelkeyWrapper::kCleanBackground;
    // A null block, a zero width and a negative height are ignored. 1 << 16 squared is 2^32
    // pixels, more than an int counts.
    bridge.applyToolToBlock(nullptr, 2, 2);
    bridge.applyToolToBlock(px, 0, 2);
    bridge.applyToolToBlock(px, 2, -1);
    bridge.applyToolToBlock(px, 1 << 16, 1 << 16); // more pixels than an int counts
    EXPECT_EQ(std::memcmp(&before, &bridge.keySet, sizeof before), 0);

    pixeli out[4] = {};
    pixelf fpx[4] = {}, fout[4] = {};
    vekcoef_begin(&bridge.keySet.mainKey);
    // A negative return marks each refused call: null input, null output, zero width, negative
    // height, and, for the float path, a zero white level.
    EXPECT_LT(bridge.process16(nullptr, out, nullptr, nullptr, 2, 2), 0);
    EXPECT_LT(bridge.key16(px, nullptr, nullptr, 2, 2), 0);
    EXPECT_LT(bridge.key16(px, nullptr, out, 0, 2), 0);
    EXPECT_LT(bridge.keyFloat(nullptr, nullptr, fout, 2, 2), 0);
    EXPECT_LT(bridge.keyFloat(fpx, nullptr, fout, 2, -3), 0);
    bridge.whiteLevel = 0.0f;
    EXPECT_LT(bridge.keyFloat(fpx, nullptr, fout, 2, 2), 0);
    vekcoef_finish(&bridge.keySet.mainKey);
    // Refused calls leave the outputs at zero.
    EXPECT_EQ(out[0].a + fout[0].a, 0);

    bridge.keySet.softenAmount = 3;
    // Null and empty mattes are ignored.
    bridge.softenMatte16(nullptr, 4, 4, 1.0);
    bridge.softenMatteFloat(nullptr, 4, 4, 1.0);
    bridge.softenMatte16(px, 0, 0, 1.0);
    // A negative or NaN scale must leave the opaque fourth pixel opaque.
    for (double scale : {-2.0, std::nan("")}) {
        bridge.softenMatte16(px, 2, 2, scale);
        EXPECT_EQ(px[3].a, 65535);
    }
}

} // namespace
