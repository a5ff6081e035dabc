// `velkey layer` end to end: one picture in, one picture out at the path given, as the GIMP
// plug-in uses it. The window tests drive the real program through the X server with xdotool
// and skip without a display; scripts/test starts one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "hostapp/key_command_fixture.h"
#include "support/x_windows.h"

namespace {

using support::haveDisplay;
using support::waitForWindow;
using support::xdotool;

class LayerCommand : public KeyCommand {
  protected:
    static void SetUpTestSuite() {} // the window tests need the display
    support::ProgramResult layer(std::vector<std::string> args,
                                 std::map<std::string, std::string> env = {}) {
        args.insert(args.begin(), "layer");
        env.merge(environment());
        return support::runProgram(VELKEY_PROGRAM, args, env);
    }
    // A preset with the guided automatic mask, as a user saves one.
    fs::path guidedPreset() { return preset("guided.txt", {"automask method: 1"}); }

    // Starts the window on in; returns its id once it shows its first preview.
    std::string open(std::unique_ptr<support::Program>& program, const fs::path& in,
                     const fs::path& out, std::vector<std::string> more = {}) {
        std::vector<std::string> args{"layer", "--interactive", in.string(), out.string()};
        args.insert(args.end(), more.begin(), more.end());
        program = std::make_unique<support::Program>(VELKEY_PROGRAM, args, environment());
        const std::string id = waitForWindow("^Velkey$");
        xdotool({"sleep", "1"}); // the first preview
        return id;
    }
};

// 8-bit PNG and 16-bit TIFF in, TIFF out: the pixels `velkey key --preset` writes, and not a
// file beside the input.
TEST_F(LayerCommand, KeysAsVelkeyKeyDoesWritingOnlyOut) {
    for (const std::string name : {"portrait-green.png", "portrait-blue.tif"}) {
        SCOPED_TRACE(name);
        const fs::path in = sample(name);
        const std::set<std::string> before = support::fileNames(path("in"));
        for (const bool transparent : {false, true}) {
            std::vector<std::string> args{"--preset", guidedPreset().string(), in.string()};
            const fs::path result = path(transparent ? "alpha.tif" : "composite.tif");
            args.push_back(result.string());
            if (transparent) args.push_back("--transparent");
            const support::ProgramResult r = layer(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(support::fileNames(path("in")), before);

            const fs::path batch = path(transparent ? "batch-alpha" : "batch");
            std::vector<std::string> keyArgs{"--preset", guidedPreset().string(), in.string(),
                                             "--out", batch.string()};
            if (transparent) keyArgs.push_back("--transparent");
            ASSERT_EQ(key(keyArgs).exitCode, 0);
            const fs::path keyed =
                batch / (in.stem().string() + " (Velkey)" + in.extension().string());
            EXPECT_TRUE(samePixels(result, keyed));
            EXPECT_EQ(pixelAt(result, 0, 0).a, transparent ? 0 : 255);
            fs::remove(result);
            fs::remove_all(batch);
        }
    }
}

TEST_F(LayerCommand, TheSavedParametersKeyTheSamePixels) {
    const fs::path in = sample("portrait-green.png");
    const support::ProgramResult r =
        layer({in.string(), path("out.png").string(), "--params-out", path("used.txt").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(key({"--no-defaults", "--preset", path("used.txt").string(), in.string(), "--out",
                   path("batch").string()})
                  .exitCode,
              0);
    EXPECT_TRUE(samePixels(path("out.png"), path("batch") / "portrait-green (Velkey).png"));
}

// Nothing is written, and an existing file at OUT keeps its bytes.
TEST_F(LayerCommand, RefusalsWriteNothing) {
    const fs::path in = sample("portrait-green.png");
    support::writeFile(path("taken.tif"), "mine");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases{
        {{in.string(), path("taken.tif").string()}, 2, "taken.tif: already exists"},
        {{path("none.png").string(), path("out.tif").string()}, 1, "none.png"},
        {{in.string(), path("out.jpg").string(), "--transparent"}, 2, "alpha channel"},
        {{in.string(), path("out.tif").string(), "--preset", path("none.txt").string()},
         2,
         "none.txt"},
        {{in.string(), path("out.tif").string(), "--interactive"}, 2, "no display"},
        {{in.string(), path("out.tif").string(), "--layer-choices"}, 2, "--interactive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        const support::ProgramResult r = layer(c.args, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(support::readFile(path("taken.tif")), "mine");
    EXPECT_EQ(support::fileNames(dir_), (std::set<std::string>{"in", "taken.tif"}));
    EXPECT_EQ(support::fileNames(path("in")), (std::set<std::string>{"portrait-green.png"}));
}

TEST_F(LayerCommand, CancelInTheWindowWritesNothing) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    const fs::path in = sample("portrait-green.png");
    std::unique_ptr<support::Program> program;
    const std::string window = open(program, in, path("out.tif"));
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "Escape"});
    const support::ProgramResult r = program->wait();
    EXPECT_EQ(r.exitCode, 130) << r.err;
    std::set<std::string> names = support::fileNames(dir_);
    names.erase("config"); // the window's size and place
    EXPECT_EQ(names, (std::set<std::string>{"in"}));
    EXPECT_EQ(support::fileNames(path("in")), (std::set<std::string>{"portrait-green.png"}));
}

// OK writes OUT and the parameters; the layer choices, offered, are reported as they stood.
TEST_F(LayerCommand, OkWritesOutAndTheParametersTheWindowKeyedWith) {
    if (!haveDisplay()) GTEST_SKIP() << "no X display";
    const fs::path in = sample("portrait-green.png");
    std::unique_ptr<support::Program> program;
    const std::string window =
        open(program, in, path("out.tif"),
             {"--params-out", path("used.txt").string(), "--layer-choices", "--new-layer"});
    std::istringstream geometry(xdotool({"getwindowgeometry", "--shell", window}));
    int width = 0, height = 0;
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
    }
    // OK, the last button of the bottom row.
    xdotool({"mousemove", "--window", window, std::to_string(width - 50),
             std::to_string(height - 25), "click", "1"});
    const support::ProgramResult r = program->wait();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "transparent 0\nnew-layer 1\n");
    EXPECT_EQ(support::fileNames(path("in")), (std::set<std::string>{"portrait-green.png"}));
    ASSERT_EQ(
        key({"--preset", path("used.txt").string(), in.string(), "--out", path("batch").string()})
            .exitCode,
        0);
    EXPECT_TRUE(samePixels(path("out.tif"), path("batch") / "portrait-green (Velkey).png"));
}

} // namespace
