/*
 * Tests that saveUserDefaults and loadUserDefaults carry a parameter table to and from a
 * FakeEditManager's defaults map. One test saves a table with its values changed, compares the
 * whole map with the entries expected, then loads it into a fresh table. Another spoils one stored
 * entry at a time with a value of the wrong kind. A third loads out-of-range numbers and checks
 * where they land.
 */
#include "session_fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Nw::Host;
using namespace Nw::Host::Aperture;
using namespace Nw::Host::Aperture::Testing;
using Value = Param::Param::Value;

namespace {

// Shows the picture at half size, so that stored points and shown points differ.
class HalfScale : public ParameterHost {
  public:
    bool needsRebuild(const Param::Parameters&) const override { return false; }
    void rebuild(Param::Parameters&, Param::Index) override {}
    // At scale 0.5 the Centre point (3.5, -2) would show as (1.75, -1), so the saved entry tells
    // the stored point from the shown one.
    double imageScale() const override { return 0.5; }
};

// The test table with every stored value moved off its default.
void setChanged(Param::Parameters& set) {
    set.param(kGain).value = Value::ofInt(77);
    set.param(kSoftness).value = Value::ofFloat(1.25);
    set.param(kRadius).value = Value::ofFloat(6);
    set.param(kInvert).value = Value::ofBool(true);
    set.param(kNote).value = Value::ofText("a note");
    set.param(kLabel).value = Value::ofText("a label");
    set.param(kMode).value = Value::ofInt(2);
    set.param(kBacking).value = Value::ofColor({0.25, 0.5, 0.75});
    set.param(kCentre).value = Value::ofPoint({3.5, -2});
    // Selection and Reserved are changed too; the first test expects neither in the store.
    set.param(kSelection).value = Value::ofInt(0);
    set.param(kReserved).value = Value::ofInt(9);
}

} // namespace

TEST(UserDefaults, EveryStoredTypeRoundTripsInItsOwnForm) {
    HalfScale scale;
    Parameters saved(scale);
    declareTestTable(saved);
    setChanged(saved);
    FakeEditManager store({});
    saveUserDefaults(saved, store);

    using Numbers = DefaultsValue::Numbers;
    // The map is compared whole, so this also checks that no entry for Selection or Reserved was
    // written.
    const std::map<std::string, DefaultsValue> want = {
        {"Gain", 77},
        {"Softness", 1.25},
        {"Radius", 1.5}, // 6 times the step 0.25
        {"Invert", true},
        {"Note", "a note"},
        {"Label", "a label"},
        {"Mode", 2},
        {"Backing", Numbers{0.25, 0.5, 0.75}},
        {"Centre", Numbers{3.5, -2}}, // as kept, not as shown at half size
    };
    EXPECT_EQ(store.defaults, want);
    // Gain and Mode must be kept as integers, not only as numbers equal to 77 and 2.
    EXPECT_TRUE(store.defaults.at("Gain").isInteger());
    EXPECT_TRUE(store.defaults.at("Mode").isInteger());

    // Values for the types that are never stored are not taken either.
    store.defaults.insert_or_assign("Selection", 1);
    store.defaults.insert_or_assign("Reserved", 1);
    Parameters loaded(scale);
    declareTestTable(loaded);
    loadUserDefaults(loaded, store);
    for (Param::Index i = 0; i < loaded.size(); ++i) {
        const bool stored = i != kSelection && i != kReserved;
        // Radius comes back as 6: its stored 1.5 divided by the step 0.25. Selection and Reserved
        // keep their defaults despite the 1s.
        EXPECT_EQ(loaded.param(i).value,
                  stored ? saved.param(i).value : loaded.param(i).defaultValue)
            << loaded.param(i).name;
    }
}

TEST(UserDefaults, ValueOfTheWrongKindLeavesTheParameterAlone) {
    Param::Parameters changed;
    declareTestTable(changed);
    setChanged(changed);
    FakeEditManager good({});
    // good holds a valid save of every changed value; each case copies it and spoils one entry.
    saveUserDefaults(changed, good);

    using Numbers = DefaultsValue::Numbers;
    struct Case {
        Param::Index index;
        DefaultsValue stored;
    };
    // Kinds must match exactly: no text read as a number, no bool for a number or the reverse, no
    // one-number array for a scalar; the colour needs three numbers and the point two.
    const Case cases[] = {
        {kGain, "7"},
        {kGain, true},
        {kGain, Numbers{7}},
        {kSoftness, "1.5"},
        {kSoftness, false},
        {kRadius, Numbers{1}},
        {kInvert, 1},
        {kInvert, "true"},
        {kNote, 5},
        {kLabel, Numbers{}},
        {kMode, "2"},
        {kBacking, Numbers{0.1, 0.2}},
        {kBacking, Numbers{0.1, 0.2, 0.3, 0.4}},
        {kBacking, 0.5},
        {kCentre, Numbers{1, 2, 3}},
        {kCentre, Numbers{1}},
        {kCentre, "1,2"},
    };
    for (const Case& c : cases) {
        Param::Parameters set;
        declareTestTable(set);
        FakeEditManager store({});
        store.defaults = good.defaults;
        store.defaults.insert_or_assign(set.param(c.index).name, c.stored);
        loadUserDefaults(set, store);
        SCOPED_TRACE(set.param(c.index).name + ", case " + std::to_string(&c - cases));
        EXPECT_EQ(set.param(c.index).value, set.param(c.index).defaultValue);
        // A rejected entry must not stop the others from loading.
        for (Param::Index i = 0; i <= kCentre; ++i) { // the rest still loads
            if (i == c.index) continue;
            EXPECT_EQ(set.param(i).value, changed.param(i).value) << i;
        }
    }
}

TEST(UserDefaults, NumbersAreClampedToTheHardBounds) {
    struct Case {
        Param::Index index;
        DefaultsValue stored;
        Value want;
    };
    // Softness stays within 0 to 2. Radius 5.0 divided by the step 0.25 is 20, clamped to 10. Gain
    // 7.9 gives 7, so the fraction is dropped, not rounded, and ±1e12, far outside an int, still
    // lands on 100 and 0.
    const Case cases[] = {
        {kSoftness, 5, Value::ofFloat(2)},
        {kSoftness, -1, Value::ofFloat(0)},
        {kSoftness, 0.75, Value::ofFloat(0.75)},
        {kRadius, 1.0, Value::ofFloat(4)},  // stored values are divided by the step
        {kRadius, 5.0, Value::ofFloat(10)}, // 20, clamped
        {kRadius, -0.5, Value::ofFloat(0)},
        {kGain, 250, Value::ofInt(100)},
        {kGain, -3, Value::ofInt(0)},
        {kGain, 7.9, Value::ofInt(7)},
        {kGain, 1e12, Value::ofInt(100)},
        {kGain, -1e12, Value::ofInt(0)},
        {kMode, 9, Value::ofInt(2)},
        {kMode, -1, Value::ofInt(0)},
    };
    for (const Case& c : cases) {
        Param::Parameters set;
        declareTestTable(set);
        FakeEditManager store({});
        store.defaults.insert_or_assign(set.param(c.index).name, c.stored);
        loadUserDefaults(set, store);
        EXPECT_EQ(set.param(c.index).value, c.want)
            << set.param(c.index).name << ", case " << &c - cases;
    }
}
