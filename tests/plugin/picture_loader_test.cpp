/*
 * Tests for loadPictureList, which turns a text of quoted paths into a list of PictureEntry
 * values. Each test writes its files into a temporary folder for the run, loads them through that
 * text, and checks each entry's path, bounds, pixel format, pixels and premultiplied flag. The
 * cases cover decoding PNG files to 8-bit RGBA, files that cannot be read, and reloading a list
 * whose text has changed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/picture_loader.h"
#include "support/png_writer.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using support::PngWriter;

// PNG colour type codes as stored in the header: greyscale, truecolour, and truecolour with alpha.
constexpr int kGrey = 0, kRgb = 2, kRgba = 6;

// Walks the bounds row by row and appends four bytes per pixel, so a 2 x 1 picture gives 8 bytes
// in RGBA order.
std::vector<uint8_t> rgbaPixels(const PictureEntry& e) {
    std::vector<uint8_t> out;
    const auto& b = e.picture.bounds();
    for (int32_t y = b.top; y < b.bottom; ++y)
        for (int32_t x = b.left; x < b.right; ++x) {
            const uint8_t* p = e.picture.pixel<uint8_t>(x, y);
            out.insert(out.end(), p, p + 4);
        }
    return out;
}

// Double quotes keep a path with blanks as one entry when the list text is split; quotes inside
// the path are not escaped.
std::string quoted(const fs::path& p) {
    std::string text(1, '"');
    text += p.string();
    text += '"';
    return text;
}

class PictureLoader : public testing::Test {
  protected:
    // Loading must never need a display.
    static void SetUpTestSuite() { unsetenv("DISPLAY"); }

    // temp_ is declared before dir_, so it is constructed first and dir_ can take its path.
    support::TempDir temp_; // a folder of this run's own: runs may overlap
    fs::path dir_ = temp_.path();
};

// An opaque picture counts as premultiplied. "straight" has colour 200 above alpha 128, so it is
// not premultiplied. In "premultiplied" no colour is above its alpha. In rgba16 each sample is a
// big-endian pair: 0x0a0a is 2570, which is 10 * 257 and comes out as 10.
TEST_F(PictureLoader, DecodesToRgbaWithAlphaAndPremultipliedFlag) {
    struct Case {
        const char* name;
        int bitDepth, colourType, width, height;
        std::vector<uint8_t> samples;
        std::vector<uint8_t> rgba;
        bool premultiplied;
    };
    // clang-format off
    const Case cases[] = {
        {"rgb8.png", 8, kRgb, 2, 1, {10, 20, 30, 200, 100, 0},
         {10, 20, 30, 255, 200, 100, 0, 255}, true},
        {"grey8.png", 8, kGrey, 1, 2, {7, 250}, {7, 7, 7, 255, 250, 250, 250, 255}, true},
        {"straight.png", 8, kRgba, 2, 1, {200, 10, 10, 128, 5, 6, 7, 255},
         {200, 10, 10, 128, 5, 6, 7, 255}, false},
        {"premultiplied.png", 8, kRgba, 2, 2,
         {64, 32, 0, 64, 0, 0, 0, 0, 128, 128, 128, 128, 1, 2, 3, 255},
         {64, 32, 0, 64, 0, 0, 0, 0, 128, 128, 128, 128, 1, 2, 3, 255}, true},
        {"binary_alpha.png", 8, kRgba, 2, 1, {9, 9, 9, 255, 0, 0, 0, 0},
         {9, 9, 9, 255, 0, 0, 0, 0}, true},
        // 16 bits come out as their high byte (v * 257 reduces to v exactly).
        {"rgba16.png", 16, kRgba, 1, 1, {0x0a, 0x0a, 0xc8, 0xc8, 0x14, 0x14, 0x64, 0x64},
         {10, 200, 20, 100}, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own file, so a failed case does not leave a file behind for a later
        // one.
        PngWriter::write(dir_ / c.name, c.width, c.height, c.bitDepth, c.colourType, c.samples);
        std::vector<PictureEntry> list;
        loadPictureList(list, quoted(dir_ / c.name));
        ASSERT_EQ(list.size(), 1u);
        const PictureEntry& e = list[0];
        // The entry keeps the path as a wide string, built from the quoted text.
        EXPECT_EQ(e.path, (dir_ / c.name).wstring());
        ASSERT_EQ(e.picture.bounds(), (Nw::Host::VRect{0, 0, c.width, c.height}));
        EXPECT_EQ(e.picture.bitsPerChannel(), 8);
        EXPECT_EQ(e.picture.channels(), 4);
        EXPECT_TRUE(e.picture.hasAlpha());
        EXPECT_EQ(rgbaPixels(e), c.rgba);
        EXPECT_EQ(e.premultiplied, c.premultiplied);
    }
}

TEST_F(PictureLoader, UnreadableFilesGiveEntriesWithoutPicture) {
    { std::ofstream(dir_ / "garbage.png") << "this is not a picture at all"; }
    { std::ofstream(dir_ / "empty.png"); }
    {
        std::ofstream truncated(dir_ / "truncated.png", std::ios::binary);
        // A PNG signature followed by a chunk header that ends before its data. The count 16 is
        // given explicitly because the literal contains zero bytes.
        truncated.write("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    }
    fs::create_directory(dir_ / "folder.png");
    const char* names[] = {"missing.png", "garbage.png", "empty.png", "truncated.png",
                           "folder.png"};
    std::string text;
    for (const char* name : names)
        text += quoted(dir_ / name) + " ";

    std::vector<PictureEntry> list;
    loadPictureList(list, text);
    // A missing file or a folder still gives one entry, in the order the text lists them.
    ASSERT_EQ(list.size(), std::size(names));
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_TRUE(list[i].picture.bounds().isEmpty());
        EXPECT_EQ(list[i].picture.data(), nullptr);
        EXPECT_FALSE(list[i].premultiplied);
        EXPECT_EQ(list[i].path, (dir_ / names[i]).wstring());
    }
}

TEST_F(PictureLoader, ListFollowsItsTextAndKeepsUnchangedEntries) {
    const std::vector<uint8_t> opaque = {1, 2, 3};
    for (const char* name : {"a.png", "b.png", "c.png"})
        PngWriter::write(dir_ / name, 1, 1, 8, kRgb, opaque);
    const std::string a = quoted(dir_ / "a.png"), b = quoted(dir_ / "b.png"),
                      c = quoted(dir_ / "c.png"), upperA = quoted(dir_ / "A.png");

    std::vector<PictureEntry> list;
    loadPictureList(list, a + " " + b);
    ASSERT_EQ(list.size(), 2u);
    // The buffer address is kept so a later load can show that this entry was reused rather than
    // decoded again.
    const void* pixelsOfA = list[0].picture.data();
    ASSERT_NE(pixelsOfA, nullptr);

    // An unchanged path is not read again: the file may even be gone.
    fs::remove(dir_ / "a.png");
    // A newline separates paths as well as a blank does. The entry for c is placed between the
    // reused a and b.
    loadPictureList(list, a + "\n" + c + " " + b);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].picture.data(), pixelsOfA);
    EXPECT_EQ(list[1].path, (dir_ / "c.png").wstring());
    EXPECT_NE(list[1].picture.data(), nullptr);
    EXPECT_EQ(list[2].path, (dir_ / "b.png").wstring());
    EXPECT_NE(list[2].picture.data(), nullptr);

    // Paths differing only in case name different files.
    loadPictureList(list, upperA);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, (dir_ / "A.png").wstring());
    EXPECT_EQ(list[0].picture.data(), nullptr);

    // Text of blanks only gives an empty list.
    loadPictureList(list, "  ");
    EXPECT_TRUE(list.empty());
}

TEST_F(PictureLoader, PathsWithBlanksAndNonAsciiCharacters) {
    // The name is in UTF-8, with é written as its two bytes.
    const fs::path file = dir_ / "caf\xc3\xa9 shot.png";
    PngWriter::write(file, 1, 1, 8, kRgb, {4, 5, 6});
    std::vector<PictureEntry> list;
    loadPictureList(list, quoted(file));
    ASSERT_EQ(list.size(), 1u);
    // The wide path holds é as a single character and uses "/" as the separator.
    EXPECT_EQ(list[0].path, dir_.wstring() + L"/caf\u00e9 shot.png");
    EXPECT_EQ(rgbaPixels(list[0]), (std::vector<uint8_t>{4, 5, 6, 255}));
}

} // namespace
