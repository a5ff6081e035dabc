// Settings on the command line of velkey key: each named option and --set land on their
// parameters (read back from the preset the run saves), and a bad value stops the run before
// anything is written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_command_fixture.h"
#include "support/files.h"

namespace {

TEST_F(KeyCommand, SettingOptionsSetTheirParameters) {
    const fs::path in = sample("portrait-green.png");
    // The space and the double quotes exercise quoting of file names inside the saved preset.
    const fs::path backdrop = path("in/a backdrop \"quoted\".jpg");
    fs::copy_file(fs::path(VELKEY_SAMPLES_DIR) / "portrait-green.jpg", backdrop);
    struct Case {
        std::vector<std::string> args;
        // In the saved preset, which holds what the keying state holds: the colour in 16 bits,
        // the soften radius in whole pixels.
        std::vector<std::string> lines;
    };
    // Each expected line is found as a prefix after a newline, so a number may be given to fewer
    // digits than the preset writes. The backdrop and overlay lines stop at the folder, after the
    // quote and escaped quote that open the stored name.
    const std::vector<Case> cases{
        {{"--background", "#ff8000"}, {"BG color: 1 0.50194", "background mode: 0"}},
        {{"--background", "10,20,30"}, {"BG color: 0.0392156862745098 0.07841611352712291"}},
        {{"--background", backdrop.string()},
         {"background mode: 1", "Scale To Fit: true",
          "Backdrop files: \"\\\"" + path("in").string()}},
        {{"--overlay", backdrop.string()}, {"Overlay files: \"\\\"" + path("in").string()}},
        {{"--soften", "8", "--shrink", "2.5"},
         {"Soften Matte: 8", "Shrink Matte: 2.5", "enable soften matte: true"}},
        {{"--light-wrap", "30"}, {"enable LightWrap: true", "lightwrap radius: 30"}},
        {{"--spill", "solid"}, {"spill mode: 1"}},
        {{"--spill", "spill defocus background"}, {"spill mode: 2"}},
        {{"--adjust-lighting"}, {"adjust lighting: true", "adjust lighting grid: 12"}},
        {{"--adjust-lighting=20"}, {"adjust lighting: true", "adjust lighting grid: 20"}},
        {{"--automask-radius", "55"}, {"automask radius: 55", "automask method: 0"}},
        {{"--set", "lightwrap blend mode=Screen", "--set", " grain type = 2"},
         {"lightwrap blend mode: 4", "grain type: 2"}},
        {{"--soften", "8", "--set", "Soften Matte=10"}, {"Soften Matte: 10"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The trace names the first and last argument of each case so a failure can be told apart.
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const std::string out = "out" + std::to_string(++n);
        const fs::path saved = path(out + ".preset");
        // Each case gets its own output folder and preset, so one case's files cannot satisfy
        // another.
        std::vector<std::string> args{in, "--save-preset", saved, "--out", path(out), "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const support::ProgramResult r = key(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // A valid setting with -q must print nothing at all on standard error.
        EXPECT_EQ(r.err, "");
        const std::string text = support::readFile(saved);
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find("\n" + line), std::string::npos) << line << " in\n" << text;
    }
}

TEST_F(KeyCommand, ABadSettingStopsTheRunBeforeAnythingIsWritten) {
    const fs::path in = sample("portrait-green.png");
    // Soften Matte 300 exceeds the range 0 to 100 that the --set case with 101 shows.
    const fs::path badPreset = preset("bad.preset", {"Shrink Matte: 3", "Soften Matte: 300"});
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--set", "no such thing=1"}, "no such thing"},
        {{"--set", "Soften Matte"}, "not NAME=VALUE"},
        {{"--set", "Soften Matte=101"}, "Soften Matte: 101 is outside its range 0 to 100"},
        {{"--set", "enable LightWrap=yes"}, "neither true nor false"},
        {{"--spill", "purple"}, "--spill purple: spill mode: \"purple\" is not one of"},
        {{"--adjust-lighting=1"}, "1 is outside its range 2 to 100"},
        {{"--background", "300,0,0"}, "0 to 255"},
        {{"--background", "#12345"}, "#12345: cannot be read as a picture"},
        {{"--preset", badPreset}, badPreset.string() + ", line 4: Soften Matte: 300 is outside"},
    };
    for (const auto& [extra, message] : cases) {
        SCOPED_TRACE(message);
        // --remember would save the settings under config; checking that chromakey.json is absent
        // shows validation comes before saving.
        std::vector<std::string> args{in, "--remember", "--out", path("out")};
        args.insert(args.end(), extra.begin(), extra.end());
        const support::ProgramResult r = key(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(path("out")));
        EXPECT_FALSE(fs::exists(path("config/velkey/chromakey.json")));
    }
}

} // namespace
