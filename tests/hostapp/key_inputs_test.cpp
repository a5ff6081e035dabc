// What a velkey key run works on and writes: folders (with -r the tree, mirrored under --out),
// lists from a file or standard input, files that are not pictures skipped, and --format.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hostapp/oiio_image_files.h"
#include "key_command_fixture.h"
#include "support/files.h"

namespace {

// Every file under folder, as paths relative to it.
std::set<std::string> tree(const fs::path& folder) {
    std::set<std::string> files;
    // Passing an error_code makes a missing folder yield an empty set instead of throwing, so a
    // run that wrote nothing fails the set comparison rather than the whole test.
    std::error_code missing;
    for (const auto& e : fs::recursive_directory_iterator(folder, missing))
        if (e.is_regular_file()) files.insert(fs::relative(e.path(), folder).string());
    return files;
}

TEST_F(KeyCommand, FoldersAreKeyedAndMirroredUnderTheOutputFolder) {
    fs::create_directories(path("in/a/b"));
    sample("portrait-green.png");
    fs::copy_file(fs::path(VELKEY_SAMPLES_DIR) / "portrait-green.jpg", path("in/a/green.jpg"));
    fs::copy_file(fs::path(VELKEY_SAMPLES_DIR) / "portrait-blue.tif", path("in/a/b/blue.tif"));
    support::writeFile(path("in/a/notes.txt"), "not a picture");

    // Without -r only pictures directly inside the folder are keyed; in/a and in/a/b contribute
    // nothing.
    const support::ProgramResult flat = key({path("in"), "--out", path("flat"), "-q"});
    ASSERT_EQ(flat.exitCode, 0) << flat.err;
    EXPECT_EQ(tree(path("flat")), std::set<std::string>{"portrait-green (Velkey).png"});

    // With -r each picture's path relative to in is kept under --out, so in/a/b/blue.tif lands at
    // out/a/b/blue (Velkey).tif; notes.txt is only reported on standard error.
    const support::ProgramResult r = key({path("in"), "-r", "--out", path("out"), "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(tree(path("out")),
              (std::set<std::string>{"portrait-green (Velkey).png", "a/green (Velkey).jpg",
                                     "a/b/blue (Velkey).tif"}));
    EXPECT_NE(r.err.find("skipping " + path("in/a/notes.txt").string() + ": not a picture"),
              std::string::npos)
        << r.err;

    // Without --out the results go beside their originals; a second run skips them.
    ASSERT_EQ(key({path("in"), "-r", "-q"}).exitCode, 0);
    // The second run keys the originals again and numbers the new result "Velkey 2" rather than
    // overwriting. It does not key the first run's "(Velkey)" files, which would otherwise produce
    // a doubled name.
    ASSERT_EQ(key({path("in"), "-r", "-q"}).exitCode, 0);
    EXPECT_EQ(tree(path("in/a/b")),
              (std::set<std::string>{"blue.tif", "blue (Velkey).tif", "blue (Velkey 2).tif"}));
}

TEST_F(KeyCommand, AListNamesThePicturesFromAFileOrStandardInput) {
    const fs::path green = sample("portrait-green.png");
    const fs::path blue = sample("portrait-blue.tif");
    // The empty line between the two entries is ignored; exactly two results are expected.
    support::writeFile(path("list"), green.string() + "\n\n" + blue.string() + "\n");
    const support::ProgramResult r =
        key({"--files-from", path("list"), "--out", path("out"), "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(support::fileNames(path("out")),
              (std::set<std::string>{"portrait-green (Velkey).png", "portrait-blue (Velkey).tif"}));

    // "-" reads the list from standard input: files and folders, lines ending in CR LF too.
    fs::create_directories(path("folder"));
    fs::copy_file(fs::path(VELKEY_SAMPLES_DIR) / "portrait-green.jpg", path("folder/g.jpg"));
    // A folder entry in the list expands to the pictures inside it, here g.jpg.
    support::writeFile(path("stdin"), blue.string() + "\r\n" + path("folder").string() + "\r\n");
    // runProgram is called directly, without -q, so standard output lists the written files;
    // path("stdin") supplies standard input.
    const support::ProgramResult piped =
        support::runProgram(VELKEY_PROGRAM, {"key", "--files-from", "-", "--out", path("piped")},
                            environment(), path("stdin"));
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(support::fileNames(path("piped")),
              (std::set<std::string>{"portrait-blue (Velkey).tif", "g (Velkey).jpg"}));
    // Without -q each written file is printed on its own line ending in a newline.
    EXPECT_NE(piped.out.find("g (Velkey).jpg\n"), std::string::npos) << piped.out;

    // A list file that does not exist is a usage error, exit code 2, and the message names the
    // file.
    const support::ProgramResult missing = key({"--files-from", path("none"), "-q"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find(path("none").string()), std::string::npos) << missing.err;
    // Giving no picture and no list is also exit code 2.
    const support::ProgramResult nothing = key({"-q"});
    EXPECT_EQ(nothing.exitCode, 2);
}

TEST_F(KeyCommand, FormatWritesAnotherTypeWithTheMetadata) {
    const fs::path jpeg = sample("portrait-green.jpg");
    const support::ProgramResult r =
        key({jpeg, "--format", "png", "--transparent", "--out", path("out"), "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const fs::path png = path("out/portrait-green (Velkey).png");
    OiioImageFiles files;
    // The JPEG source has no alpha, so the alpha channel must come from --transparent.
    EXPECT_TRUE(files.info(png).hasAlpha) << "a JPEG shoot comes out transparent";
    // Pixel 2,2 is in the backing's top-left corner, which the key makes fully transparent.
    EXPECT_EQ(pixelAt(png, 2, 2).a, 0);
    // With -s -s -s exiftool prints only the tag's value, so empty output means no Make tag was
    // copied.
    const support::ProgramResult make =
        support::runProgram("/usr/bin/exiftool", {"-s", "-s", "-s", "-EXIF:Make", png});
    EXPECT_NE(make.out, "");

    const support::ProgramResult refused = key(
        {sample("portrait-green.png"), "--format", "jpg", "--transparent", "--out", path("jpg")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_FALSE(fs::exists(path("jpg")));
    // gif is not an accepted --format value.
    EXPECT_EQ(key({jpeg, "--format", "gif"}).exitCode, 2);
}

} // namespace
