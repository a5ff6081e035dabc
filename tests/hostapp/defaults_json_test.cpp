/*
 * Tests the conversion between JSON entries and DefaultsValue. fromJson accepts integers, doubles,
 * booleans, text and arrays of numbers, and returns no value for null, objects and other arrays.
 * toJson writes each value so that fromJson gives it back unchanged.
 */
#include "hostapp/defaults_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using nlohmann::json;
using Nw::Host::Aperture::DefaultsValue;
using Numbers = DefaultsValue::Numbers;

TEST(DefaultsJson, EntriesOfEveryKindCrossInTheirOwnForm) {
    struct Case {
        json entry;
        std::optional<DefaultsValue> want;
    };
    const Case cases[] = {
        {7, DefaultsValue(7)},
        {-7, DefaultsValue(-7)},
        {json(std::uint64_t(1) << 63), DefaultsValue(9223372036854775808.0)},
        {1.5, DefaultsValue(1.5)},
        {true, DefaultsValue(true)},
        {"text", DefaultsValue("text")},
        {json::array({1, 2.5, -3}), DefaultsValue(Numbers{1, 2.5, -3})},
        {json::array(), DefaultsValue(Numbers{})},
        // Kinds no parameter stores are ignored.
        {nullptr, std::nullopt},
        {json::object({{"value", 1}}), std::nullopt},
        {json::array({"a"}), std::nullopt},
        {json::array({0.1, "x", 0.3}), std::nullopt},
        {json::array({1, true}), std::nullopt},
        {json::array({json::array({1})}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fromJson(c.entry), c.want) << c.entry.dump();
}

TEST(DefaultsJson, IntegersAreWrittenWithoutAFraction) {
    EXPECT_EQ(toJson(DefaultsValue(77)).dump(), "77");
    // A double keeps its ".0" so it reads back as a double, not an integer.
    EXPECT_EQ(toJson(DefaultsValue(77.0)).dump(), "77.0");
    EXPECT_EQ(toJson(DefaultsValue(false)), json(false));
    EXPECT_EQ(toJson(DefaultsValue("a")), json("a"));
    // Array entries are written as doubles, -2 as -2.0.
    EXPECT_EQ(toJson(DefaultsValue(Numbers{0.25, -2})), json::array({0.25, -2.0}));
    for (const DefaultsValue& v : {DefaultsValue(-3), DefaultsValue(0.5), DefaultsValue(true),
                                   DefaultsValue("b"), DefaultsValue(Numbers{1, 2, 3})})
        EXPECT_EQ(fromJson(toJson(v)), v);
}
