// Writes the golden tests' inputs into the folder given as the only argument (the folder this
// file is in): inputs/*.pam, 96 x 64 16-bit RGB photographs of a subject in front of a
// backing, and pictures/*.png, the backdrop and overlay pictures. Everything is computed from
// closed formulas and a fixed-seed generator, so a run reproduces the committed files.
//
//   cmake --build <build> --target golden_make_inputs
//   <build>/tests/plugin/golden_make_inputs tests/data/golden

#include <wx/image.h>
#include <wx/init.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/pam_image.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 96, kH = 64;

using Rgb = std::array<float, 3>;

// Signed distance to an ellipse, negative inside, roughly in pixels.
float ellipse(float x, float y, float cx, float cy, float rx, float ry) {
    return (std::hypot((x - cx) / rx, (y - cy) / ry) - 1.0f) * std::min(rx, ry);
}

// Uniform noise in [-amplitude, amplitude] from a linear congruential generator.
class Noise {
  public:
    float operator()(float amplitude) {
        seed_ = seed_ * 1664525u + 1013904223u;
        return amplitude * (float((seed_ >> 8) & 0xffff) / 32767.5f - 1.0f);
    }

  private:
    std::uint32_t seed_ = 12345;
};

// A head-and-shoulders subject over a backing lit unevenly (brighter to the right, a hot spot
// upper left, darker towards the bottom corners). Edges ramp over 2.5 pixels, the hair's over 6
// pixels, and the hair fades out towards the ears; the backing's colour spills onto the subject
// within a few pixels of its outline. spill is the channel the backing lends the subject (1
// green, 2 blue).
PamImage photograph(Rgb backing, Rgb cloth, int spill) {
    const Rgb skin{52000, 37000, 29000}, hair{14000, 9500, 7000};
    PamImage p{kW, kH, 3, 65535, std::vector<std::uint16_t>(std::size_t(kW) * kH * 3)};
    Noise noise;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const float head = ellipse(fx, fy, 48, 28, 12, 15);
            const float hairline = ellipse(fx, fy, 48, 19, 15, 11);
            const float neck = std::max(std::fabs(fx - 48) - 5, std::fabs(fy - 45) - 5);
            const float body = std::max(std::fabs(fx - 48) - 16 - (fy - 48) * 1.1f, 48 - fy);
            const float solid = std::min({head, neck, body});
            const float hairAlpha = std::clamp(0.5f - hairline / 6.0f, 0.0f, 1.0f) *
                                    std::clamp((30 - fy) / 6.0f, 0.0f, 1.0f);
            const float solidAlpha = std::clamp(0.5f - solid / 2.5f, 0.0f, 1.0f);
            const float a = std::max(solidAlpha, hairAlpha);
            const bool isHair = solidAlpha < hairAlpha || (hairline < 0 && fy < 22);
            Rgb s = isHair ? hair : solid == body ? cloth : skin;
            const float inside = std::max(0.0f, -std::min(solid, hairline));
            const float spread = 0.45f * std::exp(-inside / 3.0f);
            s[spill] += spread * (backing[spill] - s[spill]);

            const float spot = std::exp(-((fx - 20) * (fx - 20) + (fy - 14) * (fy - 14)) / 600.0f);
            const float corner = ((fx - 48) * (fx - 48) + (fy - 20) * (fy - 20)) / 9000.0f;
            const float light = 0.78f + 0.25f * fx / kW + 0.15f * spot - 0.25f * corner;
            for (int c = 0; c < 3; ++c) {
                const float v = a * s[c] + (1 - a) * backing[c] * light + noise(350);
                p.at(x, y, c) = std::uint16_t(std::clamp(v, 0.0f, 65535.0f));
            }
        }
    return p;
}

// RGB(A) bytes as a PNG through the toolkit's encoder.
void savePng(const fs::path& file, int w, int h, const std::vector<unsigned char>& rgb,
             const std::vector<unsigned char>* alpha) {
    wxImage image(w, h, false);
    std::copy(rgb.begin(), rgb.end(), image.GetData());
    if (alpha) {
        image.SetAlpha();
        std::copy(alpha->begin(), alpha->end(), image.GetAlpha());
    }
    if (!image.SaveFile(file.string(), wxBITMAP_TYPE_PNG))
        throw std::runtime_error(file.string() + ": cannot be written");
}

unsigned char byte(float v) {
    return static_cast<unsigned char>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// 80 x 48, opaque: a sky from deep blue to an orange horizon, a sun and a dark hill.
void sky(const fs::path& file) {
    const int w = 80, h = 48;
    std::vector<unsigned char> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float t = float(y) / (h - 1);
            float r = 40 + 210 * t, g = 70 + 90 * t, b = 170 - 110 * t;
            if (std::hypot(x - 58.0f, y - 20.0f) < 6) r = 255, g = 235, b = 150;
            if (y > 36 + 5 * std::sin(x * 0.15f)) r = 30 + x * 0.3f, g = 45, b = 25;
            rgb.insert(rgb.end(), {byte(r), byte(g), byte(b)});
        }
    savePng(file, w, h, rgb, nullptr);
}

// 64 x 40: a dark window frame with four clear panes inside a clear margin of 2 pixels;
// premultiplied (clear pixels are 0 in every channel).
void window(const fs::path& file) {
    const int w = 64, h = 40;
    std::vector<unsigned char> rgb, alpha;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= 2 && x < w - 2 && y >= 2 && y < h - 2;
            const bool bar = inside && (x < 6 || x >= w - 6 || y < 6 || y >= h - 6 ||
                                        std::abs(2 * x - w) < 4 || std::abs(2 * y - h) < 4);
            const unsigned char v = bar ? 60 : 0;
            rgb.insert(rgb.end(), {v, bar ? byte(45) : v, bar ? byte(35) : v});
            alpha.push_back(bar ? 255 : 0);
        }
    savePng(file, w, h, rgb, &alpha);
}

// 24 x 16: a translucent white label with a red dot and soft corners; straight alpha.
void badge(const fs::path& file) {
    const int w = 24, h = 16;
    std::vector<unsigned char> rgb, alpha;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const float dx = std::max(std::fabs(fx - 12) - 8, 0.0f);
            const float dy = std::max(std::fabs(fy - 8) - 4, 0.0f);
            const float a = std::clamp(4.5f - std::hypot(dx, dy), 0.0f, 1.0f);
            const bool dot = std::hypot(fx - 7, fy - 8) < 3.5f;
            rgb.insert(rgb.end(), {255, byte(dot ? 30 : 255), byte(dot ? 40 : 255)});
            alpha.push_back(byte(a * 200));
        }
    savePng(file, w, h, rgb, &alpha);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <tests/data/golden>\n", argv[0]);
        return 2;
    }
    const fs::path dir = argv[1];
    try {
        fs::create_directories(dir / "inputs");
        fs::create_directories(dir / "pictures");
        writePam(dir / "inputs" / "green.pam",
                 photograph({9000, 42000, 12000}, {8000, 9000, 21000}, 1));
        writePam(dir / "inputs" / "blue.pam",
                 photograph({6000, 14000, 46000}, {46000, 7000, 6000}, 2));

        wxInitializer toolkit;
        if (!toolkit.IsOk()) throw std::runtime_error("the toolkit cannot start");
        wxInitAllImageHandlers();
        sky(dir / "pictures" / "sky.png");
        window(dir / "pictures" / "window.png");
        badge(dir / "pictures" / "badge.png");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
