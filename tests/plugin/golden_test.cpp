// Golden-image tests of the render through the plug-in object, driven as the host drives it.
// Each case renders a generated photograph (tests/data/golden/inputs, written by
// tests/data/golden/make_inputs.cpp) with a preset file (presets/<case>.preset; picture names
// there are resolved in pictures/) and compares the result with expected/<case>.pam within the
// case's thresholds. A failing case writes the image it got and the amplified difference under
// the build tree and names both files.
//
// Expected images are made by the code under test: after an intended change of the render, run
//   VELKEY_BLESS=1 <build>/tests/plugin/plugin_golden_test
// which rewrites expected/*.pam, and look at every rewritten image before committing it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/velkey_plugin.h"
#include "support/pam_image.h"

namespace {

namespace fs = std::filesystem;
using Nw::Host::ImageBuffer;
using Nw::Host::VRect;
using Plugin = VelkeyPlugin<Nw::Host::Aperture::Host>;

const fs::path kData = VELKEY_GOLDEN_DATA;
const fs::path kDiffs = VELKEY_GOLDEN_DIFFS;

bool blessing() {
    const char* v = std::getenv("VELKEY_BLESS");
    return v && std::strcmp(v, "1") == 0;
}

// How far a render may stray from its expected image, in 16-bit units: no channel of any pixel
// by more than maxDiff, and at most `fraction` of the pixels by more than tolerance.
struct Thresholds {
    int maxDiff = 768;
    int tolerance = 64;
    double fraction = 0.01;
};

struct GoldenCase {
    const char* name;  // presets/<name>.preset, expected/<name>.pam
    const char* input; // inputs/<input>.pam
    bool interactive;  // the editing window's view (mask and transparency modes are read)
    float scale;       // the view's scale; batch output is always at full size
    int bits;          // output depth: 16, or 8 as the viewer renders
    int channels;      // a batch source's: 3 an RGB file, 4 the same with an opaque alpha
    Thresholds limits;
};

void PrintTo(const GoldenCase& c, std::ostream* out) {
    *out << c.name;
}

// The plug-in object as a host subclasses it: it reads the whole picture through these two.
class GoldenPlugin : public Plugin {
  public:
    explicit GoldenPlugin(const ImageBuffer& picture) : picture_(picture) {}
    VRect pictureBounds() override { return picture_.bounds(); }
    bool fillImage(ImageBuffer& destination, float s) override {
        scaleImage(destination, picture_, scaledBounds(picture_.bounds(), s), s);
        return true;
    }

    static VRect scaledBounds(const VRect& b, float s) {
        return {0, 0, std::int32_t(double(b.width()) * s), std::int32_t(double(b.height()) * s)};
    }

  private:
    const ImageBuffer& picture_; // 16-bit RGBA at full size
};

// --- Conversions between PAM images and host image buffers ------------------------------------

ImageBuffer toBuffer(const PamImage& pam, int channels) {
    ImageBuffer b;
    const int bits = pam.maxval == 255 ? 8 : 16;
    b.allocate({0, 0, pam.width, pam.height}, bits, channels, channels == 4);
    for (int y = 0; y < pam.height; ++y)
        for (int x = 0; x < pam.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const std::uint16_t v = c < pam.channels ? pam.at(x, y, c) : pam.maxval;
                if (bits == 8)
                    b.pixel<std::uint8_t>(x, y)[c] = std::uint8_t(v);
                else
                    b.pixel<std::uint16_t>(x, y)[c] = v;
            }
    return b;
}

PamImage toPam(const ImageBuffer& b) {
    const VRect& r = b.bounds();
    PamImage pam{
        int(r.width()), int(r.height()), b.channels(), b.bitsPerChannel() == 8 ? 255 : 65535, {}};
    for (std::int32_t y = r.top; y < r.bottom; ++y)
        for (std::int32_t x = r.left; x < r.right; ++x)
            for (int c = 0; c < b.channels(); ++c)
                pam.samples.push_back(b.bitsPerChannel() == 8 ? b.pixel<std::uint8_t>(x, y)[c]
                                                              : b.pixel<std::uint16_t>(x, y)[c]);
    return pam;
}

// The viewer's 8-bit copy: the high byte of every sample.
ImageBuffer toEightBit(const ImageBuffer& b) {
    ImageBuffer out;
    out.allocate(b.bounds(), 8, b.channels(), b.hasAlpha());
    for (std::int32_t y = b.bounds().top; y < b.bounds().bottom; ++y)
        for (std::int32_t x = b.bounds().left; x < b.bounds().right; ++x)
            for (int c = 0; c < b.channels(); ++c)
                out.pixel<std::uint8_t>(x, y)[c] =
                    std::uint8_t(b.pixel<std::uint16_t>(x, y)[c] >> 8);
    return out;
}

// The part of b inside area, as a buffer of its own.
ImageBuffer crop(const ImageBuffer& b, const VRect& area) {
    ImageBuffer out;
    out.allocate(area, b.bitsPerChannel(), b.channels(), b.hasAlpha());
    for (std::int32_t y = area.top; y < area.bottom; ++y)
        std::memcpy(out.pixel<std::uint8_t>(area.left, y), b.pixel<std::uint8_t>(area.left, y),
                    std::size_t(area.width() * b.pixelBytes()));
    return out;
}

// --- Running a case -----------------------------------------------------------------------------

// Picture names of a list text resolved in the data folder, each quoted for the list syntax.
std::string resolvePictures(const std::string& names) {
    std::istringstream in(names);
    std::string name, out;
    while (in >> name) {
        out += out.empty() ? "\"" : " \"";
        for (const char ch : (kData / "pictures" / name).string()) {
            if (ch == '"' || ch == '\\') out += '\\';
            out += ch;
        }
        out += '"';
    }
    return out;
}

// Renders a case through the plug-in object: the whole view at once, or in tile x tile pieces
// as an export does, each fed with the source area inputRegion asks for.
PamImage render(const GoldenCase& c, int tile = 0) {
    const PamImage input = readPam(kData / "inputs" / (std::string(c.input) + ".pam"));
    const ImageBuffer picture = toBuffer(input, 4);
    GoldenPlugin plugin(picture);

    auto set = plugin.newParameters();
    plugin.declareParameters(*set);
    set->loadPreset(kData / "presets" / (std::string(c.name) + ".preset"));
    for (const auto index : {kParamBackdropFiles, kParamOverlayFiles})
        set->setText(resolvePictures(set->getText(index)), index);

    const VRect full = picture.bounds();
    const VRect view = GoldenPlugin::scaledBounds(full, c.scale);
    plugin.setInteractive(c.interactive);
    plugin.setScale(c.scale);
    ImageBuffer source;
    if (c.interactive) {
        CVelkeyBridge::loadAll(*set); // as the host does when the editing window opens
        plugin.scaleImage(source, picture, view, c.scale);
        if (c.bits == 8) source = toEightBit(source);
    } else {
        plugin.beginBatch();
        source = toBuffer(input, c.channels); // an editable file: 16-bit RGB or RGBA
    }
    const auto prepared = plugin.beginRender(*set, full);
    plugin.prepareRender(*set, full, prepared);

    ImageBuffer output;
    output.allocate(view, c.bits, 4, true);
    if (tile == 0) {
        plugin.render(*set, source, output, view, {});
        return toPam(output);
    }
    for (std::int32_t top = 0; top < view.bottom; top += tile)
        for (std::int32_t left = 0; left < view.right; left += tile) {
            const VRect t = VRect{left, top, left + tile, top + tile}.intersect(view);
            const ImageBuffer part = crop(source, plugin.inputRegion(*set, t, view));
            ImageBuffer piece;
            piece.allocate(t, c.bits, 4, true);
            plugin.render(*set, part, piece, t, {});
            for (std::int32_t y = t.top; y < t.bottom; ++y)
                std::memcpy(output.pixel<std::uint8_t>(t.left, y),
                            piece.pixel<std::uint8_t>(t.left, y),
                            std::size_t(t.width() * output.pixelBytes()));
        }
    return toPam(output);
}

// --- Comparing
// ------------------------------------------------------------------------------------

// Samples in 16-bit units whatever the depth.
int sample16(const PamImage& p, std::size_t i) {
    return p.maxval == 255 ? p.samples[i] * 257 : p.samples[i];
}

// |got - expected| times 16, per colour channel the larger of its own and the alpha difference,
// so that alpha faults show too; opaque 16-bit RGB.
PamImage diffImage(const PamImage& got, const PamImage& expected) {
    PamImage d{got.width, got.height, 3, 65535, {}};
    const int n = got.channels;
    for (std::size_t px = 0; px < got.samples.size() / n; ++px) {
        const int alpha =
            n == 4 ? std::abs(sample16(got, px * n + 3) - sample16(expected, px * n + 3)) : 0;
        for (int c = 0; c < 3; ++c) {
            const int v = std::max(
                std::abs(sample16(got, px * n + c) - sample16(expected, px * n + c)), alpha);
            d.samples.push_back(std::uint16_t(std::min(v * 16, 65535)));
        }
    }
    return d;
}

// Passes when got is within limits of expected; otherwise writes got and the difference under
// the build tree as <label>.got.pam and <label>.diff.pam and names them.
testing::AssertionResult matches(const PamImage& got, const PamImage& expected,
                                 const Thresholds& limits, const std::string& label) {
    if (got.width != expected.width || got.height != expected.height ||
        got.channels != expected.channels || got.maxval != expected.maxval)
        return testing::AssertionFailure()
               << label << ": got " << got.width << " x " << got.height << " x " << got.channels
               << " (maxval " << got.maxval << "), expected " << expected.width << " x "
               << expected.height << " x " << expected.channels << " (maxval " << expected.maxval
               << ")";
    int worst = 0, worstX = 0, worstY = 0;
    std::size_t above = 0;
    const std::size_t pixels = std::size_t(got.width) * got.height;
    for (std::size_t px = 0; px < pixels; ++px) {
        int d = 0;
        for (int c = 0; c < got.channels; ++c)
            d = std::max(d, std::abs(sample16(got, px * got.channels + c) -
                                     sample16(expected, px * got.channels + c)));
        above += d > limits.tolerance;
        if (d > worst) {
            worst = d;
            worstX = int(px % got.width);
            worstY = int(px / got.width);
        }
    }
    const double fraction = double(above) / double(pixels);
    if (worst <= limits.maxDiff && fraction <= limits.fraction) return testing::AssertionSuccess();

    fs::create_directories(kDiffs);
    const fs::path gotFile = kDiffs / (label + ".got.pam");
    const fs::path diffFile = kDiffs / (label + ".diff.pam");
    writePam(gotFile, got);
    writePam(diffFile, diffImage(got, expected));
    return testing::AssertionFailure()
           << label << ": largest difference " << worst << " at (" << worstX << ", " << worstY
           << "), limit " << limits.maxDiff << "; " << fraction * 100 << " % of the pixels differ "
           << "by more than " << limits.tolerance << ", limit " << limits.fraction * 100
           << " %\n  got:  " << gotFile.string() << "\n  diff: " << diffFile.string();
}

// --- The cases
// ------------------------------------------------------------------------------------

constexpr Thresholds kDefault{};

// Batch renders are the export's (16-bit, full size); interactive ones the editing window's,
// whose source is always RGBA. Cases with a foreground transform read an RGBA file: see
// GoldenSources below.
const GoldenCase kCases[] = {
    {"colour_green", "green", false, 1.0f, 16, 3, kDefault},     // composite over "BG color"
    {"colour_blue", "blue", false, 1.0f, 16, 3, kDefault},       // the same on a blue backing
    {"matte", "green", true, 1.0f, 16, 4, kDefault},             // mask mode 1: the matte as grey
    {"foreground", "green", true, 1.0f, 16, 4, kDefault},        // mask mode 2: the source as is
    {"background", "green", true, 1.0f, 16, 4, kDefault},        // mask mode 3: blurred backdrop
    {"split", "green", true, 1.0f, 8, 4, kDefault},              // transparency 2, 8-bit view
    {"transform", "green", false, 1.0f, 16, 4, kDefault},        // subject scaled 0.8 and moved
    {"transform_preview", "green", true, 0.5f, 16, 4, kDefault}, // the same, half-size view
    {"lightwrap_soft_light", "green", false, 1.0f, 16, 3, kDefault},
    {"lightwrap_overlay", "green", false, 1.0f, 16, 3, kDefault},
    {"lightwrap_add", "green", false, 1.0f, 16, 3, kDefault},
    {"lightwrap_multiply", "green", false, 1.0f, 16, 3, kDefault},
    {"lightwrap_screen", "green", false, 1.0f, 16, 3, kDefault},
    {"lightwrap_color", "green", false, 1.0f, 16, 3, kDefault},
    {"soften_shrink", "green", true, 1.0f, 16, 4, kDefault},     // matte view, softened and shrunk
    {"backdrop_overlay", "green", false, 1.0f, 16, 3, kDefault}, // two backdrops, one overlay
    {"combined", "blue", false, 1.0f, 16, 4, kDefault}, // every stage reaching beyond a tile
};

const GoldenCase& findCase(const std::string& name) {
    return *std::find_if(std::begin(kCases), std::end(kCases),
                         [&](const GoldenCase& k) { return k.name == name; });
}

class GoldenTest : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, RenderMatchesExpectedImage) {
    const GoldenCase& c = GetParam();
    const PamImage got = render(c);
    const fs::path expected = kData / "expected" / (std::string(c.name) + ".pam");
    if (blessing()) {
        writePam(expected, got);
        std::cout << "blessed " << expected.string() << "\n";
        return;
    }
    ASSERT_TRUE(fs::exists(expected))
        << expected.string() << " is missing: run with VELKEY_BLESS=1";
    EXPECT_TRUE(matches(got, readPam(expected), c.limits, c.name));
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An export renders in tiles, each from the source area inputRegion names: the assembled
// picture equals the whole-frame render.
TEST(GoldenTiles, TiledExportEqualsWholeFrame) {
    for (const char* name : {"combined", "transform", "lightwrap_soft_light"}) {
        const GoldenCase& c = findCase(name);
        EXPECT_TRUE(matches(render(c, 40), render(c), c.limits, std::string(name) + ".tiles"));
    }
}

// An RGB file renders as the same file with an opaque alpha channel. Where a transformed
// subject does not cover the work region, the uncovered pixels must stay transparent rather
// than become opaque black (they have no alpha of their own to say so).
TEST(GoldenSources, RgbRendersAsOpaqueRgba) {
    for (const char* name : {"transform", "combined"}) {
        GoldenCase rgb = findCase(name);
        rgb.channels = 3;
        const PamImage expected = readPam(kData / "expected" / (std::string(name) + ".pam"));
        EXPECT_TRUE(matches(render(rgb), expected, rgb.limits, std::string(name) + ".rgb"));
    }
}

// "Scale To Fit" makes the first backdrop cover the whole picture: composited behind the
// subject it leaves no pixel transparent, the last row and column included.
TEST(GoldenCoverage, FittedBackdropCoversThePicture) {
    const PamImage got = render({"fit_backdrop", "green", false, 1.0f, 16, 3, kDefault});
    std::vector<std::string> open;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x)
            if (got.at(x, y, 3) != 65535 && open.size() < 5)
                open.push_back("(" + std::to_string(x) + ", " + std::to_string(y) + ")");
    EXPECT_TRUE(open.empty()) << "transparent pixels, the first at "
                              << testing::PrintToString(open);
}

// The reader rejects what is not a well-formed PAM file of the supported kinds.
TEST(PamImage, RoundTripsAndRejectsBadFiles) {
    const fs::path dir = kDiffs / "pam";
    fs::create_directories(dir);
    for (const int maxval : {255, 65535}) {
        PamImage p{3, 2, 4, maxval, {}};
        for (int i = 0; i < 24; ++i)
            p.samples.push_back(std::uint16_t(i * 1000 % (maxval + 1)));
        writePam(dir / "round.pam", p);
        const PamImage q = readPam(dir / "round.pam");
        EXPECT_EQ(q.samples, p.samples);
        EXPECT_EQ(q.maxval, maxval);
    }

    const std::string header = "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
    const struct {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"not P7", "P6\n2 1\n255\n" + std::string(6, 'a')},
        {"truncated data", header + std::string(5, 'a')},
        {"trailing data", header + std::string(7, 'a')},
        {"no ENDHDR", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\n"},
        {"absurd size", "P7\nWIDTH 100000\nHEIGHT 100000\nDEPTH 3\nMAXVAL 255\nENDHDR\n"},
        {"negative width",
         "P7\nWIDTH -2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n" + std::string(6, 'a')},
        {"zero height", "P7\nWIDTH 2\nHEIGHT 0\nDEPTH 3\nMAXVAL 255\nENDHDR\n"},
        {"depth 2", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\n" + std::string(4, 'a')},
        {"maxval 1000",
         "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 1000\nENDHDR\n" + std::string(12, 'a')},
        {"tuple type mismatch",
         "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n" +
             std::string(6, 'a')},
        {"repeated field",
         "P7\nWIDTH 2\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n" + std::string(6, 'a')},
    };
    for (const auto& b : bad) {
        const fs::path file = dir / "bad.pam";
        std::ofstream(file, std::ios::binary) << b.bytes;
        EXPECT_THROW(readPam(file), std::runtime_error) << b.what;
    }
    EXPECT_THROW(readPam(dir / "missing.pam"), std::runtime_error);
}

} // namespace
