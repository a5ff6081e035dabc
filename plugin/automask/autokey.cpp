// The automatic key: corner regions give the backing and a first key, whose matte sorts the
// picture into backing, subject and the band between them.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/velkey.h"
#include "plugin/automask.h"
#include "plugin/automask/regions.h"
#include "plugin/filters.h"

using namespace automask_impl;

namespace {

constexpr size_t kSampleStep = 16; // the tools see the first and every 16th sample of a list

// Erodes or dilates width x height pixels with a window x window square; src may be dst.
void minimax(bool erode, const Lirra_Environ& env, const pixeli* src, pixeli* dst, pixeli* scratch,
             int width, int height, int window) {
    const FilterRect all{0, 0, width, height};
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * std::ptrdiff_t(sizeof(pixeli));
    MinimaxRequest r{env,
                     {reinterpret_cast<const uint16_t*>(src), all, stride, 4},
                     {reinterpret_cast<uint16_t*>(dst), all, stride, 4},
                     {reinterpret_cast<uint16_t*>(scratch), all, stride, 4},
                     all,
                     all,
                     window,
                     window};
    erode ? minimaxErode(r) : minimaxDilate(r);
}

// Collects the first and every 16th pixel that passes the test, in row order, into samples.
template <class Test>
int pickSamples(const pixeli* image, size_t pixels, pixeli* samples, Test test) {
    size_t found = 0, n = 0;
    for (size_t i = 0; i < pixels; ++i)
        if (test(i) && found++ % kSampleStep == 0) samples[n++] = image[i];
    return static_cast<int>(n);
}

} // namespace

bool autoKey(const pixeli* image, int width, int height, const Lirra_Environ& env, pixeli* colour,
             fixcoef* key, float radius) {
    if (!image || !colour || !key || width < 16 || height < 16) return false;
    const size_t pixels = size_t(width) * size_t(height);
    // The sample list is reused as the filters' scratch image once the first key is made.
    VekScratch<pixeli> samples(pixels);

    // 1. Backing regions of both upper corners into one accumulator; each region leaves out
    //    its seed, so both fit into 2 (w h - 1) colours.
    pixeli average;
    {
        ColourAccumulator accepted(2 * (pixels - 1));
        {
            RegionBitmap bitmap(width, height);
            growRegion(image, width, height, 10, 10, bitmap, accepted);
            growRegion(image, width, height, width - 10, 10, bitmap, accepted);
        }
        if (accepted.count() == 0) return false;
        average = accepted.average();
        *colour = average;

        // 2. First key: the backing shape, cleared over the region colours.
        if (isGrey(average))
            velkey_select_bg(&average, key);
        else
            velkey_select_bg_chromascreen(&average, key);
        size_t n = 0;
        for (size_t i = 0; i < accepted.count(); i += kSampleStep)
            samples[n++] = accepted.colours()[i];
        jut_in(samples.get(), static_cast<int>(n), 1, key);
        remove_inconsistence(0, key);
    }
    // Window D + 3 for D = int(min(w, h) radius / 4 + 0.5), 4 when D < 1. Beyond twice the
    // picture's size a window covers it from every position, which bounds odd radii.
    const double d = std::min(width, height) * double(radius) * 0.25 + 0.5;
    const int window = !(d >= 1) ? 4 : int(std::min(d, 2.0 * std::max(width, height))) + 3;

    // 3. Keep what is clearly not backing: far off its hue, or opaque and far off its value.
    VekScratch<pixeli> matte(pixels);
    keyPicture(image, matte.get(), width, height, key);
    const HueValue backing = hueValue(average);
    int n = pickSamples(image, pixels, samples.get(), [&](size_t i) {
        const HueValue p = hueValue(image[i]);
        return hueDifference(p, backing) > 1.0f / 6.0f ||
               (matte[i].a > 16383 && std::fabs(p.value - backing.value) > 16383.75f);
    });
    dnt_out(samples.get(), n, 1, key);
    remove_inconsistence(2, key);

    // 4. The classifying matte; then the shape starts again around the backing.
    keyPicture(image, matte.get(), width, height, key);
    velkey_select_bg_chromascreen(&average, key);

    // 5. Sure background: still clear after a 3 x 3 erosion and a dilation by the window.
    VekScratch<pixeli> filtered(pixels);
    minimax(true, env, matte.get(), filtered.get(), samples.get(), width, height, 3);
    minimax(false, env, filtered.get(), filtered.get(), samples.get(), width, height, window);
    n = pickSamples(image, pixels, samples.get(), [&](size_t i) { return filtered[i].a == 0; });
    jut_in(samples.get(), n, 1, key);
    remove_inconsistence(0, key);

    // 6. Sure foreground: still opaque after a 3 x 3 dilation and an erosion by the window.
    minimax(false, env, matte.get(), filtered.get(), samples.get(), width, height, 3);
    minimax(true, env, filtered.get(), filtered.get(), samples.get(), width, height, window);
    n = pickSamples(image, pixels, samples.get(), [&](size_t i) { return filtered[i].a == 65535; });
    dnt_out(samples.get(), n, 1, key);
    remove_inconsistence(2, key);
    return true;
}
