// Parameter records, the getters and setters of a set, point scaling, and a set bound to a host.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/param/model.h"
#include "framework/system/exceptions.h"
#include "recording_set.h"

namespace {

using namespace Nw::Host::Param;
using Testing::RecordingSet;
using V = Param::Value;

// fourCC packs four characters into one 32-bit id with the first character in the highest byte,
// and a space counts as an ordinary fourth character, as in "Clr ".
static_assert(fourCC("pKey") == 0x704B6579);
static_assert(fourCC("Clr ") == 0x436C7220);

// A default Param is an unnamed choice with id and flags zero and a step of 1.0; the typed
// constructors below show how the step and the value slots get filled.
TEST(Param, Constructors) {
    const Param none;
    EXPECT_EQ(none.type, Param::Type_Choice);
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.id, 0u);
    EXPECT_EQ(none.flags, 0u);
    EXPECT_EQ(none.step, 1.0);

    // The flags word given here includes Flag_ImagePixels, as has() shows; a float gets a step of
    // 0.01 and an empty value, while an int keeps a step of 1.0 whatever its flags.
    const Param general(Param::Type_Float, "Shrink Matte", fourCC("pBlT"), 0, 0x01000001);
    EXPECT_EQ(general.step, 0.01);
    EXPECT_EQ(general.value, V());
    EXPECT_TRUE(general.has(Param::Flag_ImagePixels));
    EXPECT_EQ(Param(Param::Type_Int, "n", 1, 0, 0x08000000).step, 1.0);

    // The colour constructor writes the same colour into the value, the default and all four range
    // bounds.
    const Param color("BG color", fourCC("pSpC"), Param::Flag_BackgroundColor, 0.5, 0.25, 1);
    EXPECT_EQ(color.type, Param::Type_Color);
    for (const V* v : {&color.value, &color.defaultValue, &color.sliderMin, &color.sliderMax,
                       &color.minValue, &color.maxValue})
        EXPECT_EQ(v->color(), (Color{0.5, 0.25, 1}));

    // The text constructor likewise copies its string into all six value slots.
    const Param text("key data", fourCC("pKey"), "abc", 0);
    EXPECT_EQ(text.type, Param::Type_Text);
    for (const V* v : {&text.value, &text.defaultValue, &text.sliderMin, &text.sliderMax,
                       &text.minValue, &text.maxValue})
        EXPECT_EQ(v->text, "abc");

    // Each addItem appends a name and an id in step and raises maxValue and sliderMax to the new
    // last index, so two items give a range top of 1.
    Param choice(Param::Type_Choice, "spill mode", fourCC("pSpl"), fourCC("Spil"), 0);
    choice.addItem("spill complement", fourCC("Spl0")).addItem("spill solid", fourCC("Spl1"));
    EXPECT_EQ(choice.itemNames, (std::vector<std::string>{"spill complement", "spill solid"}));
    EXPECT_EQ(choice.itemIds, (std::vector<std::uint32_t>{fourCC("Spl0"), fourCC("Spl1")}));
    EXPECT_EQ(choice.maxValue.integer(), 1);
    EXPECT_EQ(choice.sliderMax.integer(), 1);
}

TEST(Param, TableRows) {
    // integer() sets value and default from one argument and uses the same bounds for the slider
    // as for the hard range.
    const Param i = Param::integer("adjust lighting grid", fourCC("pALg"), 12, 2, 100);
    EXPECT_EQ(i.type, Param::Type_Int);
    EXPECT_EQ(i.value.integer(), 12);
    EXPECT_EQ(i.defaultValue, i.value);
    EXPECT_EQ(i.minValue.integer(), 2);
    EXPECT_EQ(i.sliderMin, i.minValue);
    EXPECT_EQ(i.maxValue.integer(), 100);
    EXPECT_EQ(i.sliderMax, i.maxValue);

    // real() takes a flags word as its last argument, and a float's step of 0.01 comes out as it
    // does with the general constructor.
    const Param f = Param::real("automask radius", fourCC("pAuR"), 40, 0, 100, 0x01000001);
    EXPECT_EQ(f.type, Param::Type_Float);
    EXPECT_EQ(f.defaultValue.real(), 40);
    EXPECT_EQ(f.maxValue.real(), 100);
    EXPECT_EQ(f.step, 0.01);

    // A boolean is stored as 0 or 1, so its integer range is 0..1.
    const Param b = Param::boolean("adjust lighting", fourCC("pALi"), false);
    EXPECT_EQ(b.type, Param::Type_Bool);
    EXPECT_FALSE(b.value.boolean());
    EXPECT_EQ(b.minValue.integer(), 0);
    EXPECT_EQ(b.maxValue.integer(), 1);

    // choice() takes the list id, the selected index and the items; three items give a range of
    // 0..2.
    const Param c = Param::choice("grain type", fourCC("pGrT"), fourCC("Gran"), 1,
                                  {{"no grain", fourCC("Grn0")},
                                   {"small grain", fourCC("Grn1")},
                                   {"medium grain", fourCC("Grn2")}});
    EXPECT_EQ(c.type, Param::Type_Choice);
    EXPECT_EQ(c.listId, fourCC("Gran"));
    EXPECT_EQ(c.value.integer(), 1);
    EXPECT_EQ(c.minValue.integer(), 0);
    EXPECT_EQ(c.maxValue.integer(), 2);
    EXPECT_EQ(c.itemNames.back(), "medium grain");
}

// integer() truncates toward zero and saturates: 3.9 gives 3, -3.9 gives -3, 1e10 and infinity
// give INT_MAX, -1e10 gives INT_MIN, and NaN gives 0.
TEST(Param, IntegerViewSaturates) {
    const struct {
        double slot;
        std::int32_t expected;
    } cases[] = {
        {3.9, 3},         {-3.9, -3},       {2147483647.0, INT_MAX},
        {1e10, INT_MAX},  {-1e10, INT_MIN}, {std::numeric_limits<double>::infinity(), INT_MAX},
        {std::nan(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(V::ofFloat(c.slot).integer(), c.expected) << c.slot;
}

// A set with one parameter of each value type, indices in declaration order.
class SetTest : public ::testing::Test {
  protected:
    // Indices follow the add order in SetUp, so kIndex is 7 and the set holds eight parameters;
    // index 8 is one past its end.
    enum { kInt, kFloat, kBool, kColor, kPoint, kPixelPoint, kText, kIndex };

    void SetUp() override {
        set.add(Param::integer("int", 1, 5, -10, 10));
        set.add(Param::real("float", 2, 0.5, 0, 1));
        set.add(Param::boolean("bool", 3, true));
        // The colour's default is (0.1, 0.2, 0.3), which resetToDefaults must bring back.
        set.add(Param("color", 4, 0, 0.1, 0.2, 0.3));
        set.add(Param(Param::Type_Point, "point", 5, 0, 0));
        set.add(Param(Param::Type_Point, "pixels", 6, 0, Param::Flag_ImagePixels));
        set.add(Param("text", 7, "t", 0));
        set.add(Param(Param::Type_Index, "index", 8, 0, 0)); // its range stays 0..0
    }

    RecordingSet set;
};

// Setters without a time clamp to the hard range, and a NaN float lands on the minimum; setters
// given a time store the value unclamped.
TEST_F(SetTest, SettersClampWhereTheyShouldAndTimeVariantsDoNot) {
    set.setInt(11, kInt);
    EXPECT_EQ(set.getInt(kInt), 10);
    set.setInt(-11, kInt);
    EXPECT_EQ(set.getInt(kInt), -10);
    set.setFloat(1.5, kFloat);
    EXPECT_EQ(set.getFloat(kFloat), 1.0);
    set.setFloat(-0.5, kFloat);
    EXPECT_EQ(set.getFloat(kFloat), 0.0);
    set.setFloat(std::nan(""), kFloat);
    EXPECT_EQ(set.getFloat(kFloat), 0.0);
    set.setFloat(0.75, kFloat);
    EXPECT_EQ(set.getFloat(kFloat), 0.75);

    set.setInt(-4, kIndex); // a list selection is never range-checked
    EXPECT_EQ(set.getInt(kIndex), -4);

    // The time overload stores 11, past the maximum of 10, and both getInt(kInt) and getInt(kInt,
    // 7.0) return it, so one stored value answers every time.
    set.setInt(11, kInt, 2.0);
    EXPECT_EQ(set.getInt(kInt), 11);
    EXPECT_EQ(set.getInt(kInt, 7.0), 11);
    set.setFloat(-0.5, kFloat, 2.0);
    EXPECT_EQ(set.getFloat(kFloat), -0.5);
    EXPECT_EQ(set.getFloat(kFloat, 7.0), -0.5);

    set.setBool(false, kBool);
    EXPECT_FALSE(set.getBool(kBool));
    // A bool lives in the first value slot as 0.0 or 1.0.
    EXPECT_EQ(set.param(kBool).value.slots[0], 0.0);
    set.setBool(true, kBool, 1.0);
    EXPECT_TRUE(set.getBool(kBool, 1.0));
    EXPECT_EQ(set.param(kBool).value.slots[0], 1.0);
    set.setColor({2, -1, 0.5}, kColor); // colours are stored as given
    EXPECT_EQ(set.getColor(kColor), (Color{2, -1, 0.5}));
    EXPECT_EQ(set.getColor(kColor, 3.0), (Color{2, -1, 0.5}));
    set.setText("new", kText);
    EXPECT_EQ(set.getText(kText), "new");
    set.setText("later", kText, 9.0);
    EXPECT_EQ(set.getText(kText, 9.0), "later");

    EXPECT_TRUE(set.log.empty()); // setters call no hook
}

// With eight parameters, index 8 throws an Nw::Exception whose message gives the index and the
// count, "index 8 of 8"; setters check the index just as getters do.
TEST_F(SetTest, IndexOutsideTheTableThrows) {
    try {
        set.getInt(8);
        FAIL();
    } catch (const Nw::Exception& e) {
        EXPECT_NE(e.message.find("index 8 of 8"), std::string::npos) << e.message;
    }
    EXPECT_THROW(set.setText("x", 99), Nw::Exception);
}

// resetToDefaults restores every value and logs one changed hook per index, 0 to 7 in order;
// allWillChange and allChanged then log eight will entries before eight changed ones, 16 in all.
TEST_F(SetTest, ResetToDefaultsAndTheAllHooksGoInIndexOrder) {
    set.setInt(1, kInt);
    set.setColor({1, 1, 1}, kColor);
    set.setText("changed", kText);
    set.resetToDefaults();
    EXPECT_EQ(set.getInt(kInt), 5);
    EXPECT_EQ(set.getColor(kColor), (Color{0.1, 0.2, 0.3}));
    EXPECT_EQ(set.getText(kText), "t");
    EXPECT_EQ(set.log,
              (std::vector<std::string>{"changed 0", "changed 1", "changed 2", "changed 3",
                                        "changed 4", "changed 5", "changed 6", "changed 7"}));
    set.log.clear();
    set.allWillChange();
    set.allChanged();
    EXPECT_EQ(set.log.size(), 16u);
    EXPECT_EQ(set.log.front(), "will 0");
    EXPECT_EQ(set.log[7], "will 7");
    EXPECT_EQ(set.log.back(), "changed 7");
}

// A plain set scales points by (1, 1), so the stored point and the point read back are both (100,
// 50).
TEST_F(SetTest, PointsAreUnscaledAtFactorOne) {
    set.setPoint({100, 50}, kPoint);
    EXPECT_EQ(set.param(kPoint).value.point(), (Point{100, 50}));
    EXPECT_EQ(set.getPoint(kPoint), (Point{100, 50}));
}

// A host that answers what tests set and remembers what it was asked.
class FakeHost : public Nw::Host::Aperture::ParameterHost {
  public:
    // Remembers the set that asked, through the mutable field, and answers with rebuildAnswer.
    bool needsRebuild(const Parameters& s) const override {
        asked = &s;
        return rebuildAnswer;
    }
    // Remembers the set and the index so a test can see what the adapter forwarded.
    void rebuild(Parameters& s, Index index) override {
        rebuilt = &s;
        rebuiltIndex = index;
    }
    // The factor Aperture::Parameters uses to convert points between their stored and shown
    // values.
    double imageScale() const override { return scale; }

    bool rebuildAnswer = false;
    double scale = 1.0;
    // Mutable because needsRebuild is const but still records its caller.
    mutable const Parameters* asked = nullptr;
    Parameters* rebuilt = nullptr;
    Index rebuiltIndex = 0;
};

// With a host scale of 0.5 a point is stored divided by the scale and read back multiplied by it:
// (100, 50) is stored as (200, 100) and read as (100, 50), while a Flag_ImagePixels point is
// stored as given.
TEST(ApertureParameters, PointsScaleWithTheHostImageUnlessKeptInPixels) {
    FakeHost host;
    host.scale = 0.5;
    Nw::Host::Aperture::Parameters set(host);
    const Index point = set.add(Param(Param::Type_Point, "point", 1, 0, 0));
    const Index pixels = set.add(Param(Param::Type_Point, "pixels", 2, 0, Param::Flag_ImagePixels));

    set.setPoint({100, 50}, point);
    EXPECT_EQ(set.param(point).value.point(), (Point{200, 100}));
    EXPECT_EQ(set.getPoint(point), (Point{100, 50}));
    set.setPoint({10, 20}, point, 1.0);
    EXPECT_EQ(set.param(point).value.point(), (Point{20, 40}));
    EXPECT_EQ(set.getPoint(point, 1.0), (Point{10, 20}));

    set.setPoint({100, 50}, pixels);
    EXPECT_EQ(set.param(pixels).value.point(), (Point{100, 50}));
    EXPECT_EQ(set.getPoint(pixels), (Point{100, 50}));

    host.scale = 2.0; // the host now shows the image larger: same stored point, new view
    EXPECT_EQ(set.getPoint(point), (Point{40, 80}));
}

// The adapter forwards needsRebuild and rebuild to its host, passing itself; a plain Parameters
// answers false and scales points by (1, 1).
TEST(ApertureParameters, RebuildHooksGoToTheHost) {
    FakeHost host;
    Nw::Host::Aperture::Parameters set(host);
    EXPECT_FALSE(set.needsRebuild());
    host.rebuildAnswer = true;
    EXPECT_TRUE(set.needsRebuild());
    EXPECT_EQ(host.asked, &set);
    set.rebuild(3);
    EXPECT_EQ(host.rebuilt, &set);
    EXPECT_EQ(host.rebuiltIndex, 3u);

    const Parameters base;
    EXPECT_FALSE(base.needsRebuild());
    EXPECT_EQ(base.getPointScale(), (Point{1, 1}));
}

// An effect's set that never takes its "automatic" parameter from another set.
class EffectSet : public Nw::Host::Aperture::Parameters {
  public:
    using Nw::Host::Aperture::Parameters::Parameters;
    // Assigns as the adapter does, then puts parameter 1 back to its default, so whatever the
    // other set held there is dropped.
    EffectSet& operator=(const Nw::Host::Param::Parameters& other) override {
        Nw::Host::Aperture::Parameters::operator=(other);
        param(1).value = param(1).defaultValue;
        return *this;
    }
};

// b gets one recorded change, two values and a mark; the copy and the assignment below each take
// over the values and the undo state.
TEST(ApertureParameters, CopiesKeepTheirHostAndAssignmentRunsTheEffectsOverride) {
    FakeHost hostA, hostB;
    EffectSet a(hostA), b(hostB);
    for (EffectSet* s : {&a, &b}) {
        s->add(Param::integer("kept", 1, 0, 0, 9));
        s->add(Param::integer("automatic", 2, 0, 0, 9));
    }
    b.recordChange(0);
    b.setInt(4, 0);
    b.setInt(5, 1);
    b.setMark();

    // Copy construction keeps the source's host, here hostB.
    const Nw::Host::Aperture::Parameters clone(b);
    EXPECT_EQ(&clone.host(), &hostB);
    EXPECT_EQ(clone.getInt(0), 4);
    EXPECT_EQ(clone.undoList().size(), 1u);

    Nw::Host::Aperture::Parameters& shown = a; // assigned through the adapter's static type
    // Assigning through the adapter's type still reaches EffectSet's override, which is why
    // parameter 1 stays 0 while parameter 0 becomes 4, and a keeps hostA.
    shown = static_cast<const Nw::Host::Aperture::Parameters&>(b);
    EXPECT_EQ(&a.host(), &hostA);
    EXPECT_EQ(a.getInt(0), 4);
    EXPECT_EQ(a.getInt(1), 0); // the override ran
    EXPECT_EQ(a.undoList().size(), 1u);
    EXPECT_EQ(a.undoMark(), 2u);
}

} // namespace
