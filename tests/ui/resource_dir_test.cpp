// The program's resources are found from where it runs: installed under a prefix, or in the
// build tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "ui/resource_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(ResourceDir, FoundBesideAnInstalledProgramOrAtTheTopOfTheBuildTree) {
    struct Case {
        std::string program;
        std::string icons; // the folder made to hold icons/; empty: none
        std::string expected;
    };
    // VELKEY_BINDIR and VELKEY_RESOURCES_DIR: where the install rules put the two.
    const std::string bin = std::string("usr/") + VELKEY_BINDIR;
    const std::string installed = std::string("usr/") + VELKEY_RESOURCES_DIR;
    const Case cases[] = {
        {"velkey", "", ""},
        {"hostapp/velkey", "resources", "resources"},
        {"tests/ui/ui_test", "resources", "resources"},
        {bin + "/velkey", installed, installed},
    };
    for (const Case& c : cases) {
        support::TempDir root;
        const fs::path program = root / c.program;
        SCOPED_TRACE(program.string());
        fs::create_directories(program.parent_path());
        if (!c.icons.empty()) fs::create_directories(root / c.icons / "icons");
        const fs::path expected = c.expected.empty() ? fs::path() : root / c.expected;
        EXPECT_EQ(resourceDirOf(program), expected);
    }
}

TEST(ResourceDir, TheEnvironmentNamesAnotherFolder) {
    support::TempDir root;
    fs::create_directories(root / "icons");
    setenv("VELKEY_RESOURCES", root.path().c_str(), 1);
    EXPECT_EQ(resourceDir(), root.path());
    setenv("VELKEY_RESOURCES", (root / "none").c_str(), 1);
    EXPECT_EQ(resourceDir(), fs::path());
    unsetenv("VELKEY_RESOURCES");
}

} // namespace
