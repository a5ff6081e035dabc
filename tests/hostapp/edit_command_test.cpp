// `velkey edit` end to end: the real program on copies of a sample photograph, its window
// driven through the X server with xdotool (keys and clicks as a user makes them). The tests
// that need the display skip without one; scripts/test starts one.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>

#include "hostapp/key_command_fixture.h"
#include "support/x_windows.h"

namespace {

using support::haveDisplay;
using support::waitForWindow;
using support::xdotool;

class EditCommand : public KeyCommand {
  protected:
    static void SetUpTestSuite() {}
    void SetUp() override {
        KeyCommand::SetUp();
        original = sample("portrait-green.png");
        before = support::readFile(original);
    }

    // Starts `velkey edit` on file (the sample by default) and waits for its window; returns
    // the window's id.
    std::string open(std::unique_ptr<support::Program>& program, fs::path file = {}) {
        if (file.empty()) file = original;
        program = std::make_unique<support::Program>(
            VELKEY_PROGRAM, std::vector<std::string>{"edit", file.string()}, environment());
        const std::string id = waitForWindow("^Velkey$");
        xdotool({"sleep", "1"}); // the first preview
        return id;
    }
    // The window's width and height.
    static std::pair<int, int> size(const std::string& window) {
        std::istringstream geometry(xdotool({"getwindowgeometry", "--shell", window}));
        int width = 0, height = 0;
        for (std::string line; std::getline(geometry, line);) {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
        }
        return {width, height};
    }
    // Clicks the window at dx, dy from its bottom right corner.
    void clickFromCorner(const std::string& window, int dx, int dy) {
        const auto [width, height] = size(window);
        xdotool({"mousemove", "--window", window, std::to_string(width - dx),
                 std::to_string(height - dy), "click", "1"});
    }
    // Closes the window with Escape and waits for the program.
    static void cancel(const std::string& window, std::unique_ptr<support::Program>& program) {
        xdotool({"windowfocus", "--sync", window});
        xdotool({"key", "Escape"});
        program->wait();
    }

    fs::path original;
    std::string before;
};

TEST_F(EditCommand, WithoutADisplayItStopsAtOnceNamingVelkeyKey) {
    const support::ProgramResult r = support::runProgram(
        VELKEY_PROGRAM, {"edit", original.string()},
        {{"XDG_CONFIG_HOME", path("config").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("velkey key"), std::string::npos) << r.err;
    EXPECT_EQ(support::fileNames(path("in")), (std::set<std::string>{"portrait-green.png"}));
}

TEST_F(EditCommand, EscapeWritesNothingAndLeavesTheOriginal) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    std::unique_ptr<support::Program> program;
    const std::string window = open(program);
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "Escape"});
    const support::ProgramResult r = program->wait();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cancelled"), std::string::npos) << r.err;
    EXPECT_EQ(support::fileNames(path("in")), (std::set<std::string>{"portrait-green.png"}));
    EXPECT_EQ(support::readFile(original), before);
}

TEST_F(EditCommand, TheWindowOpensAtTheSizeItWasLeftAt) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    std::unique_ptr<support::Program> program;
    std::string window = open(program);
    const auto [width, height] = size(window);
    const std::pair<int, int> resized{width + 40, height - 30};
    xdotool({"windowsize", "--sync", window, std::to_string(resized.first),
             std::to_string(resized.second)});
    cancel(window, program);

    window = open(program);
    EXPECT_EQ(size(window), resized);
    cancel(window, program);
}

TEST_F(EditCommand, OkWritesWhatVelkeyKeyWritesWithTheParametersTheWindowStored) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    std::unique_ptr<support::Program> program;
    const std::string window = open(program);
    clickFromCorner(window, 50, 25); // OK, the last button of the bottom row
    const support::ProgramResult r = program->wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const fs::path result = path("in") / "portrait-green (Velkey).png";
    EXPECT_EQ(r.out, result.string() + "\n");
    EXPECT_EQ(support::readFile(original), before);

    // OK stored the window's parameters as the user defaults; the batch keys with them.
    const support::ProgramResult batch = key({original.string(), "--out", path("batch").string()});
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    EXPECT_TRUE(samePixels(result, path("batch") / "portrait-green (Velkey).png"));
}

// A signal from the terminal ends the session as Cancel does, whether the window waits for the
// user or OK is writing the results: nothing written, no working file left beside the
// original, the original as it was.
TEST_F(EditCommand, SignalsCancelTheSessionAndLeaveNothingBehind) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    // A picture large enough that writing it is still going when the signal arrives.
    const fs::path big = path("in/big.png");
    const support::ProgramResult made =
        support::runProgram("/usr/bin/convert", {original, "-resize", "600%", big});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string bigBefore = support::readFile(big);

    struct Case {
        int signal;
        bool exporting; // sent once OK's progress dialog is up
    };
    for (const Case c : {Case{SIGINT, false}, Case{SIGTERM, false}, Case{SIGINT, true}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.exporting ? " while writing" : ""));
        std::unique_ptr<support::Program> program;
        const std::string window = open(program, c.exporting ? big : original);
        // The session works on hidden links beside the originals.
        EXPECT_GT(support::fileNames(path("in")).size(), 2u);
        if (c.exporting) {
            clickFromCorner(window, 50, 25); // OK
            waitForWindow("^Exporting$");
        }
        program->signal(c.signal);
        const support::ProgramResult r = program->wait();
        EXPECT_EQ(r.exitCode, 130) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("cancelled"), std::string::npos) << r.err;
        EXPECT_EQ(support::fileNames(path("in")),
                  (std::set<std::string>{"big.png", "portrait-green.png"}));
        EXPECT_EQ(support::readFile(original), before);
        EXPECT_EQ(support::readFile(big), bigBefore);
    }
}

} // namespace
