// Checked values from text: what parses, what is refused and why, and preset files checked
// line by line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/param/model.h"
#include "framework/system/exceptions.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using namespace Nw::Host::Param;

// Six parameters at indices 0 to 5, in the order the cases below use them: an integer limited to
// 2..100, a real limited to 0..100, a boolean, a choice of two items, a text and a colour.
Parameters table() {
    Parameters set;
    set.add(Param::integer("grid", fourCC("pGrd"), 12, 2, 100));
    set.add(Param::real("radius", fourCC("pRad"), 40, 0, 100));
    set.add(Param::boolean("enable", fourCC("pEnb"), true));
    set.add(Param::choice("spill mode", fourCC("pSpl"), fourCC("Spil"), 0,
                          {{"spill complement", fourCC("Spl0")}, {"spill solid", fourCC("Spl1")}}));
    set.add(Param("key data", fourCC("pKey"), "", 0));
    set.add(Param("BG color", fourCC("pSpC"), 0x04000000, 0.5, 0.5, 0.5));
    return set;
}

TEST(ValueText, ReadsEachTypeInItsPresetForm) {
    const Parameters set = table();
    struct Case {
        Index index;
        std::string text;
        Param::Value want;
    };
    // Integers may carry surrounding spaces. A choice reads either as its index or as its item
    // name. Text is read quoted, with its escapes. A colour takes three components separated by
    // spaces or by commas.
    const std::vector<Case> cases{
        {0, " 7 ", Param::Value::ofInt(7)},
        {1, "12.5", Param::Value::ofFloat(12.5)},
        {2, "false", Param::Value::ofBool(false)},
        {3, "1", Param::Value::ofInt(1)},
        {3, "spill solid", Param::Value::ofInt(1)},
        {4, R"("a \"b\"\nc")", Param::Value::ofText("a \"b\"\nc")},
        {5, "1 0.5 0 ", Param::Value::ofColor({1, 0.5, 0})},
        {5, "0,0.25,1", Param::Value::ofColor({0, 0.25, 1})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseValueText(set.param(c.index), c.text), c.want) << c.text;
    // With the third argument true, unquoted text is taken as it stands instead of being refused.
    EXPECT_EQ(parseValueText(set.param(4), "bare text", true).text, "bare text");
}

TEST(ValueText, RefusesWhatDoesNotParseOrIsOutOfRange) {
    const Parameters set = table();
    // Refused cases: 1 is below the grid minimum of 2 and 101 is above 100; a fraction is given to
    // an integer; the word count is wrong; a choice index or name is not among the two items; text
    // is unquoted or badly closed; a colour has two components or a component above 1.
    const std::vector<std::pair<Index, std::string>> cases{
        {0, "1"},        {0, "101"},    {0, "7.5"},     {0, "seven"}, {0, ""},      {1, "-1"},
        {1, "1e9"},      {1, "nan"},    {1, "3 4"},     {2, "yes"},   {3, "2"},     {3, "Spill"},
        {4, "unquoted"}, {4, "\"open"}, {4, "\"a\" b"}, {5, "1 1"},   {5, "2 0 0"}, {5, "a b c"},
    };
    for (const auto& [index, text] : cases) {
        SCOPED_TRACE(text);
        try {
            parseValueText(set.param(index), text);
            ADD_FAILURE() << "accepted";
        } catch (const Nw::Exception& e) {
            // Every refusal message starts with the parameter's name followed by a colon; rfind at
            // position 0 checks it as a prefix.
            EXPECT_EQ(e.message.rfind(set.param(index).name + ": ", 0), 0u) << e.message;
        }
    }
}

TEST(ValueText, APresetFileIsCheckedLineByLine) {
    support::TempDir dir;
    const Parameters set = table();
    const auto check = [&](const std::string& lines) {
        support::writeFile(dir / "p", "Plugin Name: x\nVersion Number: 1\n" + lines);
        checkPresetFile(set, dir / "p");
    };
    // Blank lines are skipped and trailing spaces after a value are accepted.
    EXPECT_NO_THROW(check("grid: 4\n\nspill mode: 1\nkey data: \"k\"\nBG color: 1 1 1 \n"));
    const std::vector<std::pair<std::string, std::string>> faults{
        {"grid: 4\nradius: 120\n", ", line 4: radius: 120 is outside its range 0 to 100"},
        {"no colon here\n", ", line 3: not a \"name: value\" line"},
        {"gird: 4\n", ", line 3: \"gird\" is not a parameter"},
    };
    for (const auto& [lines, message] : faults) {
        try {
            check(lines);
            ADD_FAILURE() << lines;
        } catch (const Nw::Exception& e) {
            EXPECT_EQ(e.message, (dir / "p").string() + message);
        }
    }
    // A file that cannot be opened throws the system exception type.
    EXPECT_THROW(checkPresetFile(set, dir / "missing"), Nw::SysException);
}

} // namespace
