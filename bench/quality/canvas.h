#pragma once
// Drawing with exact coverage for the quality scenes: premultiplied RGBA float layers, shapes
// given by their signed distance and drawn with 4 x 4 supersampling, anti-aliased strands whose
// area stays right below a pixel's width, "over", blurs in premultiplied form, and a
// deterministic noise source.

#include <cstdint>
#include <functional>
#include <vector>

namespace quality {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

// A premultiplied RGBA layer, row-major, 4 floats per pixel in 0..1.
struct Layer {
    int width = 0, height = 0;
    std::vector<float> px;

    Layer(int w, int h) : width(w), height(h), px(std::size_t(w) * std::size_t(h) * 4, 0.0f) {}
    float* at(int x, int y) { return &px[(std::size_t(y) * std::size_t(width) + x) * 4]; }
    const float* at(int x, int y) const {
        return &px[(std::size_t(y) * std::size_t(width) + x) * 4];
    }
};

// Signed distance in pixels at (x, y): negative inside the shape.
using Distance = std::function<float(float x, float y)>;
// Straight colour of the shape at (x, y).
using Paint = std::function<Rgb(float x, float y)>;

// Draws a shape "over" the layer: each pixel's coverage is the mean of 4 x 4 box-filtered
// samples, times opacity. box limits the work to x0 <= x < x1, y0 <= y < y1.
void drawShape(Layer& layer, const Distance& distance, const Paint& paint, float opacity, int x0,
               int y0, int x1, int y1);
void drawShape(Layer& layer, const Distance& distance, const Paint& paint, float opacity = 1.0f);

// A strand along the polyline points (x, y pairs) of the given width in pixels, possibly far
// below one: its coverage keeps the strand's area, min(width, sample) per sample spacing.
void drawStrand(Layer& layer, const std::vector<float>& points, float width, Rgb colour,
                float opacity = 1.0f);

// top "over" bottom, in place in bottom.
void over(Layer& bottom, const Layer& top);

// Horizontal motion blur over length pixels and a disc of the given radius (defocus), both on
// the premultiplied values.
void motionBlur(Layer& layer, int length);
void defocus(Layer& layer, float radius);

// Splitmix64 with Box-Muller: the same numbers on every machine for a seed.
class Noise {
  public:
    explicit Noise(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next();
    float uniform(); // [0, 1)
    float gaussian();

  private:
    std::uint64_t s_;
};

// Smooth value noise in about -1..1 with features about cell pixels apart.
class ValueNoise {
  public:
    ValueNoise(std::uint64_t seed, float cell);
    float operator()(float x, float y) const;

  private:
    float lattice(int i, int j) const;
    std::uint64_t seed_;
    float cell_;
};

// Distance helpers.
float ellipse(float x, float y, float cx, float cy, float rx, float ry);
float roundedBox(float x, float y, float cx, float cy, float hw, float hh, float radius);

} // namespace quality
