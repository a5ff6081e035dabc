// Median of a 3x3 window by luminance, and the median pre-filter of sampled blocks.

#include <algorithm>
#include <utility>

#include "engine/composite.h"
#include "engine/memory.h"

namespace {

// Forgetful selection of the median of nine: the extremes of the first six are dropped, then each
// further pixel joins the survivors and the new extremes are dropped again. Step (i, j) swaps
// pixels i and j when j's luminance is below i's; the median ends in slot 1.
constexpr std::pair<int, int> kSteps[] = {{0, 3}, {1, 4}, {2, 5}, {0, 1}, {0, 2}, {4, 5}, {3, 5},
                                          {6, 1}, {2, 3}, {6, 2}, {6, 4}, {3, 4}, {1, 4}, {7, 1},
                                          {2, 3}, {7, 2}, {1, 3}, {1, 2}, {8, 2}, {8, 1}};

double luminance(double r, double g, double b) {
    return 0.299 * r + 0.5864 * g + 0.1146 * b;
}

template <class Pixel> Pixel select_median(Pixel* w) {
    for (const auto& [i, j] : kSteps)
        if (w[j].a < w[i].a) std::swap(w[i], w[j]);
    return w[1];
}

} // namespace

pixeli eval_median_pixel(pixeli window[9]) {
    for (int i = 0; i < 9; ++i) {
        const double l = luminance(window[i].r, window[i].g, window[i].b);
        window[i].a = uint16_t(std::clamp(static_cast<long>(l), 0L, 65535L));
    }
    return select_median(window);
}

pixelf eval_median_pixelf(pixelf window[9]) {
    for (int i = 0; i < 9; ++i)
        window[i].a = static_cast<float>(luminance(window[i].r, window[i].g, window[i].b));
    return select_median(window);
}

int vek_median_samples(const pixeli* samples, int a, int b, const fixcoef* key, pixeli** filtered) {
    *filtered = nullptr;
    if (!samples || a <= 0 || b <= 0) return 0;
    if (!key || !(key->flags & VEK_MEDIAN_SAMPLES) || a <= 2 || b <= 2) return a * b;
    const int w = a - 2, h = b - 2;
    auto* out = static_cast<pixeli*>(vek_malloc(size_t(w) * size_t(h) * sizeof(pixeli)));
    for (ptrdiff_t y = 0; y < h; ++y) {
        for (ptrdiff_t x = 0; x < w; ++x) {
            pixeli window[9];
            for (int dy = 0; dy < 3; ++dy)
                std::copy_n(samples + (y + dy) * a + x, 3, window + 3 * dy);
            out[y * w + x] = eval_median_pixel(window);
        }
    }
    *filtered = out;
    return w * h;
}
