#pragma once
// Colour measures, region growing and keying a picture, shared by the automatic mask's methods.

#include <cstddef>
#include <cstdint>

#include "engine/memory.h"
#include "engine/types.h"

namespace automask_impl {

struct HueValue {
    float hue;   // normalised hue 0..1 (0 for greys)
    float value; // largest of R, G, B
};

HueValue hueValue(const pixeli& c);

// The hue difference, |hue a - hue b|: no wrap-around, so hues 0.99 and 0.01 differ by 0.98.
float hueDifference(const HueValue& a, const HueValue& b);

// Whether a pixel may join the region of a seed: hue difference below 1/36 and value difference
// below 6553.5.
bool similar(const HueValue& pixel, const HueValue& seed);

// max(R, G, B) - min(R, G, B) below max / 20 (integer division).
bool isGrey(const pixeli& c);

// Keys the picture against itself into matte, inside one begin/finish frame of the key.
void keyPicture(const pixeli* image, pixeli* matte, int width, int height, fixcoef* key);

// One bit per pixel, rows of (width + 7) / 8 bytes, the most significant bit first.
class RegionBitmap {
  public:
    RegionBitmap(int width, int height);
    void clear();
    bool test(int x, int y) const { return (bits_[index(x, y)] & (0x80u >> (x & 7))) != 0; }
    void set(int x, int y) { bits_[index(x, y)] |= static_cast<uint8_t>(0x80u >> (x & 7)); }

  private:
    size_t index(int x, int y) const { return size_t(y) * rowBytes_ + size_t(x) / 8; }

    size_t rowBytes_;
    VekScratch<uint8_t> bits_;
};

// The accepted colours of every region grown into it, in acceptance order, with channel sums.
class ColourAccumulator {
  public:
    explicit ColourAccumulator(size_t capacity);
    // False, and nothing stored, once the room is used up.
    bool add(const pixeli& c);
    size_t count() const { return count_; }
    const pixeli* colours() const { return colours_.get(); }
    // Each channel's sum over the count, truncated to 16 bits; needs count() > 0.
    pixeli average() const;

  private:
    VekScratch<pixeli> colours_;
    size_t count_ = 0;
    double sums_[4] = {};
};

// Grows the region of the seed (x, y) over similar pixels: forward sweeps (top-down,
// left to right, joining from the left or above) alternate with backward sweeps (bottom-up,
// right to left, joining from the right or below) until a pair of sweeps accepts nothing. The
// bitmap is cleared first and the seed marked without being accumulated; each accepted pixel's
// colour goes to the accumulator. A seed outside the picture grows nothing.
void growRegion(const pixeli* image, int width, int height, int x, int y, RegionBitmap& bitmap,
                ColourAccumulator& accepted);

} // namespace automask_impl
