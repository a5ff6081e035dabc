// The velkey key command end to end: the program on copies of the sample photographs, with
// its own configuration folder.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostapp/oiio_image_files.h"
#include "key_command_fixture.h"
#include "support/files.h"
#include "support/run_program.h"

namespace {

// One EXIF tag as exiftool prints its value, empty when the file has none.
std::string exifTag(const fs::path& file, const std::string& tag) {
    const support::ProgramResult r =
        support::runProgram("/usr/bin/exiftool", {"-s", "-s", "-s", "-EXIF:" + tag, file});
    return r.out;
}

TEST_F(KeyCommand, KeysEachSampleKeepingItsTypeDepthAndMetadata) {
    OiioImageFiles files;
    const std::vector<std::string> names{"portrait-green.jpg", "portrait-blue.tif",
                                         "portrait-green.png"};
    std::vector<std::string> args, originals;
    for (const std::string& name : names) {
        args.push_back(sample(name));
        originals.push_back(support::readFile(args.back()));
    }
    args.insert(args.end(), {"--out", path("out")});

    const support::ProgramResult r = key(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("3 pictures keyed"), std::string::npos) << r.err;

    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const fs::path in = dir_ / "in" / names[i];
        const fs::path out =
            path("out") / (in.stem().string() + " (Velkey)" + in.extension().string());
        EXPECT_NE(r.out.find(out.string() + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(support::readFile(in), originals[i]) << "the original changed";

        const Nw::Host::ImageFileInfo a = files.info(in), b = files.info(out);
        EXPECT_EQ(b.width, a.width);
        EXPECT_EQ(b.height, a.height);
        EXPECT_EQ(b.bitsPerChannel, a.bitsPerChannel);
        EXPECT_EQ(b.hasAlpha, a.hasAlpha);
        for (const char* tag : {"Make", "Model", "DateTimeOriginal"}) {
            EXPECT_FALSE(exifTag(in, tag).empty()) << tag;
            EXPECT_EQ(exifTag(out, tag), exifTag(in, tag)) << tag;
        }

        // The backing in the top-left corner is gone: the pixel now shows the background.
        const Nw::Host::ImageBuffer before = files.read(in), after = files.read(out);
        const auto green = [&](const Nw::Host::ImageBuffer& image) {
            if (image.bitsPerChannel() == 8) return *image.pixel<std::uint8_t>(2, 2) / 255.0;
            return *image.pixel<std::uint16_t>(2, 2) / 65535.0;
        };
        EXPECT_GT(std::abs(green(after) - green(before)), 0.1);
    }
}

TEST_F(KeyCommand, NamesTheCopyBesideTheOriginalAndNumbersItWhenTaken) {
    const fs::path in = sample("portrait-green.png");
    for (const char* expected : {"portrait-green (Velkey).png", "portrait-green (Velkey 2).png"}) {
        const support::ProgramResult r = key({in, "--quiet"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, (dir_ / "in" / expected).string() + "\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(KeyCommand, AnUnreadablePictureIsReportedAndTheOthersAreWritten) {
    const fs::path good = sample("portrait-green.png");
    const fs::path truncated = path("in/truncated.jpg");
    const std::string jpeg = support::readFile(sample("portrait-green.jpg"));
    support::writeFile(truncated, jpeg.substr(0, jpeg.size() / 3));
    const fs::path garbage = path("in/garbage.tif");
    std::ofstream(garbage, std::ios::binary) << "II*\0 this is not a picture";

    const support::ProgramResult r =
        key({truncated, garbage, good, "--out", path("out"), "--quiet"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Error reading image!"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 of 3 pictures keyed"), std::string::npos) << r.err;
    // Only the keyed picture is left: the untouched copies of the others were removed.
    EXPECT_EQ(support::fileNames(path("out")),
              std::set<std::string>{"portrait-green (Velkey).png"});
}

TEST_F(KeyCommand, AFolderThatCannotHoldTheCopyWritesNothing) {
    const fs::path in = sample("portrait-green.png");
    std::ofstream(path("a-file")) << "not a folder";
    const support::ProgramResult r = key({in, "--out", path("a-file/out"), "--quiet"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("a-file/out"), std::string::npos) << r.err;
    EXPECT_EQ(support::fileNames(path("in")), std::set<std::string>{"portrait-green.png"});
    EXPECT_EQ(support::readFile(path("a-file")), "not a folder");
}

TEST_F(KeyCommand, TransparentWritesTheMatteAsAlphaAndRefusesJpeg) {
    const support::ProgramResult refused =
        key({sample("portrait-green.jpg"), "--transparent", "--out", path("out")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--transparent"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(path("out"))) << "nothing may be written before the refusal";

    const support::ProgramResult r =
        key({sample("portrait-green.png"), "--transparent", "--out", path("out"), "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    OiioImageFiles files;
    const Nw::Host::ImageBuffer keyed = files.read(path("out/portrait-green (Velkey).png"));
    ASSERT_TRUE(keyed.hasAlpha());
    const auto alpha = [&](int x, int y) { return keyed.pixel<std::uint8_t>(x, y)[3]; };
    EXPECT_EQ(alpha(2, 2), 0) << "the backing";
    EXPECT_EQ(alpha(keyed.bounds().width() / 2, keyed.bounds().height() - 3), 255)
        << "the subject's shoulders";
}

TEST_F(KeyCommand, APresetSavedByOneRunKeysTheNextAlike) {
    const fs::path in = sample("portrait-blue.tif");
    const fs::path preset = path("used.preset");
    const support::ProgramResult first =
        key({in, "--save-preset", preset, "--out", path("one"), "--quiet"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_TRUE(fs::exists(preset));

    fs::remove_all(path("config")); // the second run must take everything from the preset
    const support::ProgramResult second =
        key({in, "--preset", preset, "--out", path("two"), "--quiet"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    OiioImageFiles files;
    const Nw::Host::ImageBuffer a = files.read(path("one/portrait-blue (Velkey).tif"));
    const Nw::Host::ImageBuffer b = files.read(path("two/portrait-blue (Velkey).tif"));
    ASSERT_EQ(a.bounds(), b.bounds());
    ASSERT_EQ(a.bitsPerChannel(), 16);
    // The preset keeps colours to six significant digits, which the background colour's
    // truncation to 16 bits may turn into one level less; the estimated edge colour, which
    // mixes the background colour in, may then move by two.
    const std::size_t samples = std::size_t(a.bounds().width() * a.bounds().height()) * 4;
    const auto* pa = static_cast<const std::uint16_t*>(a.data());
    const auto* pb = static_cast<const std::uint16_t*>(b.data());
    int worst = 0;
    for (std::size_t k = 0; k < samples; ++k)
        worst = std::max(worst, std::abs(int(pa[k]) - int(pb[k])));
    EXPECT_LE(worst, 2);

    const support::ProgramResult missing = key({in, "--preset", path("none.preset")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(support::fileNames(path("in")), std::set<std::string>{"portrait-blue.tif"});
}

TEST_F(KeyCommand, StoredDefaultsOfTheWrongKindLeaveTheParameterAtItsDefault) {
    fs::create_directories(path("config/velkey"));
    std::ofstream(path("config/velkey/chromakey.json"))
        << R"({"lightwrap radius": "wide", "enable LightWrap": 1, "BG color": [1, 0],
               "Soften Matte": 13, "spill mode": 99})";
    const fs::path preset = path("used.preset");
    const support::ProgramResult r =
        key({sample("portrait-green.png"), "--save-preset", preset, "--out", path("out")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string saved = support::readFile(preset);
    // "Soften Matte" is stored times its step 0.5, so 13 is the value 26.
    for (const char* line : {"\nlightwrap radius: 20\n", "\nenable LightWrap: false\n",
                             "\nSoften Matte: 26\n", "\nBG color: 0.499992"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
    EXPECT_EQ(saved.find("\nspill mode: 99"), std::string::npos) << "clamped to its range";
    // One warning names them all.
    const std::string warning = "warning: stored user defaults of the wrong kind are not used: "
                                "\"BG color\", \"enable LightWrap\", \"lightwrap radius\"";
    const std::size_t at = r.err.find("wrong kind");
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("wrong kind", at + 1), std::string::npos) << r.err;
}

// One line of the list is one file, whatever the name holds.
TEST_F(KeyCommand, ANameWithALineFeedIsListedOnOneLine) {
    const fs::path odd = path("in/two\nlines.png");
    fs::copy_file(sample("portrait-green.png"), odd);
    const support::ProgramResult r = key({odd, "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, path("in").string() + "/two\\nlines (Velkey).png\n");
    EXPECT_TRUE(fs::exists(path("in/two\nlines (Velkey).png")));
}

// Each of these signals cancels; a second one ends the program at once. Either way the run
// leaves nothing behind.
TEST_F(KeyCommand, SignalsCancelAndRemoveTheFilesOfTheRun) {
    // A picture large enough that the run is still going when the signals arrive.
    const fs::path big = path("in/big.tif");
    const support::ProgramResult made = support::runProgram(
        "/usr/bin/convert", {sample("portrait-blue.tif"), "-resize", "800%", big});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    fs::remove(path("in/portrait-blue.tif"));

    struct Case {
        int signal;
        int count;
    };
    for (const Case c :
         {Case{SIGINT, 1}, Case{SIGTERM, 1}, Case{SIGHUP, 1}, Case{SIGQUIT, 1}, Case{SIGINT, 2}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " x" + std::to_string(c.count));
        support::Program run(VELKEY_PROGRAM, {"key", big, "--out", path("out")}, environment());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!run.errContains("%") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        run.signal(c.signal);
        if (c.count == 2) { // as soon as the first was taken, before the run is cancelled
            while (!run.errContains("cancelling") && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            run.signal(c.signal);
        }
        const support::ProgramResult r = run.wait();
        EXPECT_EQ(r.exitCode, 130) << r.err;
        EXPECT_NE(r.err.find(c.count == 1 ? "cancelled" : "stopped"), std::string::npos) << r.err;
        EXPECT_EQ(support::fileNames(path("out")), std::set<std::string>{});
        EXPECT_EQ(support::fileNames(path("in")), std::set<std::string>{"big.tif"});
    }
}

// Killed at any moment, a run leaves under each result name a finished picture or nothing; what
// it left under hidden names the next run in the folder removes.
TEST_F(KeyCommand, AKilledRunLeavesOnlyFinishedResults) {
    const std::vector<std::string> names{"portrait-green.jpg", "portrait-green.png",
                                         "portrait-blue.tif"};
    std::vector<std::string> args{"key"};
    std::map<std::string, std::string> originals;
    for (const std::string& name : names) {
        args.push_back(sample(name));
        originals[name] = support::readFile(args.back());
    }
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> reference = args;
    reference.insert(reference.end(), {"--out", path("ref"), "--quiet"});
    ASSERT_EQ(support::runProgram(VELKEY_PROGRAM, reference, environment()).exitCode, 0);
    const auto whole = std::chrono::steady_clock::now() - started;
    // The keyed result of each original, by the result's stem and extension.
    std::map<std::string, std::string> keyed;
    for (const std::string& name : support::fileNames(path("ref")))
        keyed[name.substr(0, name.find(" (Velkey"))] = support::readFile(path("ref") / name);

    args.insert(args.end(), {"--out", path("out"), "--quiet"});
    const std::regex result(R"((.*) \(Velkey( [0-9]+)?\)(\..*))");
    constexpr int kKills = 12;
    for (int k = 0; k <= kKills; ++k) {
        SCOPED_TRACE("killed at " + std::to_string(k) + "/" + std::to_string(kKills));
        support::Program run(VELKEY_PROGRAM, {args.begin() + 1, args.end()}, environment());
        std::this_thread::sleep_for(whole * k / kKills);
        run.signal(SIGKILL);
        run.wait();
        for (const std::string& name : support::fileNames(path("out"))) {
            if (name.starts_with(".")) continue; // a killed run's working files
            std::smatch m;
            ASSERT_TRUE(std::regex_match(name, m, result)) << name;
            EXPECT_EQ(support::readFile(path("out") / name), keyed[m[1].str()]) << name;
        }
        for (const std::string& name : names)
            EXPECT_EQ(support::readFile(path("in") / name), originals[name]) << name;
    }
    ASSERT_EQ(support::runProgram(VELKEY_PROGRAM, args, environment()).exitCode, 0);
    for (const std::string& name : support::fileNames(path("out")))
        EXPECT_FALSE(name.starts_with(".")) << name << " was left behind";
    EXPECT_EQ(support::fileNames(path("in")), std::set<std::string>(names.begin(), names.end()));
}

// --save-preset writes to a new name or over a preset, and refuses anything else before keying.
TEST_F(KeyCommand, SavePresetReplacesOnlyAPreset) {
    const fs::path photo = sample("portrait-green.jpg");
    const std::string bytes = support::readFile(photo);
    support::writeFile(path("elsewhere.txt"), "notes");
    fs::create_symlink(path("elsewhere.txt"), path("link.preset"));
    ASSERT_EQ(::mkfifo(path("fifo.preset").c_str(), 0600), 0);
    fs::create_directory(path("folder.preset"));
    for (const fs::path& target :
         {photo, path("link.preset"), path("fifo.preset"), path("folder.preset")}) {
        SCOPED_TRACE(target);
        const support::ProgramResult r =
            key({photo, "--save-preset", target, "--out", path("out"), "--quiet"});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(target.string()), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(path("out")));
    }
    EXPECT_EQ(support::readFile(photo), bytes);
    EXPECT_TRUE(fs::is_symlink(path("link.preset")));
    EXPECT_EQ(support::readFile(path("elsewhere.txt")), "notes");
    EXPECT_TRUE(fs::is_fifo(path("fifo.preset")));

    const fs::path preset = path("mine.preset");
    for (int run = 0; run < 2; ++run) { // a new name, then over the preset it wrote
        const support::ProgramResult r =
            key({photo, "--save-preset", preset, "--out", path("out"), "--quiet"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(support::readFile(preset).starts_with("Plugin Name: ")) << run;
    }
}

// A damaged EXIF block, a large compressed text chunk and a name without an extension do not
// stop a picture: it is written, without the metadata that cannot be carried over.
TEST_F(KeyCommand, PicturesWhoseMetadataCannotBeCarriedOverAreWrittenWithoutIt) {
    // The first directory's offset pointing far past the block: Exiv2 gives up, decoders do not.
    const fs::path damaged = path("in/damaged-exif.jpg");
    std::string jpeg = support::readFile(sample("portrait-green.jpg"));
    const std::size_t tiff = jpeg.find(std::string("Exif\0\0", 6)) + 6;
    ASSERT_EQ(jpeg.substr(tiff, 2), "MM");
    jpeg.replace(tiff + 4, 4, "\x7f\xff\xff\xf0");
    support::writeFile(damaged, jpeg);
    const fs::path text = path("in/large-text.png");
    fs::copy_file(sample("portrait-green.png"), text);
    support::writeFile(path("comment.txt"), std::string(2 << 20, 'A'));
    ASSERT_EQ(support::runProgram("/usr/bin/exiftool",
                                  {"-q", "-z", "-overwrite_original",
                                   "-PNG:Comment<=" + path("comment.txt").string(), text})
                  .exitCode,
              0);
    const fs::path bare = path("in/no-extension");
    fs::copy_file(sample("portrait-blue.tif"), bare);

    const support::ProgramResult r = key({damaged, text, bare, "--quiet"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const fs::path& file : {damaged, text})
        EXPECT_NE(r.err.find("warning: " + file.string() + ": its metadata cannot be read"),
                  std::string::npos)
            << r.err;
    EXPECT_EQ(r.err.find(".velkey-"), std::string::npos) << "messages name the user's files";
    OiioImageFiles files;
    EXPECT_EQ(files.info(path("in/damaged-exif (Velkey).jpg")).width, 640);
    EXPECT_EQ(files.info(path("in/large-text (Velkey).png")).width, 640);
    const Nw::Host::ImageFileInfo tif = files.info(path("in/no-extension (Velkey)"));
    EXPECT_EQ(tif.bitsPerChannel, 16) << "written as the TIFF it holds";
    EXPECT_EQ(support::readFile(path("in/no-extension (Velkey)")).substr(0, 2), "II");
}

// A disk that fills up fails the picture that does not fit; the others are written.
TEST_F(KeyCommand, AFullDiskFailsOnlyThePictureThatDoesNotFit) {
    const fs::path jpeg = sample("portrait-green.jpg"), tiff = sample("portrait-blue.tif");
    fs::create_directory(path("out"));
    // Room for the small result, not the large one, on a file system of its own.
    const std::string script = "mount -t tmpfs -o size=120k tmpfs \"$1\" || exit 99; shift; "
                               "exec \"$@\"";
    const support::ProgramResult r =
        support::runProgram("/usr/bin/unshare",
                            {"-rm", "/bin/sh", "-c", script, "sh", path("out"), VELKEY_PROGRAM,
                             "key", jpeg, tiff, "--out", path("out"), "--quiet"},
                            environment());
    if (r.exitCode == 99 || r.err.find("unshare:") != std::string::npos)
        GTEST_SKIP() << "no private mount here: " << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, path("out/portrait-green (Velkey).jpg").string() + "\n");
    EXPECT_NE(r.err.find("Error writing image: " + tiff.string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 of 2 pictures keyed"), std::string::npos) << r.err;
}

// A picture whose header claims more than its file can hold, or more than --max-megapixels,
// fails alone and at once.
TEST_F(KeyCommand, HostileSizesAreRefusedPerPicture) {
    std::string jpeg = support::readFile(sample("portrait-green.jpg"));
    const std::size_t frame = jpeg.find("\xff\xc0");
    ASSERT_NE(frame, std::string::npos);
    jpeg.replace(frame + 5, 4, "\xfd\xe8\xfd\xe8");  // 65000 × 65000
    support::writeFile(path("in/claims.jpg"), jpeg); // 27 KB cannot hold 4 gigapixels
    const fs::path good = sample("portrait-green.png");

    const support::ProgramResult r = key({path("in/claims.jpg"), good, "--quiet"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(path("in/claims.jpg").string() + ": claims 65000 × 65000 pixels"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, path("in/portrait-green (Velkey).png").string() + "\n");

    const support::ProgramResult limited = key({good, "--max-megapixels", "0.2", "--quiet"});
    EXPECT_EQ(limited.exitCode, 1) << limited.err;
    EXPECT_NE(limited.err.find("--max-megapixels"), std::string::npos) << limited.err;
    EXPECT_EQ(key({good, "--max-megapixels", "0"}).exitCode, 2);
}

// Of a multi-page TIFF the first page is keyed and written, and the note says so.
TEST_F(KeyCommand, AMultiPageTiffIsWrittenWithItsFirstPageOnly) {
    const fs::path tiff = sample("portrait-blue.tif");
    const fs::path two = path("in/two.tif");
    ASSERT_EQ(support::runProgram("/usr/bin/convert", {tiff, "(", tiff, "-resize", "50%", ")", two})
                  .exitCode,
              0);
    const support::ProgramResult r = key({two, "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(two.string() + ": holds 2 pages; only the first is keyed and written"),
              std::string::npos)
        << r.err;
    const support::ProgramResult pages =
        support::runProgram("/usr/bin/identify", {"-format", "%p\n", path("in/two (Velkey).tif")});
    EXPECT_EQ(pages.out, "0\n") << pages.err;
}

} // namespace
