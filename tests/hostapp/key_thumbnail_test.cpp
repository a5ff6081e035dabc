// The EXIF thumbnail of a keyed picture: file browsers show it, so it must show the result, not
// the original in front of its backing.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "hostapp/oiio_image_files.h"
#include "key_command_fixture.h"
#include "support/files.h"
#include "support/run_program.h"

namespace {

using Colour = std::array<double, 3>;

// The mean R, G, B of a picture file, in 0..255.
Colour meanColour(const fs::path& file) {
    const Nw::Host::ImageBuffer image = OiioImageFiles().read(file);
    const Nw::Host::VRect& b = image.bounds();
    Colour sum{};
    for (std::int32_t y = b.top; y < b.bottom; ++y)
        for (std::int32_t x = b.left; x < b.right; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += image.bitsPerChannel() == 8 ? image.pixel<std::uint8_t>(x, y)[c]
                                                      : image.pixel<std::uint16_t>(x, y)[c] / 257.0;
    for (double& s : sum)
        s /= double(b.width()) * double(b.height());
    return sum;
}

double distance(const Colour& a, const Colour& b) {
    double most = 0;
    for (int c = 0; c < 3; ++c)
        most = std::max(most, std::abs(a[c] - b[c]));
    return most;
}

std::string make(const fs::path& file) {
    return support::runProgram("/usr/bin/exiftool", {"-s", "-s", "-s", "-EXIF:Make", file}).out;
}

// The EXIF thumbnail of file, written to to; false when file has none.
bool thumbnailOf(const fs::path& file, const fs::path& to) {
    const support::ProgramResult r =
        support::runProgram("/usr/bin/exiftool", {"-b", "-ThumbnailImage", file});
    if (r.out.empty()) return false;
    support::writeFile(to, r.out);
    return true;
}

TEST_F(KeyCommand, TheExifThumbnailShowsTheKeyedPicture) {
    // A JPEG whose EXIF data holds a preview of the green picture, as a camera's does.
    const fs::path in = sample("portrait-green.jpg");
    const fs::path green = path("green-thumbnail.jpg");
    ASSERT_EQ(support::runProgram("/usr/bin/convert", {in, "-resize", "160x160", green}).exitCode,
              0);
    const support::ProgramResult embedded =
        support::runProgram("/usr/bin/exiftool", {"-q", "-overwrite_original",
                                                  "-ThumbnailImage<=" + green.string(), in});
    ASSERT_EQ(embedded.exitCode, 0) << embedded.err;
    ASSERT_TRUE(thumbnailOf(in, path("check.jpg")));
    const Colour backing = meanColour(green);

    struct Case {
        std::string format;
        bool thumbnail; // a TIFF's thumbnail would be a page of its own: it is left out
    };
    for (const Case& c : {Case{"jpg", true}, Case{"png", true}, Case{"tiff", false}}) {
        SCOPED_TRACE(c.format);
        const fs::path out = path("out-" + c.format);
        const support::ProgramResult r = key({in, "--out", out, "--format", c.format, "-q"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(support::fileNames(out).size(), 1u);
        const fs::path result = out / *support::fileNames(out).begin();
        EXPECT_EQ(make(result), make(in)) << "the EXIF data was not carried over";
        const fs::path thumbnail = path("thumbnail-" + c.format + ".jpg");
        ASSERT_EQ(thumbnailOf(result, thumbnail), c.thumbnail);
        if (!c.thumbnail) continue;

        const Nw::Host::ImageFileInfo info = OiioImageFiles().info(thumbnail);
        EXPECT_EQ(std::max(info.width, info.height), 160);
        EXPECT_EQ(info.width, 160); // the picture's shape: 640 x 427
        EXPECT_EQ(info.height, 107);
        const Colour shown = meanColour(thumbnail);
        EXPECT_LT(distance(shown, meanColour(result)), 4.0);
        EXPECT_GT(distance(shown, backing), 20.0);
    }
}

} // namespace
