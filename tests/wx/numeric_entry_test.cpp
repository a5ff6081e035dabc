// Typed numbers in the C locale, the corrections with their messages, and slider steps.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/wx/numeric_entry.h"

namespace {

using namespace Nw::Host::Param;

// Spaces around a number and one sign are accepted, but a fraction or trailing letters fail for an
// integer. An integer too large for any type is read as infinity rather than refused. For a float,
// a comma is read as the point and an exponent is allowed, while nan and doubled signs fail.
TEST(NumericEntry, ReadsOnlyWholeNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        Param::Type type;
        std::optional<double> number;
    } cases[] = {
        {" 42 ", Param::Type_Int, 42},
        {"+7", Param::Type_Int, 7},
        {"-3", Param::Type_Int, -3},
        {"5.5", Param::Type_Int, std::nullopt},
        {"12abc", Param::Type_Int, std::nullopt},
        {"", Param::Type_Int, std::nullopt},
        {"99999999999999999999", Param::Type_Int, inf},
        {"2.5", Param::Type_Float, 2.5},
        {"2,5", Param::Type_Float, 2.5},
        {"1e2", Param::Type_Float, 100},
        {"nan", Param::Type_Float, std::nullopt},
        {"--1", Param::Type_Float, std::nullopt},
        {"++1", Param::Type_Float, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseNumber(c.text, c.type), c.number) << c.text;
    // Floats are shown with two decimals, -0.005 rounding outward to -0.01; integers drop the
    // fraction, so 7.9 shows as 7.
    EXPECT_EQ(formatNumber(5, Param::Type_Float), "5.00");
    EXPECT_EQ(formatNumber(-0.005, Param::Type_Float), "-0.01");
    EXPECT_EQ(formatNumber(7.9, Param::Type_Int), "7");
}

TEST(NumericEntry, SilentChecksFailWhereMessagesCorrect) {
    const Param soften = Param::real("Soften Matte", fourCC("pBlr"), 0, 0, 100);
    const Param grid = Param::integer("grid", fourCC("pALg"), 12, 2, 100);
    // Without messages, an unreadable or out-of-range entry is simply invalid; with them, it is
    // corrected instead.
    EXPECT_FALSE(checkNumericEntry("abc", soften, false).valid);
    EXPECT_FALSE(checkNumericEntry("250", grid, false).valid);
    const NumericEntry typed = checkNumericEntry("55.5", soften, false);
    EXPECT_TRUE(typed.valid);
    EXPECT_EQ(typed.value, 55.5);
    EXPECT_TRUE(typed.message.empty());

    // -4 is below the minimum of 0, so it is clamped to 0 and the message says so.
    const NumericEntry low = checkNumericEntry("-4", soften, true);
    EXPECT_TRUE(low.valid);
    EXPECT_EQ(low.value, 0);
    EXPECT_EQ(low.message, "\"Soften Matte\": A number between 0.00 and 100.00 is required.  "
                           "Closest value inserted.");
    // An unreadable entry with messages takes the default, 12 for the grid.
    EXPECT_EQ(checkNumericEntry("x", grid, true).value, 12);
}

// The step gives the slider a few hundred positions at most. With 0 to 5 and a step of 0.01 the
// slider runs 0 to 500, and with -10 to 10 and a step of 0.1 it runs -100 to 100, so each end is
// its value divided by the step.
TEST(NumericEntry, SliderStepsFollowTheTravel) {
    const struct {
        double min, max, step;
        int first, last;
    } cases[] = {
        {0, 100, 1, 0, 100},  {0, 200, 1, 0, 200},         {0, 5, 0.01, 0, 500},
        {0, 50, 0.1, 0, 500}, {0, 0.005, 0.00005, 0, 100}, {-10, 10, 0.1, -100, 100},
    };
    for (const auto& c : cases) {
        const Param p = Param::real("p", fourCC("pTst"), c.min, c.min, c.max);
        const double step = sliderStep(p);
        // The tolerance is relative to the step, because steps reach as small as 0.00005.
        EXPECT_NEAR(step, c.step, c.step * 1e-12) << c.max;
        EXPECT_EQ(sliderRange(p, step).min, c.first) << c.max;
        EXPECT_EQ(sliderRange(p, step).max, c.last) << c.max;
    }
    const Param grid = Param::integer("grid", fourCC("pALg"), 12, 2, 100);
    // Integers always step by 1, and their slider starts at the parameter's own minimum, 2 here.
    EXPECT_EQ(sliderStep(grid), 1);
    EXPECT_EQ(sliderRange(grid, 1).min, 2);
}

} // namespace
