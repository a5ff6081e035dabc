// Preset files: the exact text written, round trips of every type and of multi-line key texts,
// files in the single-line form, and reading input that is malformed or too long.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "framework/param/model.h"
#include "framework/system/exceptions.h"
#include "recording_set.h"

namespace {

using namespace Nw::Host::Param;
using Testing::RecordingSet;
namespace fs = std::filesystem;

// Indices follow the add order in declare: twelve parameters, with kReserved at 11.
enum {
    kInt,
    kFloat,
    kBool,
    kText,
    kChoice,
    kString,
    kColor,
    kPoint,
    kIndex,
    kNone,
    kHidden,
    kReserved
};

// One parameter of every type, plus one kept out of presets and one of a reserved type.
void declare(Parameters& set) {
    // Presets key each line by parameter name, as "int: 7" in the written text shows; the numeric
    // ids do not appear in the file.
    set.add(Param::integer("int", 1, 5, 0, 10));
    set.add(Param::real("float", 2, 0.5, 0, 1));
    set.add(Param::boolean("bool", 3, true));
    set.add(Param("text", 4, "default text", 0));
    // A choice with list id 6, item 1 selected and three items, so its range is 0..2.
    set.add(Param::choice("choice", 5, 6, 1, {{"zero", 7}, {"one", 8}, {"two", 9}}));
    Param string(Param::Type_String, "string", 10, 0, 0);
    // The string and the point get their value and default assigned after construction, so a reset
    // brings back "default string" and (1, 2).
    string.value = string.defaultValue = Param::Value::ofText("default string");
    set.add(string);
    set.add(Param("color", 11, 0, 0.5, 0.5, 0.5));
    Param point(Param::Type_Point, "point", 12, 0, 0);
    point.value = point.defaultValue = Param::Value::ofPoint({1, 2});
    set.add(point);
    set.add(Param(Param::Type_Index, "index", 13, 0, 0));
    // Type_None, the Flag_NotInPresets text and the reserved type 9 are all left out of the
    // written file, which therefore holds nine entries.
    set.add(Param(Param::Type_None, "none", 14, 0, 0));
    set.add(Param("hidden", 15, "window state", Param::Flag_NotInPresets));
    set.add(Param(static_cast<Param::Type>(9), "reserved", 16, 0, 0));
}

// The key text of a key record: a header and 91 lines of numbers, names with awkward bytes.
std::string keyText() {
    // Line feeds add up to 92: four here, two on the next line, then 66, 1, 8, 3 and 8 from the
    // loops below.
    std::string t = "# 6.0 velkey data\n0.000000 0.694125 0.215686\n65552\n0 0\n";
    // A name with quotes and backslashes, then an empty line, to exercise escaping inside one
    // value.
    t += "Studio \"B\" C:\\keys\\green.vek\n\n";
    // Three %f numbers below 1 take 28 bytes with their spaces, line feed and terminator, which
    // fits in 96.
    char line[96];
    for (int k = 0; k < 66; ++k) {
        std::snprintf(line, sizeof line, "%f %f %f\n", 0.05 + k * 0.001, 0.1 + k * 0.002,
                      0.2 + k * 0.003);
        t += line;
    }
    t += "0.499992 0.499992 0.499992\n";
    for (int k = 0; k < 8; ++k)
        t += "1.000000 0.000000 0.000000\n";
    for (int k = 0; k < 3; ++k)
        t += "0 0 0 0\n";
    for (int k = 0; k < 8; ++k)
        t += "0.250000 0.500000 0.750000\n";
    return t;
}

// Reads text as a preset into a fresh set and returns the set.
RecordingSet read(const std::string& text) {
    // Parameters absent from text keep declare's defaults, because readPreset resets the set
    // first.
    RecordingSet set;
    declare(set);
    std::istringstream in(text);
    readPreset(set, in);
    return set;
}

// The two header lines alone, for tests that add only body lines.
const std::string kHeader = "Plugin Name: Test\nVersion Number: 1.0\n";

class PresetFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep the folders of parallel runs and of different
        // tests apart; TearDown removes each one.
        dir = fs::temp_directory_path() /
              ("velkey_preset_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Reads the file's exact bytes, in binary mode so nothing is translated.
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir;
};

// Numbers are written with six significant digits, so 1/3 gives 0.333333 and 1234567 gives
// 1.23457e+06; colour and point slots each end in a space, a bool is a word, and texts are quoted
// with quote, backslash and line feed escaped.
TEST(Preset, WritesTheTextExactly) {
    Parameters set;
    declare(set);
    set.setInt(7, kInt);
    set.setFloat(1.0 / 3.0, kFloat);
    set.setBool(false, kBool);
    set.setText("say \"hi\" \\ bye\nline two", kText);
    set.setInt(2, kChoice);
    set.setColor({1, 0.25, 1e-7}, kColor);
    set.setPoint({-3.5, 1234567}, kPoint);
    set.setInt(-4, kIndex);
    EXPECT_EQ(formatPreset(set, "Velkey", "2.1"), "Plugin Name: Velkey\n"
                                                  "Version Number: 2.1\n"
                                                  "int: 7\n"
                                                  "float: 0.333333\n"
                                                  "bool: false\n"
                                                  "text: \"say \\\"hi\\\" \\\\ bye\\nline two\"\n"
                                                  "choice: 2\n"
                                                  "string: \"default string\"\n"
                                                  "color: 1 0.25 1e-07 \n"
                                                  "point: -3.5 1.23457e+06 \n"
                                                  "index: -4\n");
}

// Values are picked to print exactly in six digits, such as 0.125 and 1e6, so every written
// parameter compares equal after reading back.
TEST(Preset, EveryTypeSurvivesARoundTrip) {
    Parameters set;
    declare(set);
    set.setInt(9, kInt);
    set.setFloat(0.125, kFloat);
    set.setBool(false, kBool);
    set.setText("", kText);
    set.setInt(0, kChoice);
    // A tab, a quote, a backslash, a literal backslash-n and trailing line feeds, all of which
    // must come back unchanged.
    set.setText("tab\there, quote \" and back\\slash \\n\n\n", kString);
    set.setColor({0.25, 0.75, 1}, kColor);
    set.setPoint({-12.5, 1e6}, kPoint);
    set.setInt(123456, kIndex);
    set.setText("changed", kHidden);

    const RecordingSet back = read(formatPreset(set, "Test", "1.0"));
    for (const Index i : {kInt, kFloat, kBool, kText, kChoice, kString, kColor, kPoint, kIndex})
        EXPECT_EQ(back.param(i).value, set.param(i).value) << back.param(i).name;
    EXPECT_EQ(back.getText(kHidden), "window state"); // not in the file: its default
}

// Stepping by 7 checks 9363 grey levels from 0 to 65534; after printing and reading, truncating
// 65535 times the red channel must give back the same level.
TEST(Preset, EverySixteenBitColourLevelSurvivesASaveAndLoad) {
    Parameters set;
    declare(set);
    for (int level = 0; level <= 65535; level += 7) {
        const double c = level / 65535.0;
        set.setColor({c, c, c}, kColor);
        const RecordingSet back = read(formatPreset(set, "Test", "1.0"));
        ASSERT_EQ(int(65535 * back.getColor(kColor).red), level);
    }
}

TEST(Preset, AKeyTextOfNinetyTwoLinesSurvivesExactly) {
    const std::string key = keyText();
    ASSERT_EQ(std::count(key.begin(), key.end(), '\n'), 92);
    Parameters set;
    declare(set);
    set.setText(key, kText);
    set.setText(key, kString);
    // Two header lines plus nine entries make 11, so the 92 line feeds of each key text must be
    // written escaped within its line.
    const std::string file = formatPreset(set, "Test", "1.0");
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 11); // one line per entry

    const RecordingSet back = read(file);
    EXPECT_EQ(back.getText(kText), key);
    EXPECT_EQ(back.getText(kString), key);
    EXPECT_EQ(back.getInt(kIndex), 0); // lines after it are read as usual
}

// Files whose values all sit on one line read as the single-line format always read them.
TEST(Preset, SingleLineFilesReadAsBefore) {
    // An unquoted string reads as empty, an unknown key is skipped, spaces around the colon and
    // after the value are allowed, and a short list of numbers fills only the leading slots, so
    // point "7" keeps the 2 of its default.
    const RecordingSet set = read("Plugin Name: Old\n"
                                  "Version Number: 0.9\n"
                                  "text: \"a\\\"b\"\n"
                                  "string: unquoted\n"
                                  "unknown key: 42\n"
                                  "color: 0.1 0.2\n"
                                  "int   : 3\n"
                                  "float:    0.75   \n"
                                  "bool: True\n"
                                  "choice: 2 trailing words\n"
                                  "point: 7\n"
                                  "index: \"5\"\n");
    EXPECT_EQ(set.getText(kText), "a\"b");
    EXPECT_EQ(set.getText(kString), "");
    EXPECT_EQ(set.getColor(kColor), (Color{0.1, 0.2, 0.5})); // third slot keeps its default
    EXPECT_EQ(set.getInt(kInt), 3);
    EXPECT_EQ(set.getFloat(kFloat), 0.75);
    EXPECT_FALSE(set.getBool(kBool)); // only "true" is true
    EXPECT_EQ(set.getInt(kChoice), 2);
    EXPECT_EQ(set.getPoint(kPoint), (Point{7, 2}));
    // A quoted number does not parse, so the index stays at 0.
    EXPECT_EQ(set.getInt(kIndex), 0);

    // A backslash keeps the next character, except that backslash-n is a line feed. Files of
    // the single-line writer never hold one (it doubled every backslash), so an escaped
    // backslash before an n still reads as two characters.
    const struct {
        const char* value;
        const char* text;
    } texts[] = {{R"("a\xb")", "axb"},
                 {R"("C:\\new\\file")", R"(C:\new\file)"},
                 {R"("two\nlines")", "two\nlines"},
                 {R"("ends in backslash\)", "ends in backslash"},
                 {R"("never closed)", "never closed"},
                 {R"("closed" then more")", "closed"},
                 {"\"crlf\"\r", "crlf"}};
    // Each row in turn: backslash-x gives x, a doubled backslash one backslash, backslash-n a line
    // feed; a final backslash is dropped, an unclosed quote runs to the line end, and text after
    // the closing quote, a carriage return included, is ignored.
    for (const auto& c : texts)
        EXPECT_EQ(read(kHeader + "text: " + c.value + "\n").getText(kText), c.text) << c.value;
}

// readPreset stores 99, -2.5 and 7 outside their ranges, while the same int and float given to the
// setters clamp to 10 and 0.
TEST(Preset, LoaderStoresOutOfRangeValuesWhereSettersClamp) {
    RecordingSet set = read(kHeader + "int: 99\nfloat: -2.5\nchoice: 7\n");
    EXPECT_EQ(set.getInt(kInt), 99);
    EXPECT_EQ(set.getFloat(kFloat), -2.5);
    EXPECT_EQ(set.getInt(kChoice), 7);
    set.setInt(99, kInt);
    set.setFloat(-2.5, kFloat);
    EXPECT_EQ(set.getInt(kInt), 10);
    EXPECT_EQ(set.getFloat(kFloat), 0);
}

// Stale values go back to their defaults before the file's lines apply; the log then holds exactly
// one entry per parameter, twelve, and none for the float line itself.
TEST(Preset, ReadingResetsFirstAndCallsNoHookPerParameter) {
    RecordingSet set;
    declare(set);
    set.setInt(8, kInt);
    set.setText("stale", kText);
    std::istringstream in(kHeader + "float: 0.25\n");
    readPreset(set, in);
    EXPECT_EQ(set.getInt(kInt), 5);
    EXPECT_EQ(set.getText(kText), "default text");
    EXPECT_EQ(set.getFloat(kFloat), 0.25);
    EXPECT_EQ(set.log.size(), set.size()); // the reset's valueChanged calls only
}

// Numbers parse from the start of the value as far as they can: 12abc gives 12, overflow saturates
// to INT_MAX, INT_MIN or HUGE_VAL, an int with no digits becomes 0, and a colour slot that fails
// keeps its default and stops the slots after it.
TEST(Preset, NumbersThatDoNotParse) {
    const struct {
        const char* line;
        Index index;
        double slot1;
    } cases[] = {{"int: abc", kInt, 0},
                 {"int: 12abc", kInt, 12},
                 {"int: 99999999999", kInt, INT_MAX},
                 {"int: -99999999999999999999999", kInt, INT_MIN},
                 {"int:", kInt, 0},
                 {"float: x", kFloat, 0},
                 {"float: 2.5e", kFloat, 2.5},
                 {"float: 1e999", kFloat, HUGE_VAL},
                 {"color: 0.25 x 0.75", kColor, 0.25},
                 {"color: , 1 1", kColor, 0.5}};
    for (const auto& c : cases) {
        const RecordingSet set = read(kHeader + c.line + "\n");
        EXPECT_EQ(set.param(c.index).value.slots[0], c.slot1) << c.line;
        // The colour's third slot stays at its default of 0.5 on every line, including "0.25 x
        // 0.75", where the bad middle number stops the read.
        EXPECT_EQ(set.param(kColor).value.slots[2], 0.5) << c.line;
    }
}

// An overlong header, an unknown 300-byte key and a line without a colon are each skipped, and
// reading carries on to the lines after them; a 5000-byte text still reads whole.
TEST(Preset, LongAndMalformedLinesAreBounded) {
    const std::string longKey(300, 'k');
    const std::string longText(5000, 'x');
    const std::string huge(kPresetValueMax + 100, 'y');
    const RecordingSet set =
        read(std::string(400, 'h') + ": header longer than 255\n" + "Version Number: 1\n" +
             longKey + ": 1\n" + "int 7 without a colon\n" + "bool: false\n" + "text: \"" +
             longText + "\"\n" + "string: \"" + huge + "\"\n" + "int: 8");
    EXPECT_EQ(set.getInt(kInt), 8); // the last line, without a line feed, is read too
    EXPECT_FALSE(set.getBool(kBool));
    EXPECT_EQ(set.getText(kText), longText);
    // Cut at the limit: what follows the colon is the space, the quote and the text's start.
    EXPECT_EQ(set.getText(kString), huge.substr(0, kPresetValueMax - 2));

    // A key of exactly the limit still matches.
    RecordingSet named;
    // Names of kPresetKeyMax bytes and of one byte more: the first line sets 4, the second is not
    // matched, and its parameter stays at 0.
    named.add(Param::integer(std::string(kPresetKeyMax, 'n'), 1, 0, 0, 9));
    named.add(Param::integer(std::string(kPresetKeyMax + 1, 'n'), 2, 0, 0, 9));
    std::istringstream in(kHeader + std::string(kPresetKeyMax, 'n') + ": 4\n" +
                          std::string(kPresetKeyMax + 1, 'n') + ": 5\n");
    readPreset(named, in);
    EXPECT_EQ(named.getInt(0), 4);
    EXPECT_EQ(named.getInt(1), 0);
}

// An empty input, a header with no line feed and a full header each still reset the int from 1
// back to its default of 5.
TEST(Preset, EmptyAndHeaderOnlyInputsGiveTheDefaults) {
    for (const char* text : {"", "Plugin Name: x", "Plugin Name: x\nVersion Number: 1\n"}) {
        RecordingSet set;
        declare(set);
        set.setInt(1, kInt);
        std::istringstream in(text);
        readPreset(set, in);
        EXPECT_EQ(set.getInt(kInt), 5) << text;
    }
}

// formatPreset throws, naming the parameter in quotes, when a value plus its space and two quotes
// would pass kPresetValueMax; three bytes less fills the limit exactly and reads back.
TEST(Preset, AValueTooLongToReadBackIsRefusedByName) {
    Parameters set;
    declare(set);
    set.setText(std::string(kPresetValueMax, 'z'), kString);
    try {
        formatPreset(set, "Test", "1.0");
        FAIL();
    } catch (const Nw::Exception& e) {
        EXPECT_NE(e.message.find("\"string\""), std::string::npos) << e.message;
    }
    set.setText(std::string(kPresetValueMax - 3, 'z'), kString); // quotes and space: fits
    EXPECT_EQ(read(formatPreset(set, "Test", "1.0")).getText(kString), set.getText(kString));
}

// savePreset replaces the older preset with exactly formatPreset's text and leaves only that one
// file in the folder; loadPreset then reads the key text and the int back.
TEST_F(PresetFile, SaveAndLoadThroughFiles) {
    Parameters set;
    declare(set);
    set.setText(keyText(), kText);
    set.setInt(3, kInt);
    const fs::path file = dir / "look.preset";
    { std::ofstream(file) << "Plugin Name: Test\nVersion Number: 0.9\n"; } // an older one

    set.savePreset(file, "Test", "1.0");
    EXPECT_EQ(slurp(file), formatPreset(set, "Test", "1.0"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1); // no temporary left

    RecordingSet back;
    declare(back);
    back.loadPreset(file);
    EXPECT_EQ(back.getText(kText), keyText());
    EXPECT_EQ(back.getInt(kInt), 3);
}

// A missing file throws SysException with ENOENT and the path in its message, and a folder fails
// too; neither failure changes a value or logs a hook, so the set is not reset.
TEST_F(PresetFile, FailuresNameTheFileAndChangeNothing) {
    RecordingSet set;
    declare(set);
    set.setInt(9, kInt);
    const fs::path missing = dir / "missing.preset";
    try {
        set.loadPreset(missing);
        FAIL();
    } catch (const Nw::SysException& e) {
        EXPECT_EQ(e.errorCode, ENOENT);
        EXPECT_NE(e.message.find(missing.string()), std::string::npos) << e.message;
    }
    EXPECT_THROW(set.loadPreset(dir), Nw::SysException);
    EXPECT_EQ(set.getInt(kInt), 9);
    EXPECT_TRUE(set.log.empty());

    // Saving into a missing folder and saving onto a folder both throw, and neither leaves any
    // file, temporary or otherwise, in dir.
    EXPECT_THROW(set.savePreset(dir / "no" / "such.preset", "Test", "1.0"), Nw::SysException);
    EXPECT_THROW(set.savePreset(dir, "Test", "1.0"), Nw::Exception); // a folder stays one
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 0);
}

// A preset replaces only a preset: any other file, a link or a device stays as it was.
TEST_F(PresetFile, SavingRefusesToReplaceWhatIsNotAPreset) {
    Parameters set;
    declare(set);
    const fs::path photo = dir / "photo.jpg", notes = dir / "notes.txt";
    { std::ofstream(photo) << "\xff\xd8\xff\xe0 pixels"; }
    { std::ofstream(notes) << "Plugin Name is what this note is about\n"; }
    fs::create_symlink(dir / "elsewhere.preset", dir / "link.preset");
    for (const fs::path& target : {photo, notes, dir / "link.preset", fs::path("/dev/null")}) {
        SCOPED_TRACE(target);
        try {
            set.savePreset(target, "Test", "1.0");
            ADD_FAILURE() << "saved";
        } catch (const Nw::Exception& e) {
            EXPECT_NE(e.message.find(target.string()), std::string::npos) << e.message;
        }
    }
    // The photo keeps its bytes, the link stays a link without its target being created, and dir
    // still holds exactly the photo, the notes and the link.
    EXPECT_EQ(slurp(photo), "\xff\xd8\xff\xe0 pixels");
    EXPECT_TRUE(fs::is_symlink(dir / "link.preset"));
    EXPECT_FALSE(fs::exists(dir / "elsewhere.preset"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 3);
}

// Inputs that once made the reader fail under the fuzzer (scripts/fuzz saves them there): each
// must load, and what it loads must write and read back to the same text.
TEST(Preset, FuzzRegressionsLoad) {
    // The regressions folder is optional; without it the test passes with nothing to check.
    if (!fs::is_directory(VELKEY_PRESET_REGRESSIONS)) return; // none found yet
    for (const auto& entry : fs::directory_iterator(VELKEY_PRESET_REGRESSIONS)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        RecordingSet set;
        declare(set);
        set.loadPreset(entry.path());
        const std::string once = formatPreset(set, "Test", "1.0");
        // Writing, reading and writing again must give the same text, so each loaded input settles
        // into a form that round-trips.
        EXPECT_EQ(formatPreset(read(once), "Test", "1.0"), once);
    }
}

} // namespace
