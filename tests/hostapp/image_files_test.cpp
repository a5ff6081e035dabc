// Picture files: fixtures are made at test time with ImageMagick from exact samples, tagged
// with exiftool, then read, rewritten and checked again with both tools.

#include "hostapp/oiio_image_files.h"

#include "framework/system/exceptions.h"
#include "support/files.h"
#include "support/image_samples.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Nw::Host::ImageBuffer;

namespace {

// Wraps a path in single quotes for the shell command lines built below, so spaces in the
// temporary folder's path stay in one argument.
std::string quoted(const fs::path& p) {
    std::string q(1, '\'');
    q += p.string();
    q += '\'';
    return q;
}

// Runs command through the shell and returns everything it writes to stdout. The callers append
// 2>&1 so error text lands here too, which lets tests expect an empty string. If popen fails, the
// result is empty.
std::string output(const std::string& command) {
    std::string text;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            text.append(buf, n);
        ::pclose(f);
    }
    return text;
}

// Appends v big-endian, high byte first. For example, 3 becomes the bytes 00 00 00 03.
void put32(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char(v >> shift);
}

// A small valid ICC v2 display profile: header, tag table, 'desc', 'wtpt' and 'cprt'.
std::string iccProfile() {
    // The name is stored with its terminating NUL, so the count written is its length plus one.
    const std::string name = "Velkey test RGB";
    std::string desc = "desc";
    put32(desc, 0);
    put32(desc, std::uint32_t(name.size() + 1));
    desc += name + '\0';
    put32(desc, 0);                 // Unicode language
    put32(desc, 0);                 // Unicode length
    desc += std::string(3 + 67, 0); // ScriptCode code, length and text
    std::string wtpt = "XYZ ";
    for (std::uint32_t v : {0u, 0xF6D6u, 0x10000u, 0xD32Du})
        put32(wtpt, v); // D50
    std::string cprt = "text";
    put32(cprt, 0);
    cprt += std::string("No copyright") + '\0';

    // Tag data starts after the 128-byte header, the 4-byte tag count and three 12-byte table
    // entries: 128 + 4 + 36 = 168.
    const std::uint32_t first = 128 + 4 + 3 * 12;
    std::string table, data;
    put32(table, 3);
    for (const auto& [sig, body] : {std::pair{"desc", desc}, {"wtpt", wtpt}, {"cprt", cprt}}) {
        table += sig;
        put32(table, first + std::uint32_t(data.size()));
        put32(table, std::uint32_t(body.size()));
        data += body;
        // Each tag's data is padded to a multiple of 4 so the next tag's offset stays aligned. For
        // example, a 13-byte body grows to 16.
        data.resize((data.size() + 3) / 4 * 4, 0);
    }
    std::string header;
    // The header opens with the profile's total size, which is known only once all tag data is
    // laid out.
    put32(header, first + std::uint32_t(data.size()));
    put32(header, 0);
    put32(header, 0x02100000);
    header += "mntrRGB XYZ ";
    for (std::uint32_t v : {0x07E80001u, 0x00010000u, 0u})
        put32(header, v); // 2024-01-01
    header += "acsp";
    header += std::string(28, 0); // platform, flags, maker, model, attributes, intent
    for (std::uint32_t v : {0xF6D6u, 0x10000u, 0xD32Du})
        put32(header, v);
    // The header is zero-filled up to its fixed 128 bytes.
    header += std::string(128 - header.size(), 0);
    return header + table + data;
}

// Samples of a w x h picture, rows of interleaved channels.
struct Samples {
    // Default dimensions are 32 × 24, which several tests rely on when writing a fixed-size buffer
    // over a fixture.
    int width = 32;
    int height = 24;
    int channels = 3; // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    int maxval = 255; // 255 or 65535
    std::vector<std::uint32_t> v;

    std::uint32_t at(int x, int y, int c) const {
        // The index is (y * width + x) * channels + c. For example, with width 32 and 3 channels,
        // pixel (1, 1) channel 0 is index 99.
        return v[(std::size_t(y) * width + x) * channels + c];
    }
};

// Values that fill the range, a gradient when smooth (for JPEG); alpha includes 0 and opaque.
Samples pattern(int channels, int maxval, bool smooth = false, int width = 32, int height = 24) {
    Samples s;
    s.width = width;
    s.height = height;
    s.channels = channels;
    s.maxval = maxval;
    const bool alpha = channels == 2 || channels == 4;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < channels; ++c) {
                // The multipliers spread values across the whole range. For example, at x = 1, y =
                // 0, c = 0 with maxval 255, the value is 2060 % 256 = 12.
                std::uint32_t v =
                    (x * 2053u + y * 4099u + x * y * 31u + c * 1021u + 7u) % (maxval + 1u);
                if (smooth)
                    v = c == 0   ? x * maxval / (width - 1)
                        : c == 1 ? y * maxval / (height - 1)
                                 : maxval / 2u;
                // (x + y) % 5 gives 0 to 4, so alpha steps through 0, maxval/4, maxval/2,
                // 3·maxval/4 and maxval. Fully transparent and fully opaque both occur.
                if (alpha && c == channels - 1) v = (x + y) % 5 * maxval / 4;
                s.v.push_back(v);
            }
    return s;
}

void writePam(const fs::path& file, const Samples& s) {
    // Indexed by channels - 1, matching the channel counts described on Samples.
    static const char* const kTupleTypes[] = {"GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
    std::string bytes = "P7\nWIDTH " + std::to_string(s.width) + "\nHEIGHT " +
                        std::to_string(s.height) + "\nDEPTH " + std::to_string(s.channels) +
                        "\nMAXVAL " + std::to_string(s.maxval) + "\nTUPLTYPE " +
                        kTupleTypes[s.channels - 1] + "\nENDHDR\n";
    for (std::uint32_t v : s.v) {
        // PAM stores samples above 255 as two bytes, high byte first. For example, 0x1234 is
        // written as 12 34.
        if (s.maxval > 255) bytes += char(v >> 8);
        bytes += char(v);
    }
    support::writeFile(file, bytes);
}

using support::sampleAt;
using support::setSample;

// Expects b (RGBA) to hold s: grey spread to R, G, B; no alpha in s means opaque. Floats
// hold s / maxval.
void expectPixels(const ImageBuffer& b, const Samples& s, double tolerance) {
    ASSERT_EQ(b.channels(), 4);
    ASSERT_EQ(b.bounds().width(), s.width);
    ASSERT_EQ(b.bounds().height(), s.height);
    // Float buffers hold samples divided by maxval, so wanted values are scaled the same way.
    // Integer buffers compare raw values.
    const double scale = b.bitsPerChannel() == 32 ? 1.0 / s.maxval : 1.0;
    // The opaque alpha for a source without alpha: 1.0 for float, 255 for 8 bits, 65535 for 16
    // bits.
    const double opaque = b.bitsPerChannel() == 32 ? 1 : (1 << b.bitsPerChannel()) - 1;
    const bool grey = s.channels < 3;
    // Sources with 2 or 4 channels carry alpha in their last channel. Grey sources (1 or 2
    // channels) expect channel 0 in R, G and B.
    const bool alpha = s.channels % 2 == 0;
    int faults = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < 4 && faults < 5; ++c) {
                const double want = c == 3 ? (alpha ? s.at(x, y, s.channels - 1) * scale : opaque)
                                           : s.at(x, y, grey ? 0 : c) * scale;
                const double got = sampleAt(b, x, y, c);
                // The tolerance is in source units, so it is scaled for float. The 1e-7 absorbs
                // float rounding when tolerance is 0.
                if (std::abs(got - want) > tolerance * scale + 1e-7) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << got
                                  << " instead of " << want;
                    ++faults;
                }
            }
}

// exiftool prints one line per tag in this order, so two outputs compare line for line. FileType
// and Compression are included, so a rewrite that changed the format would show.
const char* const kMetadataTags =
    "-FileType -Compression -EXIF:Make -EXIF:Model -EXIF:Artist -EXIF:DateTimeOriginal "
    "-XMP-dc:Title -IPTC:Keywords -ICC_Profile:ProfileDescription -JFIF:XResolution "
    "-IFD0:XResolution -PNG-pHYs:PixelsPerUnitX -EXIF:ColorSpace";

// The metadata an editor must keep, as exiftool reads it: one line per tag, "-" when absent.
std::string metadata(const fs::path& file) {
    // -s3 prints bare values only, and -f prints "-" for tags that are absent, so the line count
    // is the same for every file.
    return output("exiftool -s3 -f " + std::string(kMetadataTags) + " " + quoted(file));
}

// The embedded ICC profile as ImageMagick's image libraries read it.
std::string embeddedProfile(const fs::path& file) {
    // icc:- writes the embedded profile's bytes to stdout. Any error text is merged in, so a
    // missing profile makes the comparison with iccProfile() fail.
    return output("convert " + quoted(file) + " icc:- 2>&1");
}

class ImageFilesTest : public ::testing::Test {
  protected:
    // A picture file made by ImageMagick from s; options go before the output name, prefix
    // (e.g. "PNG64:") fixes its layout. With tags, it gets EXIF, XMP, IPTC and an ICC profile.
    fs::path make(const std::string& name, const Samples& s, const std::string& options,
                  bool tags = true) {
        // The samples go through a PAM file first, so ImageMagick starts from exact values. The
        // 300 dpi density gives the resolution tags something to keep.
        const fs::path pam = dir / "source.pam";
        const fs::path file = dir / name;
        writePam(pam, s);
        std::string profile;
        if (tags) {
            support::writeFile(dir / "test.icc", iccProfile());
            profile = " -profile " + quoted(dir / "test.icc");
        }
        // The prefix is glued directly before the quoted output name, so the shell passes, for
        // example, PNG64:'/path' as a single argument.
        const auto [prefix, rest] = splitPrefix(options);
        const std::string convert = "convert " + quoted(pam) +
                                    " -density 300 -units PixelsPerInch " + rest + profile + " " +
                                    prefix + quoted(file) + " 2>&1";
        // A clean conversion writes nothing, so any text here is an ImageMagick warning or error
        // and fails the test with the command shown.
        EXPECT_EQ(output(convert), "") << convert;
        if (tags) {
            const std::string exiftool =
                "exiftool -q -m -overwrite_original -EXIF:Make='Velkey Cameras' "
                "-EXIF:Model='Test Body' -EXIF:Artist='A. Photographer' "
                "-EXIF:DateTimeOriginal='2024:05:06 07:08:09' -XMP-dc:Title='Green screen' "
                "-IPTC:Keywords=chroma -IPTC:Keywords=studio " +
                quoted(file) + " 2>&1";
            EXPECT_EQ(output(exiftool), "") << exiftool;
        }
        // The intermediate files are removed so that folder listings in the tests see only the
        // fixture.
        fs::remove(pam);
        fs::remove(dir / "test.icc");
        return file;
    }

    // "PNG64:-depth 16" -> {"PNG64:", "-depth 16"}
    static std::pair<std::string, std::string> splitPrefix(const std::string& options) {
        // A colon counts as a prefix only if it comes before the first space. "-define
        // png:color-type=0 -depth 8" stays whole because its first space comes earlier, while
        // "PNG8:" splits into "PNG8:" and an empty rest.
        const auto colon = options.find(':');
        if (colon == std::string::npos || options.find(' ') < colon) return {"", options};
        return {options.substr(0, colon + 1), options.substr(colon + 1)};
    }

    support::TempDir temp;
    fs::path dir = temp.path();
    OiioImageFiles files;
};

// ---- Round trips ----

struct RoundTrip {
    const char* name;
    const char* file;
    const char* options; // ImageMagick's, optionally led by an output prefix
    int channels;        // of the source
    int bits;            // of the buffers: 8, 16, 32 = float
    bool writeAlpha;     // the picture written back has alpha
    int tolerance;       // 0 for lossless files
};

void PrintTo(const RoundTrip& t, std::ostream* os) {
    *os << t.name;
}

class RoundTripTest : public ImageFilesTest, public ::testing::WithParamInterface<RoundTrip> {};

// Reads the fixture, writes different pixels over it and reads them back: type, depth,
// channels, pixels, metadata and permission bits are kept, and no temporary file remains.
TEST_P(RoundTripTest, KeepsTypeDepthPixelsAndMetadata) {
    const RoundTrip& t = GetParam();
    const int maxval = t.bits == 8 ? 255 : 65535;
    // A positive tolerance marks the lossy case, which gets the smooth pattern.
    const Samples source = pattern(t.channels, maxval, t.tolerance > 0);
    const fs::path file = make(t.file, source, t.options);
    const std::string tags = metadata(file);
    // The tags are checked in kMetadataTags order, from Make through the profile description, to
    // prove the fixture was tagged before the round trip is judged.
    EXPECT_NE(tags.find("Velkey Cameras\nTest Body\nA. Photographer\n2024:05:06 07:08:09\n"
                        "Green screen\nchroma, studio\nVelkey test RGB\n"),
              std::string::npos)
        << tags;
    // The profile must come back byte for byte as it was embedded.
    ASSERT_EQ(embeddedProfile(file), iccProfile());

    // New pixels: the colours inverted, a different alpha when there is one.
    Samples edited = source;
    // The expected result has RGB or RGBA only, because the buffer always has four channels and
    // alpha is dropped when none is written.
    edited.channels = t.writeAlpha ? 4 : 3;
    edited.v.clear();
    ImageBuffer image;
    // The buffer always has four channels. The last argument says whether channel 3 counts as
    // alpha.
    image.allocate({0, 0, source.width, source.height}, t.bits, 4, t.writeAlpha);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            for (int c = 0; c < 4; ++c) {
                // Colours are inverted against the source, and alpha follows its own cycle. For
                // example, x = 1, y = 1 gives 8 % 9 · maxval / 8 = maxval, and (0, 0) gives 0.
                const std::uint32_t v =
                    c == 3 ? (x * 7u + y) % 9 * maxval / 8 : maxval - source.at(x, y, c);
                if (c < edited.channels) edited.v.push_back(v);
                // Float buffers take the value divided by maxval, matching the scale that
                // expectPixels expects.
                setSample(image, x, y, c, t.bits == 32 ? double(v) / maxval : v);
            }
    // An unusual mode, set before the write, so the check at the end shows the rewrite kept the
    // file's permission bits.
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(file, mode);

    try {
        const Nw::Host::ImageFileInfo info = files.info(file);
        EXPECT_EQ(info.width, source.width);
        EXPECT_EQ(info.height, source.height);
        EXPECT_EQ(info.bitsPerChannel, t.bits);
        // Only a 4-channel source has alpha, because every round trip builds its source in RGB or
        // RGBA.
        EXPECT_EQ(info.hasAlpha, t.channels == 4);
        const ImageBuffer read = files.read(file);
        EXPECT_EQ(read.bitsPerChannel(), t.bits);
        EXPECT_EQ(read.hasAlpha(), t.channels == 4);
        expectPixels(read, source, t.tolerance);

        // The write replaces the fixture in place. The checks below require the same type and
        // depth, and the alpha that the buffer declares.
        files.write(file, image);

        const ImageBuffer back = files.read(file);
        EXPECT_EQ(back.bitsPerChannel(), t.bits);
        EXPECT_EQ(back.hasAlpha(), t.writeAlpha);
        expectPixels(back, edited, t.tolerance);
    } catch (const Nw::Exception& e) {
        FAIL() << e.message;
    }
    // Only the fixture remains in the folder, so the write left no temporary file.
    EXPECT_EQ(support::fileNames(dir), std::set<std::string>{t.file});
    EXPECT_EQ(fs::status(file).permissions(), mode);
    // All tags, including file type and compression, read back exactly as before the rewrite.
    EXPECT_EQ(metadata(file), tags);
    EXPECT_EQ(embeddedProfile(file), iccProfile());
}

INSTANTIATE_TEST_SUITE_P(
    Files, RoundTripTest,
    ::testing::Values(
        RoundTrip{"Jpeg8", "photo.jpg", "-quality 92", 3, 8, false, 6},
        RoundTrip{"Png8Rgb", "photo.png", "PNG24:", 3, 8, false, 0},
        RoundTrip{"Png8Rgba", "photo.png", "PNG32:", 4, 8, true, 0},
        RoundTrip{"Png16Rgb", "photo.png", "PNG48:", 3, 16, false, 0},
        RoundTrip{"Png16RgbaGainsAlpha", "photo.png", "PNG48:", 3, 16, true, 0},
        RoundTrip{"Png16Rgba", "photo.png", "PNG64:", 4, 16, true, 0},
        RoundTrip{"Tiff16LzwGainsAlpha", "photo.tif", "-depth 16 -compress lzw", 3, 16, true, 0},
        RoundTrip{"Tiff16ZipDropsAlpha", "photo.tiff", "-depth 16 -compress zip", 4, 16, false, 0},
        RoundTrip{"TiffFloat", "photo.tif",
                  "-depth 32 -define quantum:format=floating-point -compress zip", 3, 32, false,
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Other layouts ----

struct OtherLayout {
    const char* name;
    const char* file;
    const char* options;
    Samples source;
    int bits;
    int tolerance;
};

void PrintTo(const OtherLayout& t, std::ostream* os) {
    *os << t.name;
}

// At most 16 colours, so that a palette holds them exactly.
Samples fewColours() {
    // Colours step in 4 × 4 blocks and repeat with period 16 along x + y, each channel with its
    // own factor. For example, x = 4, y = 0, c = 0 gives 1 · 5 · 3 = 15.
    Samples s = pattern(3, 255);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < 3; ++c)
                s.v[(std::size_t(y) * s.width + x) * 3 + c] = (x / 4 + y / 4) % 16 * (c + 5) * 3;
    return s;
}

// Alpha of at least one half: premultiplied colours are then recovered to within 1.
Samples halfOpaque() {
    Samples s = pattern(4, 65535);
    // Alpha is replaced by values from 32768 to 65535, so every pixel is at least half opaque.
    for (std::size_t i = 3; i < s.v.size(); i += 4)
        s.v[i] = 32768 + (i * 997) % 32768;
    return s;
}

class OtherLayoutTest : public ImageFilesTest, public ::testing::WithParamInterface<OtherLayout> {};

// Grey, grey with alpha and palette files come out as RGB(A); premultiplied ones straight.
TEST_P(OtherLayoutTest, ReadsAsStraightRgba) {
    const OtherLayout& t = GetParam();
    // No tags are added: these tests only read pixels.
    const fs::path file = make(t.file, t.source, t.options, false);
    try {
        const ImageBuffer b = files.read(file);
        EXPECT_EQ(b.bitsPerChannel(), t.bits);
        EXPECT_EQ(b.hasAlpha(), t.source.channels % 2 == 0);
        // info and read must agree on whether the file has alpha.
        EXPECT_EQ(files.info(file).hasAlpha, b.hasAlpha());
        expectPixels(b, t.source, t.tolerance);
    } catch (const Nw::Exception& e) {
        FAIL() << e.message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, OtherLayoutTest,
    ::testing::Values(OtherLayout{"GreyPng8", "grey.png", "-define png:color-type=0 -depth 8",
                                  pattern(1, 255), 8, 0},
                      OtherLayout{"GreyAlphaPng16", "grey.png",
                                  "-define png:color-type=4 -depth 16", pattern(2, 65535), 16, 0},
                      OtherLayout{"GreyTiff16", "grey.tif", "-depth 16 -compress lzw",
                                  pattern(1, 65535), 16, 0},
                      OtherLayout{"PalettePng", "palette.png", "PNG8:", fewColours(), 8, 0},
                      OtherLayout{"PremultipliedTiff16", "premultiplied.tif",
                                  "-depth 16 -define tiff:alpha=associated", halfOpaque(), 16, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Bad input ----

// f must throw Nw::Exception naming file and saying more; its message.
template <class F> std::string expectFailure(F f, const fs::path& file) {
    try {
        f();
        ADD_FAILURE() << "no exception for " << file;
    } catch (const Nw::Exception& e) {
        // rfind with position 0 tests for a prefix: the message must start with the path followed
        // by ": ".
        EXPECT_EQ(e.message.rfind(file.string() + ": ", 0), 0u) << e.message;
        // Something must follow that prefix, so the message does more than name the file.
        EXPECT_GT(e.message.size(), file.string().size() + 2) << e.message;
        return e.message;
    }
    // The empty string is returned only when nothing was thrown. That case has already been
    // recorded as a failure.
    return {};
}

struct Damage {
    const char* name;
    const char* file;
    const char* options;
    bool truncate; // else a third of the file from a third on is garbled
};

void PrintTo(const Damage& t, std::ostream* os) {
    *os << t.name;
}

class DamageTest : public ImageFilesTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamageTest, ReadThrows) {
    const Damage& t = GetParam();
    // Large enough for the damage to hit pixel data, not only the headers.
    const fs::path file = make(t.file, pattern(3, 255, false, 256, 192), t.options, false);
    std::string bytes = support::readFile(file);
    if (t.truncate) {
        // Truncation keeps the first half of the bytes.
        bytes.resize(bytes.size() / 2);
    } else {
        // The middle third is overwritten with i * 37 truncated to a byte, a sequence unlikely to
        // match the original data.
        for (std::size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; ++i)
            bytes[i] = char(i * 37);
    }
    support::writeFile(file, bytes);
#if defined(__SANITIZE_ADDRESS__)
    // OpenImageIO 2.4 leaks an error text when libpng gives up on a damaged file.
    std::optional<__lsan::ScopedDisabler> libraryLeak;
    // The leak check is suspended only for PNG files, and only while the disabler is alive, which
    // is to the end of the test.
    if (file.extension() == ".png") libraryLeak.emplace();
#endif
    expectFailure([&] { files.read(file); }, file);
}

INSTANTIATE_TEST_SUITE_P(Files, DamageTest,
                         ::testing::Values(Damage{"TruncatedPng", "bad.png", "PNG24:", true},
                                           Damage{"TruncatedJpeg", "bad.jpg", "", true},
                                           Damage{"TruncatedTiff", "bad.tif", "", true},
                                           Damage{"GarbledPng", "bad.png", "PNG24:", false},
                                           Damage{"GarbledJpeg", "bad.jpg", "", false},
                                           Damage{"GarbledTiff", "bad.tif", "-compress lzw",
                                                  false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageFilesTest, MissingEmptyAndForeignFilesThrow) {
    // One file is empty and one holds text under a picture extension. Both are read alongside a
    // path that does not exist.
    support::writeFile(dir / "empty.png", "");
    support::writeFile(dir / "notes.jpg", "not a picture at all\n");
    for (const char* name : {"missing.png", "empty.png", "notes.jpg"}) {
        SCOPED_TRACE(name);
        expectFailure([&] { files.info(dir / name); }, dir / name);
        expectFailure([&] { files.read(dir / name); }, dir / name);
    }
}

// ---- Writing: types and failures ----

TEST_F(ImageFilesTest, HoldsAlphaByFileType) {
    // Extensions are matched without regard to case. Unknown extensions and names without one
    // report no alpha.
    const std::pair<const char*, bool> cases[] = {
        {"a.jpg", false}, {"a.JPEG", false},       {"a.png", true},       {"a.tif", true},
        {"a.TIFF", true}, {"a.nosuchtype", false}, {"noextension", false}};
    for (const auto& [name, holds] : cases)
        EXPECT_EQ(files.holdsAlpha(dir / name), holds) << name;
}

// A buffer to write over a 32 x 24 fixture.
ImageBuffer picture(int bits, bool alpha) {
    ImageBuffer b;
    // The default picture size is 32 × 24, so this buffer matches the fixtures' dimensions.
    b.allocate({0, 0, 32, 24}, bits, 4, alpha);
    return b;
}

TEST_F(ImageFilesTest, RefusedWritesCreateNothing) {
    const fs::path jpeg = make("photo.jpg", pattern(3, 255), "", false);
    const fs::path unknown = dir / "notes.nosuchtype";
    support::writeFile(unknown, "neither a known extension nor a picture");
    const std::string before = support::readFile(jpeg);
    ImageBuffer rgb;
    rgb.allocate({0, 0, 32, 24}, 8, 3, false);
    // The first refusal is an alpha buffer written to JPEG, and the next is a buffer with three
    // channels instead of four.
    expectFailure([&] { files.write(jpeg, picture(8, true)); }, jpeg); // JPEG holds no alpha
    expectFailure([&] { files.write(jpeg, rgb); }, jpeg);
    // An unknown extension with non-picture content gives no type to write, and a missing target
    // is refused rather than created.
    expectFailure([&] { files.write(unknown, picture(8, false)); }, unknown);
    expectFailure([&] { files.write(dir / "gone.png", picture(8, false)); }, dir / "gone.png");
    EXPECT_EQ(support::readFile(jpeg), before);
    // Only the JPEG and the text file remain, and the JPEG's bytes are unchanged.
    EXPECT_EQ(support::fileNames(dir).size(), 2u);
}

// PNG chunk checksum (CRC-32 as zlib computes it).
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t c = 0xffffffffu;
    for (const unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t v, int size) {
    for (int k = 0; k < size; ++k)
        bytes[at + k] = char(v >> (8 * (size - 1 - k)));
}

// A size in the header that the file cannot hold, or that is over the limit, is refused before
// any memory is taken for the pixels.
TEST_F(ImageFilesTest, ClaimedSizesAreCheckedBeforeAllocating) {
    // A small JPEG whose frame header claims 65000 × 65000.
    std::string jpeg = support::readFile(make("small.jpg", pattern(3, 255), "", false));
    // In a baseline JPEG frame header, the FF C0 marker is followed by a 2-byte length and a
    // 1-byte precision, so height sits at +5 and width at +7.
    const std::size_t frame = jpeg.find("\xff\xc0");
    ASSERT_NE(frame, std::string::npos);
    putBigEndian(jpeg, frame + 5, 65000, 2);
    putBigEndian(jpeg, frame + 7, 65000, 2);
    support::writeFile(dir / "claims.jpg", jpeg);
    // A small PNG whose header claims 30000 × 30000, with its checksum made good.
    std::string png = support::readFile(make("small.png", pattern(3, 255), "", false));
    // After the 8-byte signature and IHDR's length and type fields, width sits at offset 16 and
    // height at 20.
    putBigEndian(png, 16, 30000, 4);
    putBigEndian(png, 20, 30000, 4);
    // The IHDR checksum at 29 covers the chunk type and its 13 data bytes, the 17 bytes from
    // offset 12. It is recomputed so that the file fails on its claimed size, not on a bad
    // checksum.
    putBigEndian(png, 29, crc32(std::string_view(png).substr(12, 17)), 4);
    support::writeFile(dir / "claims.png", png);
    for (const char* name : {"claims.jpg", "claims.png"}) {
        SCOPED_TRACE(name);
        const fs::path file = dir / name;
        // info reports a claimed size larger than the file could hold, while read reports damage.
        // Both must fail before the claimed pixels would be allocated.
        EXPECT_NE(expectFailure([&] { files.info(file); }, file).find("more than a file of"),
                  std::string::npos);
        EXPECT_NE(expectFailure([&] { files.read(file); }, file).find("the file is damaged"),
                  std::string::npos);
    }

    const fs::path real = dir / "small.png"; // 32 × 24 = 768 pixels
    // 768 pixels are 0.000768 megapixels, over a limit of 0.0007, so the read is refused with a
    // message naming the option.
    files.setMaxMegapixels(0.0007);
    EXPECT_NE(expectFailure([&] { files.read(real); }, real).find("--max-megapixels"),
              std::string::npos);
    files.setMaxMegapixels(0.0008);
    // A limit of 0.0008 is above 0.000768, so the same file now reads.
    EXPECT_EQ(files.read(real).bounds().width(), 32);
}

// Without a usable extension, the file's content says what to write.
TEST_F(ImageFilesTest, AnUnusableExtensionTakesTheTypeFromTheContent) {
    const fs::path jpeg = make("photo.jpg", pattern(3, 255), "", false);
    for (const char* name : {"photo", "photo.nosuchtype"}) {
        SCOPED_TRACE(name);
        // JPEG bytes are copied under a name without an extension and under an unknown extension.
        fs::copy_file(jpeg, dir / name);
        EXPECT_TRUE(files.holdsAlpha(dir / name) == false);
        files.write(dir / name, picture(8, false));
        // The rewritten file starts with the JPEG start-of-image marker, so its type came from the
        // old content.
        EXPECT_EQ(support::readFile(dir / name).substr(0, 3), "\xff\xd8\xff");
        EXPECT_EQ(files.info(dir / name).width, 32);
    }
}

// A JPEG-compressed TIFF is rewritten losslessly, so exactly.
TEST_F(ImageFilesTest, JpegCompressedTiffIsRewrittenLosslessly) {
    const fs::path file = make("photo.tif", pattern(3, 255), "-compress jpeg", false);
    // The fixture must really be JPEG-compressed inside the TIFF, or the test would prove nothing.
    ASSERT_EQ(output("exiftool -s3 -Compression " + quoted(file)), "JPEG\n");
    const Samples edited = pattern(3, 255, true);
    ImageBuffer image = picture(8, false);
    for (int y = 0; y < edited.height; ++y)
        for (int x = 0; x < edited.width; ++x)
            for (int c = 0; c < 4; ++c)
                setSample(image, x, y, c, c < 3 ? edited.at(x, y, c) : 255);
    try {
        files.write(file, image);
        // A tolerance of 0 is passed: any lossy recompression would show as changed pixels.
        expectPixels(files.read(file), edited, 0);
    } catch (const Nw::Exception& e) {
        FAIL() << e.message;
    }
    // After the write, the compression is no longer JPEG.
    EXPECT_NE(output("exiftool -s3 -Compression " + quoted(file)), "JPEG\n");
}

// A write that fails half-way (the file size limit stops it) leaves the previous file and no
// temporary file.
TEST_F(ImageFilesTest, FailedWriteLeavesThePreviousFile) {
    // The fixture is made before the size limit applies, and is uncompressed 16-bit RGBA.
    const fs::path file = make("photo.tif", pattern(4, 65535), "-depth 16 -compress none");
    const std::string before = support::readFile(file);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // 1024 bytes is far below what 32 × 24 pixels of 16-bit RGBA need, so the write must fail
    // part-way.
    small.rlim_cur = 1024;
    // With SIGXFSZ ignored, exceeding the limit makes the write fail with EFBIG ("File too large")
    // instead of ending the process. The signal handler and limit are restored right after the
    // attempt.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::string message = expectFailure([&] { files.write(file, picture(16, true)); }, file);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    EXPECT_EQ(support::readFile(file), before);
    // The original bytes are intact and no temporary file is left in the folder.
    EXPECT_EQ(support::fileNames(dir), std::set<std::string>{"photo.tif"});
}

TEST_F(ImageFilesTest, ReadOnlyFolderLeavesThePreviousFile) {
    // Permission bits do not stop root, so the refusal cannot be observed when running as root.
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    const fs::path file = make("photo.png", pattern(3, 255), "PNG24:");
    const std::string before = support::readFile(file);
    // Without write permission on the folder, no new file can be created beside the target, and
    // the write must fail with the system's "Permission denied" text.
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
    try {
        files.write(file, picture(8, false));
        ADD_FAILURE() << "no exception";
    } catch (const Nw::Exception& e) {
        EXPECT_NE(e.message.find("Permission denied"), std::string::npos) << e.message;
    }
    // Write permission is restored before the folder is listed and the test ends.
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(support::readFile(file), before);
    EXPECT_EQ(support::fileNames(dir), std::set<std::string>{"photo.png"});
}

} // namespace
