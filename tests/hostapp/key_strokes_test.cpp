// Keys made without a window: the sampling strokes of the command line on the first picture, in
// the order given, the key they make used for every picture, and --save-preset keeping the key
// of the first picture.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_command_fixture.h"
#include "support/files.h"

namespace {

// A box on the subject's face and the backing's top-left corner of portrait-green.png.
constexpr const char* kFace = "310,290,20,20";

TEST_F(KeyCommand, StrokesMakeTheKeyInTheOrderGiven) {
    const fs::path in = sample("portrait-green.png");
    const fs::path second = path("in/second.png");
    fs::copy_file(in, second);
    struct Case {
        std::vector<std::string> strokes;
        int faceAlpha;
    };
    // faceAlpha is the expected alpha on the face: the later stroke wins, so remove then keep
    // gives 255 and keep then remove gives 0.
    const std::vector<Case> cases{
        {{"--remove", kFace}, 0},
        {{"--remove", kFace, "--keep", kFace}, 255},
        {{"--keep", kFace, "--remove", kFace}, 0},
        {{"--stroke", std::string("cleanbg:") + kFace}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strokes.front() + " " + c.strokes.back());
        const fs::path out = path("out" + std::to_string(++n));
        // --no-defaults and --pick-backing 2,2 sample the backing at the top-left corner; the
        // strokes apply to the first picture only.
        std::vector<std::string> args{
            in,  second, "--transparent", "--no-defaults", "--pick-backing", "2,2", "--out",
            out, "-q"};
        args.insert(args.end(), c.strokes.begin(), c.strokes.end());
        const support::ProgramResult r = key(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const fs::path first = out / "portrait-green (Velkey).png";
        EXPECT_EQ(pixelAt(first, 2, 2).a, 0) << "the backing";
        // 320,300 lies inside the kFace box, which spans x 310 to 329 and y 290 to 309.
        EXPECT_EQ(pixelAt(first, 320, 300).a, c.faceAlpha) << "the face";
        // second is a copy of the first picture, so one shared key must give identical pixels.
        EXPECT_TRUE(samePixels(first, out / "second (Velkey).png")) << "one key for the run";
    }
    // out1 and out4 are the first and fourth cases, --remove and --stroke cleanbg with the same
    // box.
    EXPECT_TRUE(samePixels(path("out1/portrait-green (Velkey).png"),
                           path("out4/portrait-green (Velkey).png")))
        << "--stroke cleanBG is --remove";
}

TEST_F(KeyCommand, AStrokeThatDoesNotFitStopsTheRun) {
    const fs::path in = sample("portrait-green.png");
    // The cases cover two numbers where four are needed, a zero width, a negative coordinate, an
    // unknown tool, and x 640 one past the last column of a 640-pixel-wide picture.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--remove", "1,2"}, "--remove 1,2: expected X,Y,W,H"},
        {{"--keep", "1,2,0,5"}, "expected X,Y,W,H"},
        {{"--pick-backing", "-1,2"}, "expected X,Y or X,Y,W,H"},
        {{"--stroke", "eraser:1,1"}, "TOOL is one of select"},
        {{"--pick-backing", "640,0"}, "outside the first picture (640 x 427 pixels)"},
    };
    for (const auto& [extra, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::string> args{in, "--out", path("out")};
        args.insert(args.end(), extra.begin(), extra.end());
        const support::ProgramResult r = key(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(path("out")));
    }
}

TEST_F(KeyCommand, ASavedPresetKeepsTheFirstPicturesKey) {
    const fs::path in = sample("portrait-green.png");
    const fs::path saved = path("stroked.preset");
    ASSERT_EQ(key({in, "--pick-backing", "2,2", "--remove", kFace, "--save-preset", saved, "--out",
                   path("one"), "-q"})
                  .exitCode,
              0);
    const std::string text = support::readFile(saved);
    // Strokes switch automask off in the saved preset, and key data must not be empty.
    EXPECT_NE(text.find("\nenable automask: false\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nkey data: \"\"\n"), std::string::npos) << text;

    // Removing config leaves only the preset to carry the key into the second run.
    fs::remove_all(path("config"));
    ASSERT_EQ(key({in, "--preset", saved, "--out", path("two"), "-q"}).exitCode, 0);
    // Identical pixels show the preset reproduces the stroked key without any strokes given.
    EXPECT_TRUE(samePixels(path("one/portrait-green (Velkey).png"),
                           path("two/portrait-green (Velkey).png")));
}

} // namespace
