// Hue and value, region growing from a seed, the colour accumulator, keying a picture.

#include "plugin/automask/regions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/velkey.h"

namespace automask_impl {

// Hue uses the usual six-sector formula: offset 0, 2 or 4 by the largest channel, divided by 6 and
// wrapped into [0, 1). Value is the largest channel. Pure green (0, 65535, 0) gives hue 2/6 = 1/3;
// a grey gives hue 0.
HueValue hueValue(const pixeli& c) {
    const float r = c.r, g = c.g, b = c.b;
    const float max = std::max({r, g, b});
    const float delta = max - std::min({r, g, b});
    float hue = 0.0f;
    if (delta != 0.0f) {
        if (r == max)
            hue = (g - b) / delta;
        else if (g == max)
            hue = (b - r) / delta + 2.0f;
        else
            hue = (r - g) / delta + 4.0f;
    }
    hue /= 6.0f;
    if (hue < 0.0f) hue += 1.0f;
    return {hue, max};
}

// A plain difference with no wrap at 1, so hues 0.98 and 0.02 differ by 0.96.
float hueDifference(const HueValue& a, const HueValue& b) {
    return std::fabs(a.hue - b.hue);
}

// Hue within 1/36 of the circle and value within a tenth of full scale.
bool similar(const HueValue& pixel, const HueValue& seed) {
    return hueDifference(pixel, seed) < 0.027777778f &&
           std::fabs(pixel.value - seed.value) < 6553.5f;
}

// Integer division: max 40000 allows a spread below 2000. All-zero black gives 0 < 0, so it is not
// grey.
bool isGrey(const pixeli& c) {
    const int max = std::max({c.r, c.g, c.b});
    return max - std::min({c.r, c.g, c.b}) < max / 20;
}

// Rows are padded to whole bytes: a width of 17 takes 3 bytes per row.
RegionBitmap::RegionBitmap(int width, int height)
    : rowBytes_((size_t(width) + 7) / 8), bits_(rowBytes_ * size_t(height)) {
    clear();
}

void RegionBitmap::clear() {
    std::memset(bits_.get(), 0, bits_.size());
}

ColourAccumulator::ColourAccumulator(size_t capacity) : colours_(capacity) {}

// At capacity the colour goes into neither the list nor the sums, and growRegion then leaves the
// pixel unmarked.
bool ColourAccumulator::add(const pixeli& c) {
    if (count_ == colours_.size()) return false;
    colours_[count_++] = c;
    sums_[0] += c.r, sums_[1] += c.g, sums_[2] += c.b, sums_[3] += c.a;
    return true;
}

// Channels truncate toward zero. Callers need count() above zero, as autoKey checks.
pixeli ColourAccumulator::average() const {
    const double n = double(count_);
    auto channel = [&](int i) { return static_cast<uint16_t>(sums_[i] / n); };
    return {channel(0), channel(1), channel(2), channel(3)};
}

void growRegion(const pixeli* image, int width, int height, int x, int y, RegionBitmap& bitmap,
                ColourAccumulator& accepted) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    // The bitmap is cleared for each seed, but accepted keeps every seed's colours. The seed is
    // marked yet never added.
    bitmap.clear();
    bitmap.set(x, y);
    const HueValue seed = hueValue(image[size_t(y) * width + x]);

    // Accepts an unmarked pixel next to the region when it is similar to the seed.
    auto visit = [&](int px, int py, bool nextToRegion) {
        if (!nextToRegion || bitmap.test(px, py)) return false;
        const pixeli& c = image[size_t(py) * width + px];
        if (!similar(hueValue(c), seed) || !accepted.add(c)) return false;
        bitmap.set(px, py);
        return true;
    };

    // Forward sweeps grow from left and upper neighbours, backward sweeps from right and lower
    // ones. They repeat until a pair adds nothing, and every test compares with the seed, not the
    // neighbour.
    bool grew = true;
    while (grew) {
        grew = false;
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
                grew |= visit(px, py,
                              (px > 0 && bitmap.test(px - 1, py)) ||
                                  (py > 0 && bitmap.test(px, py - 1)));
        for (int py = height - 1; py >= 0; --py)
            for (int px = width - 1; px >= 0; --px)
                grew |= visit(px, py,
                              (px + 1 < width && bitmap.test(px + 1, py)) ||
                                  (py + 1 < height && bitmap.test(px, py + 1)));
    }
}

void keyPicture(const pixeli* image, pixeli* matte, int width, int height, fixcoef* key) {
    struct Frame {
        fixcoef* key;
        ~Frame() { vekcoef_finish(key); }
    };
    vekcoef_begin(key);
    // Its destructor pairs vekcoef_begin with vekcoef_finish even when doVekProc throws.
    const Frame frame{key};
    doVekProc(image, matte, image, nullptr, width, height, key, nullptr);
}

} // namespace automask_impl
