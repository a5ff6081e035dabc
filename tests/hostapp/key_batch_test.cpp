// velkey key over several pictures: the same parameters for every picture, the user defaults
// read but not written, backdrops checked before anything is written, messages naming the
// files the user gave, and the run's own results never keyed again.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "hostapp/oiio_image_files.h"
#include "key_command_fixture.h"
#include "support/files.h"

namespace {

// Every line of a message starts with the program's name.
void expectPrefixedLines(const std::string& err) {
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("velkey: ", 0), 0u) << line;
}

TEST_F(KeyCommand, EveryPictureOfARunGetsThePresetInFull) {
    // With the automatic mask off the preset's key (here the engine's initial one) keys every
    // picture; a picture that fell back to the automatic mask would come out different.
    const fs::path p = preset("fixed.preset", {"enable automask: false", "spill mode: 1"});
    const fs::path a = sample("portrait-green.png");
    const fs::path b = path("in/second.png");
    fs::copy_file(a, b);
    const support::ProgramResult r = key({a, b, "--preset", p, "--out", path("out"), "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(
        samePixels(path("out/portrait-green (Velkey).png"), path("out/second (Velkey).png")));

    // The automatic mask, when on, keys each picture by itself: the backing goes either way.
    const support::ProgramResult automatic = key({a, b, "--out", path("auto"), "-q"});
    ASSERT_EQ(automatic.exitCode, 0) << automatic.err;
    EXPECT_TRUE(
        samePixels(path("auto/portrait-green (Velkey).png"), path("auto/second (Velkey).png")));
    EXPECT_FALSE(samePixels(path("auto/second (Velkey).png"), path("out/second (Velkey).png")));
}

TEST_F(KeyCommand, BackdropsAreDrawnWithACleanStandardErrorAndMustBeReadable) {
    const fs::path picture = sample("portrait-green.png");
    const fs::path backdrop = sample("portrait-blue.tif");
    const fs::path drawn = preset("drawn.preset", {"Backdrop files: \"" + backdrop.string() + "\"",
                                                   "Overlay files: \"" + backdrop.string() + "\""});
    const support::ProgramResult r = key({picture, "--preset", drawn, "--out", path("out"), "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The overlay covers everything: the result is the backdrop picture (8-bit in the loader).
    const Rgb got = pixelAt(path("out/portrait-green (Velkey).png"), 2, 2);
    const Rgb want = pixelAt(backdrop, 2, 2);
    EXPECT_NEAR(got.b, want.b, 2);
    EXPECT_NEAR(got.g, want.g, 2);

    for (const std::string list : {"Backdrop files", "Overlay files"}) {
        SCOPED_TRACE(list);
        const fs::path missing = path("in/no-such-backdrop.png");
        const fs::path p = preset("missing.preset", {list + ": \"" + missing.string() + "\""});
        const support::ProgramResult bad = key({picture, "--preset", p, "--out", path("bad")});
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_NE(bad.err.find(missing.string()), std::string::npos) << bad.err;
        EXPECT_FALSE(fs::exists(path("bad"))) << "nothing may be written";
    }
}

TEST_F(KeyCommand, AReadErrorNamesTheFileGivenOnEveryLine) {
    const fs::path truncated = path("in/truncated.jpg");
    const std::string jpeg = support::readFile(sample("portrait-green.jpg"));
    support::writeFile(truncated, jpeg.substr(0, jpeg.size() / 3));
    const support::ProgramResult r = key({truncated, "--out", path("out"), "-q"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("velkey: " + truncated.string() + ": "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("(Velkey)"), std::string::npos) << r.err;
    expectPrefixedLines(r.err);
}

TEST_F(KeyCommand, UserDefaultsAreReadButOnlyWrittenWhenAsked) {
    const fs::path in = sample("portrait-green.png");
    const fs::path stored = path("config/velkey/chromakey.json");
    const fs::path red = preset("red.preset", {"BG color: 1 0 0"});

    // A one-off preset leaves no trace.
    ASSERT_EQ(key({in, "--preset", red, "--out", path("one"), "-q"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(stored));
    // --remember stores it, and the next plain run reads it back.
    ASSERT_EQ(key({in, "--preset", red, "--remember", "--out", path("two"), "-q"}).exitCode, 0);
    ASSERT_TRUE(fs::exists(stored));
    const std::string remembered = support::readFile(stored);
    ASSERT_EQ(key({in, "--out", path("three"), "-q"}).exitCode, 0);
    EXPECT_EQ(support::readFile(stored), remembered);
    EXPECT_GT(pixelAt(path("three/portrait-green (Velkey).png"), 2, 2).r, 240);
    // --no-defaults starts from the parameter defaults: the grey background.
    ASSERT_EQ(key({in, "--no-defaults", "--out", path("four"), "-q"}).exitCode, 0);
    EXPECT_NEAR(pixelAt(path("four/portrait-green (Velkey).png"), 2, 2).r, 127, 2);
}

// Started from the parameter defaults the command keys with the guided automatic mask and the
// estimated edge colour; a preset written before those parameters existed keeps the classic
// mask and the keyed colour.
TEST_F(KeyCommand, FreshRunsKeyGuidedAndOldPresetsKeepTheClassicMask) {
    const fs::path in = sample("portrait-green.png");
    const fs::path old = preset("old.preset", {"BG color: 0 0 1"});
    ASSERT_EQ(key({in, "--save-preset", path("fresh.preset"), "--out", path("a"), "-q"}).exitCode,
              0);
    const std::string fresh = support::readFile(path("fresh.preset"));
    EXPECT_NE(fresh.find("automask method: 1\n"), std::string::npos) << fresh;
    EXPECT_NE(fresh.find("edge colour: 1\n"), std::string::npos) << fresh;
    ASSERT_EQ(
        key({in, "--preset", old, "--save-preset", path("kept.preset"), "--out", path("b"), "-q"})
            .exitCode,
        0);
    const std::string kept = support::readFile(path("kept.preset"));
    EXPECT_NE(kept.find("automask method: 0\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("edge colour: 0\n"), std::string::npos) << kept;
}

TEST_F(KeyCommand, ItsOwnResultsAreSkippedWithANote) {
    const fs::path in = sample("portrait-green.png");
    ASSERT_EQ(key({in, "-q"}).exitCode, 0);
    const fs::path first = path("in/portrait-green (Velkey).png");
    ASSERT_TRUE(fs::exists(first));

    // As "velkey key in/*" run a second time.
    const support::ProgramResult again = key({first, in, "-q"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("skipping " + first.string()), std::string::npos) << again.err;
    EXPECT_EQ(support::fileNames(path("in")),
              (std::set<std::string>{"portrait-green.png", "portrait-green (Velkey).png",
                                     "portrait-green (Velkey 2).png"}));

    const support::ProgramResult only = key({path("in/portrait-green (Velkey 2).png"), "-q"});
    EXPECT_EQ(only.exitCode, 2);
    EXPECT_NE(only.err.find("no pictures to key"), std::string::npos) << only.err;
}

} // namespace
