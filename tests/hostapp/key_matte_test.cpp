// velkey key --matte end to end: the matte alone, as a grey picture at the picture's depth.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/oiio_image_files.h"
#include "key_command_fixture.h"
#include "support/png_writer.h"
#include "support/run_program.h"

namespace {

constexpr int kWidth = 96, kHeight = 64;
// The subject: a block in the middle; everything else is the backing.
constexpr int kLeft = 32, kTop = 20, kRight = 64, kBottom = 44;

bool inSubject(int x, int y) {
    // The bounds are half-open: the block covers x 32 to 63 and y 20 to 43, 32 by 24 pixels.
    return x >= kLeft && x < kRight && y >= kTop && y < kBottom;
}

// A green-screen picture of a brick-red block, RGB at the given depth.
void writeBlock(const fs::path& file, int bits) {
    // Samples are interleaved RGB, row by row, with one byte per sample at 8 bits and two at 16.
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Subject pixels are (190, 70, 50) and backing pixels (30, 180, 40), so the backing is
            // plainly green.
            const int rgb[3] = {inSubject(x, y) ? 190 : 30, inSubject(x, y) ? 70 : 180,
                                inSubject(x, y) ? 50 : 40};
            for (const int v : rgb) {
                samples.push_back(std::uint8_t(v));
                // Writing the byte twice makes both bytes equal, so 190 becomes 0xBEBE = 48830,
                // the same fraction of full scale as at 8 bits.
                if (bits == 16) samples.push_back(std::uint8_t(v)); // v * 257, big-endian
            }
        }
    support::PngWriter::write(file, kWidth, kHeight, bits, 2, samples);
}

// Channels and depth as ImageMagick reads them: "gray 16", "srgba 8", ...
std::string channelsAndDepth(const fs::path& file) {
    // %[channels] gives the channel set and %z the bit depth, one line per picture, for example
    // "gray 16".
    return support::runProgram("/usr/bin/identify", {"-format", "%[channels] %z", file.string()})
        .out;
}

TEST_F(KeyCommand, MatteWritesTheKeyersAlphaAsAGreyPictureAtThePicturesDepth) {
    OiioImageFiles files;
    for (const int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const std::string name = "block" + std::to_string(bits);
        const fs::path in = path("in") / (name + ".png");
        writeBlock(in, bits);
        const fs::path matteDir = path("matte" + std::to_string(bits));
        const fs::path alphaDir = path("alpha" + std::to_string(bits));
        // The same picture is keyed twice, once for the matte and once with --transparent, so the
        // matte can be compared with the alpha.
        const support::ProgramResult matte = key({in, "--matte", "--out", matteDir, "-q"});
        ASSERT_EQ(matte.exitCode, 0) << matte.err;
        ASSERT_EQ(key({in, "--transparent", "--out", alphaDir, "-q"}).exitCode, 0);

        const fs::path written = matteDir / (name + " (Velkey).png");
        // Standard output names only the written matte.
        EXPECT_EQ(matte.out, written.string() + "\n");
        // The matte is a single grey channel at the source's depth, not RGB.
        EXPECT_EQ(channelsAndDepth(written), "gray " + std::to_string(bits));

        // The matte is the alpha the keyed subject gets, pixel for pixel: 0 on the backing,
        // full on the subject.
        const Nw::Host::ImageBuffer m = files.read(written);
        const Nw::Host::ImageBuffer a = files.read(alphaDir / (name + " (Velkey).png"));
        ASSERT_EQ(m.bitsPerChannel(), bits);
        ASSERT_EQ(a.bitsPerChannel(), bits);
        // full is the largest sample value at the depth: 255 at 8 bits and 65535 at 16.
        const int full = bits == 8 ? 255 : 65535;
        int differing = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int grey =
                    bits == 8 ? m.pixel<std::uint8_t>(x, y)[0] : m.pixel<std::uint16_t>(x, y)[0];
                const int alpha =
                    bits == 8 ? a.pixel<std::uint8_t>(x, y)[3] : a.pixel<std::uint16_t>(x, y)[3];
                // Mismatches are counted instead of asserted per pixel, so a broken matte yields
                // one failure instead of thousands.
                differing += grey != alpha;
                // edge is a band 4 pixels each side of the block's border, where the keyer may
                // give partial alpha. For example, 30,30 lies in the band because x is below kLeft
                // + 4 = 36, while 40,30 is inside and must be full.
                const bool edge =
                    x >= kLeft - 4 && x < kRight + 4 && y >= kTop - 4 && y < kBottom + 4 &&
                    !(x >= kLeft + 4 && x < kRight - 4 && y >= kTop + 4 && y < kBottom - 4);
                if (!edge) {
                    EXPECT_EQ(grey, inSubject(x, y) ? full : 0) << x << "," << y;
                }
            }
        // Grey and alpha must agree at every pixel, including the edge band where exact values are
        // not checked.
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(KeyCommand, MatteWorksWithFormatKeepsTheMetadataAndExcludesTransparent) {
    const fs::path jpeg = sample("portrait-green.jpg");
    // --format tiff writes the .tif extension.
    const support::ProgramResult r =
        key({jpeg, "--matte", "--format", "tiff", "--out", path("out"), "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const fs::path tiff = path("out/portrait-green (Velkey).tif");
    // Even from a colour JPEG, the matte is a single grey channel at 8 bits.
    EXPECT_EQ(channelsAndDepth(tiff), "gray 8");
    // The value alone is printed, so a missing tag gives an empty string.
    const auto tag = [](const fs::path& file, const std::string& name) {
        return support::runProgram("/usr/bin/exiftool", {"-s", "-s", "-s", name, file.string()})
            .out;
    };
    EXPECT_NE(tag(tiff, "-EXIF:Make"), "");
    // The Make tag is copied unchanged from the source.
    EXPECT_EQ(tag(tiff, "-EXIF:Make"), tag(jpeg, "-EXIF:Make"));
    EXPECT_EQ(tag(tiff, "-ICC_Profile:ProfileDescription"), "")
        << "a colour profile does not describe the grey matte";

    // --matte and --transparent together are a usage error, rejected before any folder is created.
    const support::ProgramResult both = key({jpeg, "--matte", "--transparent", "--out", path("x")});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_FALSE(fs::exists(path("x")));
}

} // namespace
