// The effect's parameter set: the table as presets show it, every row of the mapping onto the
// bridge in both directions, assignment and reset, and the key surviving presets and undo.

#include <gtest/gtest.h>

#include "support/key_samples.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/keytext.h"
#include "plugin/parameters.h"

namespace {

using Nw::Host::Param::Index;
using Nw::Host::Param::Param;
namespace Aperture = Nw::Host::Aperture;
using Set = VelkeyParameters<Aperture::Parameters>;

// Never asks for a rebuild, does nothing when asked to rebuild, and reports an image scale of 1.
class NullHost : public Aperture::ParameterHost {
  public:
    bool needsRebuild(const Nw::Host::Param::Parameters&) const override { return false; }
    void rebuild(Nw::Host::Param::Parameters&, Index) override {}
    double imageScale() const override { return 1.0; }
};

// 16-bit RGBA with full alpha.
constexpr pixeli kGreen{9000, 42000, 12000, 65535};

// A patch of the green backing as a camera sees it.
std::vector<pixeli> noisy_backing(int n, int spread, uint32_t seed) {
    return noisy_colours(kGreen, n, spread, seed);
}

// Four opaque colours used for the foreground-cleaning stroke.
const std::vector<pixeli> kSubject = {{52000, 38000, 30000, 65535},
                                      {8000, 8000, 20000, 65535},
                                      {45000, 5000, 6000, 65535},
                                      {20000, 30000, 20000, 65535}};

void stroke(CVelkeyBridge& bridge, int mode, const std::vector<pixeli>& picks) {
    // The tool mode is set before any sample is added.
    bridge.toolMode = mode;
    // The first pick starts the stroke and later picks continue it. The closing call carries no
    // colour, so empty picks send only the end.
    for (size_t i = 0; i < picks.size(); ++i)
        bridge.addSample(i == 0 ? VelkeyWrapper::kStrokeStart : VelkeyWrapper::kStrokeContinue,
                         picks[i]);
    bridge.addSample(VelkeyWrapper::kStrokeEnd);
}

// A key the user made: backing picked, backing cleaned, subject kept. Afterwards the three
// records all differ.
void makeKey(CVelkeyBridge& bridge) {
    stroke(bridge, VelkeyWrapper::kSelectBackground, noisy_backing(40, 800, 1));
    stroke(bridge, VelkeyWrapper::kCleanBackground, noisy_backing(60, 2500, 2));
    stroke(bridge, VelkeyWrapper::kCleanForeground, kSubject);
}

// The record as its own key text describes it.
fixcoef readBack(const fixcoef& key) {
    // The record is copied first, so fields that the key text does not carry keep their values.
    fixcoef copy = key;
    readKeyText(writeKeyText(key), copy);
    return copy;
}

// Compares bytes: identical NaNs match, 0.0 and -0.0 differ, and both arrays must have the same
// length at compile time.
template <class T, size_t N> bool sameBits(const T (&a)[N], const T (&b)[N]) {
    return std::memcmp(a, b, sizeof a) == 0;
}

// Every field the key text carries, bit for bit.
testing::AssertionResult sameKey(const fixcoef& a, const fixcoef& b) {
    // The names are compared as C strings.
    const bool same = sameBits(a.backing, b.backing) && a.flags == b.flags &&
                      a.user_int1 == b.user_int1 && a.user_int2 == b.user_int2 &&
                      std::strcmp(a.name1, b.name1) == 0 && std::strcmp(a.name2, b.name2) == 0 &&
                      a.repl_color.r == b.repl_color.r && a.repl_color.g == b.repl_color.g &&
                      a.repl_color.b == b.repl_color.b && sameBits(a.rad_in, b.rad_in) &&
                      sameBits(a.rad_mid, b.rad_mid) && sameBits(a.rad_out, b.rad_out) &&
                      sameBits(a.fg_ccparam, b.fg_ccparam) &&
                      sameBits(a.bg_ccparam, b.bg_ccparam) && sameBits(a.garb_wipe, b.garb_wipe) &&
                      sameBits(a.rt_radii, b.rt_radii) && sameBits(a.rtplus_radii, b.rtplus_radii);
    if (same) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "key records differ";
}

std::vector<const fixcoef*> records(const VelkeyWrapper& state) {
    // The order is main, edge, body; the tests index records by it.
    return {&state.keySet.mainKey, &state.keySet.edgeKey, &state.keySet.bodyKey};
}

class ParametersTest : public testing::Test {
  protected:
    // Every test starts with the full table declared.
    ParametersTest() { declareVelkeyParameters(set); }

    // The user's change as the framework applies it: value stored, then valueChanged.
    void change(Index i, double v) {
        // Only the first value slot is written.
        set.param(i).value.slots[0] = v;
        set.valueChanged(i);
    }

    NullHost host;
    CVelkeyBridge bridge;
    // Declared after host and bridge, so both exist by the time set is built from them.
    Set set{nullptr, bridge, host};
};

std::vector<std::string> lines(const std::string& text) {
    // Returns one entry per newline-separated line of text.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST_F(ParametersTest, DefaultPresetListsEveryParameterInOrder) {
    // The exact text and order of each line. The BG color line ends with a space.
    const std::vector<std::string> expected = {
        "Plugin Name: Velkey",
        "Version Number: 1.0",
        "key data: \"\"",
        "edge data: \"\"",
        "body data: \"\"",
        "spill mode: 0",
        "BG color: 0.5 0.5 0.5 ",
        "enable soften matte: true",
        "Soften Matte: 0",
        "Shrink Matte: 0",
        "background layer: 0",
        "background mode: 0",
        "mask mode: 0",
        "blur inward: true",
        "grain type: 0",
        "grain tolerance: 0",
        "adjust lighting: false",
        "adjust lighting grid: 12",
        "enable automask: true",
        "automask radius: 40",
        "automask ease bleach: 75",
        "automask color correction: 0",
        "enable LightWrap: false",
        "lightwrap radius: 20",
        "lightwrap brightness: 50",
        "lightwrap blend mode: 0",
        "Render against BD: false",
        "transparency mode: 0",
        "backdrop blur: 0",
        "Backdrop transform: \"\"",
        "Foreground transform: \"\"",
        "Overlay transform: \"\"",
        "Scale To Fit: true",
        "Backdrop files: \"\"",
        "Overlay files: \"\"",
        "automask window: \"\"",
        "finetune window: \"\"",
        "lightWrap window: \"\"",
        "remove grain window: \"\"",
        "soften matte window: \"\"",
        "last image path: \"\"",
        "automask method: 0",
        "edge colour: 0",
    };
    EXPECT_EQ(lines(formatPreset(set, "Velkey", "1.0")), expected);
    // The table has exactly kVelkeyParamCount rows.
    ASSERT_EQ(set.size(), size_t(kVelkeyParamCount));
}

TEST_F(ParametersTest, TableCarriesIdsStepsFlagsAndChoiceCodes) {
    std::set<std::uint32_t> ids;
    for (Index i = 0; i < set.size(); ++i)
        ids.insert(set.param(i).id);
    // No two parameters share an id.
    EXPECT_EQ(ids.size(), set.size());
    EXPECT_EQ(set.param(kParamKeyData).id, 0x704B6579u);

    struct Row {
        Index index;
        double step;
        std::uint32_t flags;
    };
    // Step and flags for a sample of rows.
    for (const Row& r :
         {Row{kParamSoftenMatte, 0.5, 0x09000001}, Row{kParamShrinkMatte, 0.01, 0x01000001},
          Row{kParamBgColor, 1.0, 0x04000000}, Row{kParamAutomaskEaseBleach, 1.0, 0x00000001},
          Row{kParamLightWrapRadius, 1.5, 0x09000001},
          Row{kParamLightWrapBrightness, 0.01, 0x01000001},
          Row{kParamLastImagePath, 1.0, 0x00007000}}) {
        SCOPED_TRACE(set.param(r.index).name);
        EXPECT_EQ(set.param(r.index).step, r.step);
        EXPECT_EQ(set.param(r.index).flags, r.flags);
    }

    const Param& blend = set.param(kParamLightWrapBlendMode);
    EXPECT_EQ(blend.listId, Nw::Host::Param::fourCC("BlnM"));
    EXPECT_EQ(blend.itemNames.back(), "Color");
    EXPECT_EQ(blend.itemIds.back(), 0x436C7220u); // "Clr " ends in a blank
    // The maximum of 5 gives six choices, numbered 0 to 5.
    EXPECT_EQ(blend.maxValue.real(), 5);
    EXPECT_EQ(set.param(kParamBackgroundLayer).maxValue.real(), 2147483647.0);
    // The colour parameter's maximum equals its default.
    EXPECT_EQ(set.param(kParamBgColor).maxValue, set.param(kParamBgColor).defaultValue);
}

// Each row: a value applied to the state, what the state then holds, and what the state gives
// back (nothing: the parameter has no state counterpart and stays as it is).
TEST_F(ParametersTest, EachMappingRowGoesBothWays) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using State = const VelkeyWrapper&;
    struct Case {
        const char* what;
        Index index;
        double value;
        std::function<bool(State)> holds;
        std::optional<double> back;
    };
    // The predicate must hold on all three records.
    const auto allKeys = [](std::function<bool(const fixcoef&)> f) {
        return [f](State s) {
            for (const fixcoef* k : records(s))
                if (!f(*k)) return false;
            return true;
        };
    };
    // The bits under mask must equal want.
    const auto flags = [&](int32_t mask, int32_t want) {
        return allKeys([=](const fixcoef& k) { return (k.flags & mask) == want; });
    };
    // The two flags that encode the spill mode.
    const int32_t spill = VEK_KEY_ONLY | VEK_SOLID_REPL;
    // Worked rows: soften 7 at step 0.5 gives 3.5, held as 4 and read back as 4 / 0.5 = 8. A huge
    // value is capped at 50, read back as 100, and NaN becomes 0. Shrink 37 at step 0.01 gives
    // 0.37. Light wrap radius 10 at step 1.5 gives 15 and reads back as 10, while brightness is
    // held as 70 despite its step of 0.01. The state carries over between rows, so grain none
    // checks that the flag is cleared.
    const std::vector<Case> cases = {
        {"soften 7 at step 0.5", kParamSoftenMatte, 7,
         [](State s) { return s.keySet.softenAmount == 4; }, 8},
        {"soften beyond range", kParamSoftenMatte, 1e30,
         [](State s) { return s.keySet.softenAmount == 50; }, 100},
        {"soften NaN", kParamSoftenMatte, nan, [](State s) { return s.keySet.softenAmount == 0; },
         0},
        {"shrink", kParamShrinkMatte, 37, [](State s) { return s.keySet.shrinkAmount == 0.37f; },
         37},
        {"blur inward off", kParamBlurInward, 0, [](State s) { return s.keySet.blurInward == 0; },
         0},
        {"blur inward on", kParamBlurInward, 1, [](State s) { return s.keySet.blurInward == 1; },
         1},
        {"spill solid", kParamSpillMode, 1, flags(spill, VEK_SOLID_REPL), 1},
        {"spill defocus", kParamSpillMode, 2, flags(spill, 0), 2},
        {"spill complement", kParamSpillMode, 0, flags(VEK_KEY_ONLY, VEK_KEY_ONLY), 0},
        {"grain medium", kParamGrainType, 2,
         [&](State s) {
             return s.keySet.mainKey.grain_type == 2 && flags(VEK_DEGRAIN, VEK_DEGRAIN)(s);
         },
         2},
        {"grain none", kParamGrainType, 0,
         [&](State s) { return s.keySet.mainKey.grain_type == 0 && flags(VEK_DEGRAIN, 0)(s); }, 0},
        {"grain tolerance", kParamGrainTolerance, 25,
         allKeys([](const fixcoef& k) { return k.grain_tol == 0.25f; }), 25},
        {"lighting grid", kParamAdjustLightingGrid, 30,
         [](State s) { return s.keySet.mainKey.light_grid == 30; }, std::nullopt},
        {"automask radius", kParamAutomaskRadius, 55,
         [](State s) { return s.autoMaskRadius == 55.0f; }, 55},
        {"light wrap on", kParamLightWrapEnable, 1, [](State s) { return s.lightWrapOn; }, 1},
        {"light wrap radius at step 1.5", kParamLightWrapRadius, 10,
         [](State s) { return s.lightWrapRadius == 15.0f; }, 10},
        {"light wrap brightness unscaled", kParamLightWrapBrightness, 70,
         [](State s) { return s.lightWrapBrightness == 70.0f; }, 70},
        {"automask off", kParamAutomaskEnable, 0, [](State s) { return !s.autoMaskOn; }, 0},
        {"fit on", kParamScaleToFit, 1, [](State s) { return s.fitOn; }, 1},
    };
    // The slot is overwritten so that a matching read proves valueWillChange wrote it. Rows
    // without a back value must keep the sentinel.
    constexpr double kSentinel = -12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        change(c.index, c.value);
        EXPECT_TRUE(c.holds(bridge));
        set.param(c.index).value.slots[0] = kSentinel;
        set.valueWillChange(c.index);
        EXPECT_NEAR(set.getFloat(c.index), c.back.value_or(kSentinel), 1e-4);
    }
}

TEST_F(ParametersTest, SpillModeWithBothFlagsReadsComplement) {
    // The main key has both spill flags set at once.
    bridge.keySet.mainKey.flags |= VEK_KEY_ONLY | VEK_SOLID_REPL;
    set.valueWillChange(kParamSpillMode);
    EXPECT_EQ(set.getInt(kParamSpillMode), 0);
}

TEST_F(ParametersTest, BgColorTruncatesToSixteenBits) {
    struct Case {
        Nw::Host::Param::Color color;
        uint16_t r, g, b;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.5 x 65535 = 32767.5 truncates to 32767. Values above 1 clamp to 65535, and negative or NaN
    // values become 0.
    for (const Case& c : {Case{{1.0, 0.5, 0.0}, 65535, 32767, 0},
                          Case{{1.5, -0.2, nan}, 65535, 0, 0}}) { // read unclamped from presets
        set.setColor(c.color, kParamBgColor);
        set.valueChanged(kParamBgColor);
        for (const fixcoef* k : records(bridge)) {
            EXPECT_EQ(k->repl_color.r, c.r);
            EXPECT_EQ(k->repl_color.g, c.g);
            EXPECT_EQ(k->repl_color.b, c.b);
            // Alpha is always set to full.
            EXPECT_EQ(k->repl_color.a, 0xFFFF);
        }
    }
    set.setColor({1.0, 0.5, 0.0}, kParamBgColor);
    set.valueChanged(kParamBgColor);
    // The parameter is cleared, so the read value can come only from the state.
    set.setColor({}, kParamBgColor);
    set.valueWillChange(kParamBgColor);
    EXPECT_EQ(set.getColor(kParamBgColor), (Nw::Host::Param::Color{1.0, 32767 / 65535.0, 0.0}));
}

TEST_F(ParametersTest, SoftenSwitchKeepsTheAmountsInItsParameters) {
    change(kParamSoftenMatte, 7);
    change(kParamShrinkMatte, 37);
    // Turning the switch off zeroes both amounts in the state.
    change(kParamSoftenEnable, 0);
    EXPECT_EQ(bridge.keySet.softenAmount, 0);
    EXPECT_EQ(bridge.keySet.shrinkAmount, 0.0f);
    // Capturing the state while switched off must not overwrite the user's amounts with 0.
    set.allWillChange();
    // The parameters still hold 7 and 37.
    EXPECT_EQ(set.getFloat(kParamSoftenMatte), 7);
    EXPECT_EQ(set.getFloat(kParamShrinkMatte), 37);

    change(kParamSoftenEnable, 1);
    // Turning it back on reapplies the parameters: 7 x 0.5 = 3.5 rounds to 4.
    EXPECT_EQ(bridge.keySet.softenAmount, 4);
    EXPECT_EQ(bridge.keySet.shrinkAmount, 0.37f);
}

TEST_F(ParametersTest, AdjustLightingClearsThePassFlagWhateverTheValue) {
    for (double on : {1.0, 0.0}) {
        for (const fixcoef* k : records(bridge))
            const_cast<fixcoef*>(k)->flags |= VEK_ADJ_LIGHT;
        change(kParamAdjustLighting, on);
        for (const fixcoef* k : records(bridge))
            EXPECT_EQ(k->flags & VEK_ADJ_LIGHT, 0);
    }
}

TEST_F(ParametersTest, SwitchesRaiseTheirNewlyOnFlagOnlyWhenTurnedOn) {
    struct Case {
        Index index;
        // Pointers to members let one loop cover both switches.
        bool VelkeyWrapper::*on;
        bool VelkeyWrapper::*justOn;
    };
    for (const Case& c :
         {Case{kParamAutomaskEnable, &VelkeyWrapper::autoMaskOn, &VelkeyWrapper::autoMaskJustOn},
          Case{kParamScaleToFit, &VelkeyWrapper::fitOn, &VelkeyWrapper::fitJustOn}}) {
        SCOPED_TRACE(set.param(c.index).name);
        change(c.index, 1);
        EXPECT_TRUE(bridge.*c.on && bridge.*c.justOn);
        bridge.*c.justOn = false; // the render acted on it
        // Turning a switch on while it is already on does not raise its flag.
        change(c.index, 1);
        EXPECT_FALSE(bridge.*c.justOn);
        bridge.*c.justOn = true;
        // Turning it off clears both flags, even one left raised.
        change(c.index, 0);
        EXPECT_FALSE(bridge.*c.on || bridge.*c.justOn);
    }
}

TEST_F(ParametersTest, ResetRaisesTheNewlyOnFlagsOfSwitchesThatAreOn) {
    change(kParamAutomaskEnable, 1);
    change(kParamScaleToFit, 1);
    // Both flags are lowered, so only the reset can raise them.
    bridge.autoMaskJustOn = bridge.fitJustOn = false;
    change(kParamSoftenMatte, 9);
    set.resetToDefaults();
    EXPECT_TRUE(bridge.autoMaskOn && bridge.autoMaskJustOn);
    EXPECT_TRUE(bridge.fitOn && bridge.fitJustOn);
    EXPECT_EQ(bridge.keySet.softenAmount, 0);
    // The default radius is 20 at step 1.5, which gives 30 in the state.
    EXPECT_EQ(bridge.lightWrapRadius, 30.0f);
}

TEST_F(ParametersTest, TransformsGoThroughTheirText) {
    for (Index i : {kParamBackdropTransform, kParamForegroundTransform, kParamOverlayTransform}) {
        SCOPED_TRACE(set.param(i).name);
        // The three transform parameters must be consecutive in backdrop, foreground, overlay
        // order for this layer index to hold.
        const int layer = int(i - kParamBackdropTransform);
        set.setText("[ 2 0 10 0 2 -5 0 0 1 ]", i);
        set.valueChanged(i);
        EXPECT_EQ(bridge.transforms[layer], (Transform{2, 0, 10, 0, 2, -5, 0, 0, 1}));
        // An edit made in the state must come back in the text as 12.5.
        bridge.transforms[layer][2] = 12.5;
        set.valueWillChange(i);
        EXPECT_EQ(set.getText(i), "[ 2 0 12.5 0 2 -5 0 0 1 ]");
    }
}

TEST_F(ParametersTest, ResetKeyTextRoundTrip) {
    // Puts the fixture's untouched key into the key text.
    set.valueWillChange(kParamKeyData);
    CVelkeyBridge other;
    makeKey(other);
    Set otherSet(nullptr, other, host);
    declareVelkeyParameters(otherSet);
    otherSet.setText(set.getText(kParamKeyData), kParamKeyData);
    // Applying that text replaces the key made on the other bridge.
    otherSet.valueChanged(kParamKeyData);

    const fixcoef& was = bridge.keySet.mainKey;
    const fixcoef& got = other.keySet.mainKey;
    // The default key's flags and replacement red, as the text gives them back.
    EXPECT_EQ(got.flags, 0x10010);
    EXPECT_EQ(got.repl_color.r, 0x7FFE);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got.backing[c], was.backing[c], 0.07);
    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        EXPECT_NEAR(got.rad_in[a], was.rad_in[a], 0.07);
        EXPECT_NEAR(got.rad_out[a], was.rad_out[a], 0.07);
    }
}

// An empty edge or body text stands for the main key, and is what an equal key stores.
TEST_F(ParametersTest, EmptySecondaryTextCopiesTheMainKey) {
    makeKey(bridge);
    set.valueWillChange(kParamKeyData);
    set.valueChanged(kParamKeyData); // the main key as its text describes it, as after loading
    for (Index i : {kParamEdgeData, kParamBodyData}) {
        SCOPED_TRACE(set.param(i).name);
        fixcoef& key = i == kParamEdgeData ? bridge.keySet.edgeKey : bridge.keySet.bodyKey;
        set.valueWillChange(i);
        EXPECT_FALSE(set.getText(i).empty()); // the strokes made the three keys differ

        set.setText("", i);
        // An empty text makes the key a bit-for-bit copy of the main key.
        set.valueChanged(i);
        EXPECT_TRUE(sameKey(key, bridge.keySet.mainKey));
        set.setText("stale", i);
        // A stale parameter text is replaced by an empty one while the key equals the main key.
        set.valueWillChange(i);
        EXPECT_EQ(set.getText(i), "");

        // Once the key differs from the main key, its full text is written.
        key.rad_out[7] += 100;
        set.valueWillChange(i);
        EXPECT_EQ(set.getText(i), writeKeyText(key));
    }
}

TEST_F(ParametersTest, AssignmentLeavesTheAutomaticMaskAtItsDefaults) {
    makeKey(bridge);
    change(kParamSpillMode, 1);
    change(kParamAutomaskEnable, 0);
    change(kParamAutomaskRadius, 10);
    change(kParamAutomaskEaseBleach, 20);
    change(kParamAutomaskColorCorrection, 30);
    // The set's parameters are filled from the state before being copied.
    set.allWillChange();

    using Assign = std::function<void(Set&, const Set&)>;
    // Assignment through the derived type and through each of its two bases.
    for (const Assign& assign : std::vector<Assign>{
             [](Set&to, const Set&from) { to = from; },
             [](Set&to, const Set&from) { static_cast<Aperture::Parameters&>(to) = from; },
             [](Set&to, const Set&from) {
                 static_cast<Nw::Host::Param::Parameters&>(to) = from;
             }}) {
        CVelkeyBridge otherBridge;
        Set copy(nullptr, otherBridge, host);
        assign(copy, set);
        // Assignment does not carry over the state pointer.
        EXPECT_EQ(copy.state, &otherBridge);
        EXPECT_EQ(copy.getText(kParamKeyData), set.getText(kParamKeyData));
        EXPECT_EQ(copy.getText(kParamBodyData), set.getText(kParamBodyData));
        EXPECT_EQ(copy.getInt(kParamSpillMode), 1);
        // Whatever the source holds, the copy's automatic mask parameters are at their defaults of
        // on, 40, 75 and 0.
        EXPECT_TRUE(copy.getBool(kParamAutomaskEnable));
        EXPECT_EQ(copy.getFloat(kParamAutomaskRadius), 40);
        EXPECT_EQ(copy.getFloat(kParamAutomaskEaseBleach), 75);
        EXPECT_EQ(copy.getFloat(kParamAutomaskColorCorrection), 0);
    }

    const Set clone(set); // cloning is a copy, automatic mask included
    EXPECT_EQ(clone.state, &bridge);
    EXPECT_EQ(clone.getFloat(kParamAutomaskRadius), 10);
}

TEST_F(ParametersTest, PresetOfAllParametersRestoresTheKey) {
    makeKey(bridge);
    change(kParamSoftenMatte, 7);
    // The state is written into the parameters before the preset is formatted.
    VelkeyWrapper::storeAll(set);
    std::istringstream preset(formatPreset(set, "Velkey", "1.0"));

    CVelkeyBridge other;
    Set loaded(nullptr, other, host);
    declareVelkeyParameters(loaded);
    readPreset(loaded, preset);
    // The loaded parameters are applied to the other bridge's state.
    VelkeyWrapper::loadAll(loaded);

    for (Index i = 0; i < set.size(); ++i) {
        // Every text parameter must survive the preset unchanged.
        if (set.param(i).type == Param::Type_Text) {
            EXPECT_EQ(loaded.getText(i), set.getText(i));
        }
    }
    const auto want = records(bridge), got = records(other);
    for (int k = 0; k < 3; ++k) {
        // The key text rounds the colour; "BG color", written exactly, restores it.
        fixcoef expected = readBack(*want[k]);
        // Replacement colour is taken exactly from the original record.
        expected.repl_color = want[k]->repl_color;
        EXPECT_TRUE(sameKey(*got[k], expected)) << "record " << k;
    }
    // The soften value of 7 comes back as 4 in the state.
    EXPECT_EQ(other.keySet.softenAmount, 4);
}

// The main window's typical event: begin-change of the three key texts in a group, the stroke
// through the bridge, changed (not applied back) and the group closed.
TEST_F(ParametersTest, UndoOfAToolStrokeRestoresTheKey) {
    makeKey(bridge);
    std::vector<fixcoef> before, after;
    for (const fixcoef* k : records(bridge))
        before.push_back(readBack(*k));

    // Grouped, so a single undo restores all three key texts.
    set.beginGroup();
    // Each text is recorded before the stroke changes the keys.
    for (Index i : {kParamKeyData, kParamEdgeData, kParamBodyData})
        set.recordChange(i);
    stroke(bridge, VelkeyWrapper::kMatteSponge, noisy_backing(30, 8000, 5)); // all three
    set.endGroup();
    for (int k = 0; k < 3; ++k) {
        after.push_back(readBack(*records(bridge)[k]));
        // The stroke must change every record, or the undo check below would prove nothing.
        ASSERT_FALSE(sameKey(after[k], before[k])) << "record " << k;
    }

    // The restored keys are compared with their text forms, since undo rebuilds them from the
    // recorded texts.
    ASSERT_TRUE(set.undo());
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(sameKey(*records(bridge)[k], before[k])) << "record " << k;

    ASSERT_TRUE(set.redo());
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(sameKey(*records(bridge)[k], after[k])) << "record " << k;
}

} // namespace
