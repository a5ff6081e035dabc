/*
 * Tests DefaultsFile, a file of named JSON values with a callback for warning lines. The fixture
 * opens each file with a callback that appends to warnings, so tests can count them. Values are
 * traced through set, save and a fresh open. Other tests cover where XDG_CONFIG_HOME and HOME
 * place the file and how a malformed file is moved aside while an unreadable one stays. They also
 * check what failed saves, symbolic links and folders leave on disk.
 */
#include "hostapp/defaults_file.h"

#include "framework/system/exceptions.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class DefaultsFileTest : public ::testing::Test {
  protected:
    DefaultsFile open(const fs::path& file) {
        // The callback captures this, so the fixture must outlive every DefaultsFile opened here.
        return DefaultsFile(file, [this](std::string_view line) { warnings.emplace_back(line); });
    }

    void expectUnreadableLeftAlone(const fs::path& file);

    // temp is declared before dir, so it is built first and dir reads an existing path.
    support::TempDir temp;
    fs::path dir = temp.path();
    std::vector<std::string> warnings;
};

// Sets or unsets one environment variable for the life of the object.
class EnvVar {
  public:
    // The old value is kept so the destructor can restore it; a null value unsets the variable.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvVar() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    // Only the pointer is kept, so the name must outlive the object.
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(DefaultsFileTest, ValuesOfEveryKindSurviveSaveAndLoad) {
    // Covers null, an object, an empty array and text with non-ASCII, quotes and a newline.
    const std::vector<std::pair<std::string, json>> values = {
        {"int", 42},
        {"negative", -7},
        {"float", 0.125},
        {"true", true},
        {"false", false},
        {"text", "Grün \"quoted\"\nline"},
        {"empty text", ""},
        {"colour", json::array({0.5, 1, 65535})},
        {"empty array", json::array()},
        {"object", {{"a", 1}}},
        {"null", nullptr},
    };
    // Neither folder exists yet, so save has to create both.
    const fs::path file = dir / "new" / "folder" / "Velkey.json";
    {
        DefaultsFile d = open(file);
        for (const auto& [key, value] : values)
            d.set(value, key);
        d.save();
    }
    // Folders made by save get owner read, write and search only.
    EXPECT_EQ(fs::status(dir / "new").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir / "new" / "folder").permissions(), fs::perms::owner_all);
    EXPECT_EQ(support::fileNames(file.parent_path()),
              std::set<std::string>{"Velkey.json"});                   // no temp file
    // Keys are written sorted with two-space indents: "colour" sorts first, and the brace,
    // newline, two spaces and "\"colour" make 11 characters.
    EXPECT_EQ(support::readFile(file).substr(0, 11), "{\n  \"colour"); // 2 spaces

    // A fresh object reads back from disk, not from memory.
    DefaultsFile d = open(file);
    for (const auto& [key, value] : values)
        EXPECT_EQ(d.get(key), value) << key;
    EXPECT_EQ(d.get("missing"), std::nullopt);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(DefaultsFileTest, SavesOnlyAfterSet) {
    const fs::path file = dir / "Velkey.json";
    DefaultsFile d = open(file);
    EXPECT_EQ(d.get("a"), std::nullopt);
    d.save();
    EXPECT_FALSE(fs::exists(file));
    d.set(1, "a");
    d.save();
    fs::remove(file);
    // After the file is removed, a save with no set since the last one does not write it again.
    d.save(); // nothing set since the last save
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(DefaultsFileTest, TextThatIsNotUtf8IsSavedWithReplacementCharacters) {
    const fs::path file = dir / "Velkey.json";
    DefaultsFile d = open(file);
    // The trailing byte is not UTF-8 and reads back as the replacement character.
    d.set("a\xff", "t");
    d.save();
    EXPECT_EQ(open(file).get("t"), json("a\uFFFD"));
}

TEST_F(DefaultsFileTest, LocationFollowsXdgConfigHome) {
    const std::string home = (dir / "home").string();
    const std::string config = (dir / "cfg").string();
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected; // empty: throws
    };
    // An absolute XDG_CONFIG_HOME wins. An unset, empty or relative one falls back to
    // HOME/.config. Without an absolute folder from either, location throws.
    const Case cases[] = {
        {config.c_str(), home.c_str(), config + "/velkey/Velkey.json"},
        {config.c_str(), nullptr, config + "/velkey/Velkey.json"},
        {nullptr, home.c_str(), home + "/.config/velkey/Velkey.json"},
        {"", home.c_str(), home + "/.config/velkey/Velkey.json"},
        {"relative/cfg", home.c_str(), home + "/.config/velkey/Velkey.json"},
        {nullptr, nullptr, ""},
        {"relative/cfg", "relative/home", ""},
    };
    for (const Case& c : cases) {
        // Both variables are set inside the loop, so each case restores them when its iteration
        // ends.
        const EnvVar xdg("XDG_CONFIG_HOME", c.xdg);
        const EnvVar h("HOME", c.home);
        SCOPED_TRACE(std::string("XDG_CONFIG_HOME=") + (c.xdg ? c.xdg : "(unset)") +
                     " HOME=" + (c.home ? c.home : "(unset)"));
        if (c.expected.empty())
            EXPECT_THROW(DefaultsFile::location("Velkey"), Nw::Exception);
        else
            EXPECT_EQ(DefaultsFile::location("Velkey"), fs::path(c.expected));
    }
    // Names holding a path step, and empty names, are refused.
    EXPECT_THROW(DefaultsFile::location("../x"), Nw::Exception);
    EXPECT_THROW(DefaultsFile::location(""), Nw::Exception);
}

TEST_F(DefaultsFileTest, MalformedFileIsMovedAsideWithOneWarning) {
    const std::pair<std::string, std::string> cases[] = {
        {"not json", "not valid JSON"},
        {"{\"a\": 1", "not valid JSON"},
        {"{\"a\": 1} trailing", "not valid JSON"},
        {"[1, 2, 3]", ": a JSON array, not an object"},
        {"42", ": a JSON number, not an object"},
        {"\"text\"", ": a JSON string, not an object"},
        {"{\"s\": \"\xff\"}", "not valid JSON"}, // not UTF-8
        {"{" + std::string(1 << 20, ' ') + "}", "larger than 1 MiB"},
        {R"({"a": 1e400})", "not valid JSON"}, // beyond a double
        {R"({"a": [[1]]})", "nested deeper"},
        {R"({"a": {"b": {}}})", "nested deeper"},
        // 150 000 levels in 900 KB: refused while parsing, never built or written again.
        {[] {
             // 150 000 openings of five characters, the 1 and 150 000 closings make 900 001 bytes,
             // under 1 MiB (1 048 576), so only the depth check can refuse it; the spaces case is
             // 1 048 578 bytes.
             std::string deep;
             for (int i = 0; i < 150000; ++i)
                 deep += "{\"a\":";
             return deep + "1" + std::string(150000, '}');
         }(),
         "nested deeper"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        const fs::path file = dir / "Velkey.json";
        // Clears the previous case's .bad, so each case moves its file to the plain .bad name.
        fs::remove(dir / "Velkey.json.bad");
        support::writeFile(file, text);
        warnings.clear();
        DefaultsFile d = open(file);
        EXPECT_EQ(d.get("a"), std::nullopt);
        // A file moved aside still leaves a working empty store.
        d.set(2, "b");
        EXPECT_EQ(d.get("b"), json(2));
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(file.string()), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(reason), std::string::npos) << warnings[0];
        // The moved file keeps the bad text byte for byte.
        EXPECT_EQ(support::readFile(dir / "Velkey.json.bad"), text);
        d.save();
        // The save writes a fresh file holding only what was set after the move.
        EXPECT_EQ(json::parse(support::readFile(file)), json({{"b", 2}}));
    }
}

// Keys no one asked for belong to no parameter: a save drops them.
TEST_F(DefaultsFileTest, SaveKeepsOnlyTheKeysAskedForOrSet) {
    const fs::path file = dir / "Velkey.json";
    support::writeFile(file, R"({"known": 1, "stray": [1, 2], "unset": true})");
    DefaultsFile d = open(file);
    EXPECT_EQ(d.get("known"), json(1));
    EXPECT_EQ(d.get("absent"), std::nullopt);
    d.set(3, "other");
    d.save();
    // "known" survives because it was read. "stray" and "unset" were never asked for, and "absent"
    // was asked but never set, so none of these is written.
    EXPECT_EQ(json::parse(support::readFile(file)), json({{"known", 1}, {"other", 3}}));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(DefaultsFileTest, MovingAsideNeverReplacesAnEarlierBadFile) {
    const fs::path file = dir / "Velkey.json";
    support::writeFile(dir / "Velkey.json.bad", "first");
    support::writeFile(dir / "Velkey.json.bad.1", "second");
    support::writeFile(file, "third");
    DefaultsFile d = open(file);
    EXPECT_EQ(d.get("a"), std::nullopt);
    EXPECT_EQ(support::readFile(dir / "Velkey.json.bad"), "first");
    EXPECT_EQ(support::readFile(dir / "Velkey.json.bad.1"), "second");
    // .bad and .bad.1 are taken, so the third file goes to .bad.2, the next free number.
    EXPECT_EQ(support::readFile(dir / "Velkey.json.bad.2"), "third");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(DefaultsFileTest, EmptyFileLoadsEmptyWithoutWarning) {
    const fs::path file = dir / "Velkey.json";
    support::writeFile(file, "");
    DefaultsFile d = open(file);
    // An empty file loads as an empty store and is neither warned about nor moved aside.
    EXPECT_EQ(d.get("a"), std::nullopt);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(support::fileNames(dir), std::set<std::string>{"Velkey.json"});
}

// The stored defaults are unknown: they are warned about once, not used, and not replaced.
void DefaultsFileTest::expectUnreadableLeftAlone(const fs::path& file) {
    DefaultsFile d = open(file);
    EXPECT_EQ(d.get("a"), std::nullopt);
    // Setting still works in memory though the file could not be read.
    d.set(2, "a");
    EXPECT_EQ(d.get("a"), json(2));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(file.string() + ": cannot be read"), std::string::npos)
        << warnings[0];
    // save throws instead of replacing the file, and nothing new appears beside it.
    EXPECT_THROW(d.save(), Nw::Exception);
    EXPECT_EQ(support::fileNames(file.parent_path()), std::set<std::string>{file.filename()});
}

TEST_F(DefaultsFileTest, FolderInThePlaceOfTheFileIsLeftAlone) {
    fs::create_directory(dir / "Velkey.json");
    expectUnreadableLeftAlone(dir / "Velkey.json");
    EXPECT_TRUE(fs::is_directory(dir / "Velkey.json"));
}

TEST_F(DefaultsFileTest, FileWithoutReadPermissionIsLeftAlone) {
    const fs::path file = dir / "Velkey.json";
    support::writeFile(file, "{\"a\": 1}");
    fs::permissions(file, fs::perms::none);
    // A process running as root can still open a mode-000 file, so the check would mean nothing.
    if (std::ifstream(file).is_open()) GTEST_SKIP() << "running as root: mode 000 is readable";
    expectUnreadableLeftAlone(file);
    // Read permission is given back so the contents can be checked unchanged.
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_EQ(support::readFile(file), "{\"a\": 1}");
}

TEST_F(DefaultsFileTest, FailedSaveNamesTheFileAndLeavesNoTempFile) {
    support::writeFile(dir / "plain", "x");
    // The parent path is a regular file, so save cannot make the folder.
    DefaultsFile blocked = open(dir / "plain" / "Velkey.json"); // parent is a regular file
    blocked.set(1, "a");
    try {
        blocked.save();
        FAIL() << "saved under a regular file";
    } catch (const Nw::Exception& e) {
        // The error message names the blocking path.
        EXPECT_NE(e.message.find("plain"), std::string::npos) << e.message;
    }
    EXPECT_EQ(support::fileNames(dir), std::set<std::string>{"plain"});
}

TEST_F(DefaultsFileTest, SymbolicLinkKeepsPointingAtTheDefaults) {
    fs::create_directory(dir / "dotfiles");
    support::writeFile(dir / "dotfiles" / "Velkey.json", "{\"a\": 1}");
    // A relative link, resolved from dir, to the real file in dotfiles.
    fs::create_symlink("dotfiles/Velkey.json", dir / "Velkey.json");
    DefaultsFile d = open(dir / "Velkey.json");
    EXPECT_EQ(d.get("a"), json(1));
    d.set(2, "b");
    d.save();
    // Saving writes through the link: the link stays a link and its target gets both the old and
    // the new key.
    EXPECT_TRUE(fs::is_symlink(dir / "Velkey.json"));
    EXPECT_EQ(json::parse(support::readFile(dir / "dotfiles" / "Velkey.json")),
              json({{"a", 1}, {"b", 2}}));
}

} // namespace
