// Automatic keys: detect the backing and shape the record from the image's own colours, clean a
// key from its own matte, and the white-screen variant driven by the colour analysis.

#include <algorithm>
#include <climits>
#include <cstdio>

#include "engine/coldetect.h"
#include "engine/detection.h"
#include "engine/drivers.h"
#include "engine/filters.h"
#include "engine/lighting.h"
#include "engine/memory.h"
#include "engine/record.h"
#include "engine/tools.h"

namespace {

constexpr float kInitialInner = 2550.0f; // inner radius before shaping
constexpr pixeli kWhite{65535, 65535, 65535, 65535};
constexpr int kAnalyzedColours = 10; // background and foreground colours asked of the analysis
constexpr int kFirstBackground = 5;
constexpr float kMaxSubjectLuma = 0.9f; // whiter colours belong to the white screen
constexpr float kSubjectAlpha = 0.8f;   // softened alpha above this marks subject
constexpr int kWhiteSoftening = 30;

bool usable(const pixeli* image, int width, int height, const fixcoef* key) {
    return image && key && width > 0 && height > 0;
}

size_t pixels(int width, int height) {
    return size_t(width) * size_t(height);
}

// dnt_out on one colour followed by its repair.
void keep_subject(const pixeli& colour, fixcoef* key) {
    dnt_out(&colour, 1, 1, key);
    remove_inconsistence(2, key);
}

void clear_backing(const pixeli& colour, fixcoef* key) {
    jut_in(&colour, 1, 1, key);
    remove_inconsistence(0, key);
}

// The key's matte of the image (alpha channel of the result); the record is prepared for it and
// its model instance released afterwards, also when the keying throws.
VekScratch<pixeli> key_matte(const pixeli* image, int width, int height, fixcoef* key) {
    struct Finish {
        fixcoef* key;
        ~Finish() { vekcoef_finish(key); }
    };
    VekScratch<pixeli> matte(pixels(width, height));
    vekcoef_begin(key);
    const Finish finish{key};
    doVekProc(image, matte.get(), nullptr, nullptr, width, height, key, nullptr);
    return matte;
}

// Detection, backing selection and histogram shaping shared by the automatic entries.
int autocompute_pixel_common(const pixeli* image, int width, int height, pixeli* outBacking,
                             pixeli* second, fixcoef* key, float innerWiden, float middleWiden,
                             float spillPush, float spillFactor, bool midSponge,
                             const int32_t* lower, const int32_t* upper) {
    if (!outBacking && !second) return -1;
    if (!key) return -1;
    pixeli backing = outBacking ? *outBacking : pixeli{0, 0, 0, 65535};
    if (autodetection_bgcolor(image, width, height, &backing, lower, upper) < 0) {
        std::fputs("velkey error: autodetection failed\n", stderr);
        return -1;
    }
    if (outBacking) {
        *outBacking = backing;
        velkey_select_bg_chromascreen(&backing, key);
    }

    const pixeli* source = image;
    VekScratch<pixeli> lit;
    const bool adjust = key->flags & VEK_ADJ_LIGHT;
    if (adjust) {
        lit = VekScratch<pixeli>(pixels(width, height));
        adjust_lighting_pass(image, lit.get(), width, height, key->light_grid, key->light_thresh,
                             key, nullptr, 0);
        source = lit.get();
    }
    std::fill_n(key->rad_in, VEK_NUM_AXES, kInitialInner);
    histogram_proc(&backing, source, width, height, key, false, true, innerWiden, middleWiden,
                   adjust, midSponge, 1, 1, spillPush, spillFactor);
    return 1;
}

// Luma of a 16-bit colour in 0..1.
double luma(const pixeli& c) {
    return 0.299 * (c.r / 65535.0f) + 0.5864 * (c.g / 65535.0f) + 0.1146 * (c.b / 65535.0f);
}

} // namespace

int autocompute_pixel(const pixeli* image, int width, int height, pixeli* outBacking,
                      pixeli* second, fixcoef* key, float innerWiden, float middleWiden,
                      float spillPush, float spillFactor, int midSponge, const int32_t* lower,
                      const int32_t* upper) {
    return autocompute_pixel_common(image, width, height, outBacking, second, key, innerWiden,
                                    middleWiden, spillPush, spillFactor, midSponge != 0, lower,
                                    upper);
}

int autocompute_pixel_chromascreen(const pixeli* image, int width, int height, pixeli* outBacking,
                                   pixeli* second, fixcoef* key, float innerWiden,
                                   float middleWiden, int midSponge) {
    return autocompute_pixel_common(image, width, height, outBacking, second, key, innerWiden,
                                    middleWiden, 1.0f, 1.02f, midSponge != 0, nullptr, nullptr);
}

int autocompute_pixel_spill(const pixeli* image, int width, int height, const pixeli* backing,
                            fixcoef* key, float innerWiden, float middleWiden, float spillPush,
                            float spillFactor) {
    if (!usable(image, width, height, key) || !backing) return -1;
    histogram_proc(backing, image, width, height, key, 0, 0, 1, 0, 0, innerWiden, middleWiden,
                   spillPush, spillFactor);
    return 1;
}

int autocompute_cleaner(const pixeli* image, int width, int height, pixeli* outBacking,
                        pixeli* second, fixcoef* key, float a, float b, float c, float d,
                        unsigned radius, int options) {
    if (!usable(image, width, height, key)) return -1;
    try {
        if (options & 1)
            autocompute_pixel_common(image, width, height, outBacking, second, key, a, b, 1.0f,
                                     1.0f, false, nullptr, nullptr);
        VekScratch<pixeli> matte = key_matte(image, width, height, key);
        const size_t n = pixels(width, height);
        VekScratch<pixeli> original(n);
        std::copy_n(matte.get(), n, original.get());
        const float softness = std::min(c, 0.99f);
        const int r = int(std::min(radius, unsigned(INT_MAX)));

        // Pixels the softening made more opaque are subject the key missed.
        if (options & 2) {
            doDefocusMask(matte.get(), width, height, r, 1, softness);
            for (size_t i = 0; i < n; ++i) {
                const float before = original[i].a / 65535.0f;
                if (before > d && before < matte[i].a / 65535.0f) keep_subject(image[i], key);
            }
        }
        // Pixels a further softening made more transparent are backing the key kept.
        if (options & 4) {
            doDefocusMask(matte.get(), width, height, r, 0, softness);
            for (size_t i = 0; i < n; ++i) {
                const float before = original[i].a / 65535.0f;
                if (before > 1.0f - d && before > matte[i].a / 65535.0f)
                    clear_backing(image[i], key);
            }
        }
    } catch (...) {
    }
    return 1;
}

int autocompute_pixel_whitescreen(const pixeli* image, int width, int height, pixeli* outBacking,
                                  pixeli* outSample, fixcoef* key) {
    if (!outBacking && !outSample) return -1;
    if (!usable(image, width, height, key)) return -1;
    pixeli colours[2 * kAnalyzedColours] = {}; // foreground colours, then background ones
    pixeli* foreground = colours;
    pixeli* background = colours + kAnalyzedColours;
    vek_analyze(image, width, height, kAnalyzedColours, kAnalyzedColours, background, foreground);
    velkey_select_bg(&kWhite, key);

    // Analysed colours that are not near white are subject.
    auto feed = [&](const pixeli& c) {
        if (!(luma(c) < double(kMaxSubjectLuma))) return;
        keep_subject(c, key);
        if (outSample) *outSample = c;
    };
    for (int i = 0; i < kFirstBackground; ++i)
        feed(background[i]);
    for (const pixeli& c : colours)
        feed(c);
    if (outBacking) outBacking->r = outBacking->g = outBacking->b = 65535;

    // Whatever the softened matte calls solid is subject too.
    VekScratch<pixeli> matte = key_matte(image, width, height, key);
    doDefocusMask(matte.get(), width, height, kWhiteSoftening, 1, 0.0f);
    const size_t n = pixels(width, height);
    for (size_t i = 0; i < n; ++i)
        if (matte[i].a / 65535.0f > kSubjectAlpha) keep_subject(image[i], key);
    return 1;
}
