// Transform text: the written form, round trips, and texts that keep entries of the identity.

#include <string>

#include <gtest/gtest.h>

#include "plugin/transform_text.h"

namespace {

TEST(TransformText, WritesSixSignificantDigitsAndReadsThemBack) {
    // The written form is a bracket, the nine entries separated by single spaces, then a closing
    // bracket.
    EXPECT_EQ(writeTransformText(kIdentityTransform), "[ 1 0 0 0 1 0 0 0 1 ]");
    EXPECT_EQ(readTransformText("[ 1 0 0 0 1 0 0 0 1 ]"), kIdentityTransform);

    // Entries chosen to test the six-digit form: 1234567 becomes 1.23457e+06, 0.1 + 0.2 becomes
    // 0.3, and -0.0 is written as -0.
    const Transform m{2, -0.5, 1234567, 1e-7, 0.1 + 0.2, -0.0, 100, 3.14159265, 1e300};
    const std::string text = writeTransformText(m);
    EXPECT_EQ(text, "[ 2 -0.5 1.23457e+06 1e-07 0.3 -0 100 3.14159 1e+300 ]");
    const Transform back = readTransformText(text);
    // The read values are the rounded ones; -0 is compared with 0, which == treats as equal.
    EXPECT_EQ(back, (Transform{2, -0.5, 1234570, 1e-7, 0.3, 0, 100, 3.14159, 1e300}));
    // Writing the read-back matrix gives the same text, so one round trip is stable.
    EXPECT_EQ(writeTransformText(back), text);
}

TEST(TransformText, MalformedTextKeepsIdentityEntries) {
    const struct {
        const char* text;
        Transform want;
    } cases[] = {
        {"", kIdentityTransform},
        {"2 0 0 0 2 0 0 0 1", kIdentityTransform},      // no bracket
        {" [ 2 0 0 0 2 0 0 0 1 ]", kIdentityTransform}, // must begin with it
        {"[ 2 0 0 0 2 0 0 0 1 ]", {2, 0, 0, 0, 2, 0, 0, 0, 1}},
        {"[ 2 0", {2, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"[2,3]", {2, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"[\n4\t+5 -2.5e1 ]", {4, 5, -25, 0, 1, 0, 0, 0, 1}},
        {"[ 5 6 1e999 7 ]", {5, 6, 0, 0, 1, 0, 0, 0, 1}}, // out of range stops the reading
        {"[ nan 3 ]", kIdentityTransform},
        {"[ inf 3 ]", kIdentityTransform},
        {"[ 1 x 5 ]", kIdentityTransform},
        {"[ 1 2 3 4 5 6 7 8 9 10 ]", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"[ 1 2 3 4 5 6 7 8 9junk", {1, 2, 3, 4, 5, 6, 7, 8, 9}}, // the closing bracket unchecked
    };
    // Each failure prints the quoted input text, so it is clear which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(readTransformText(c.text), c.want) << '"' << c.text << '"';
}

} // namespace
