// The edge colour stage of the render: the estimate on the work region, the key's spill
// removal on it, and the result in the mixed pixels.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "plugin/edge_colour.h"
#include "plugin/kernels.h"

namespace {

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;

// Bands of rows estimated on their own (side by side on the job runner's slices), each with a
// margin of picture around its mixed pixels.
constexpr std::int32_t kBand = 128;
constexpr std::int32_t kMargin = 16;

// Alpha change to the four neighbours, summed, from which the estimate is trusted fully.
constexpr float kTiedChange = 0.25f;

template <class T> constexpr float kTop = std::is_same_v<T, float> ? 1.0f : 65535.0f;

template <class T> bool mixed(const T* p) {
    return p[3] > T(0) && p[3] < T(kTop<T>);
}

// The estimate over region r of the work buffer, written into the mixed pixels of rows (inside
// r); only colours of those rows change, so bands can run side by side.
template <class T>
void estimate(const VelkeyWrapper& state, const ImageBuffer& picture, ImageBuffer& work,
              const VRect& r, const VRect& rows) {
    const int w = int(r.width()), h = int(r.height());
    const int y0 = rows.top - r.top, y1 = rows.bottom - r.top;
    std::size_t count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < w; ++x)
            count += mixed(work.pixel<T>(r.left + x, r.top + y));
    if (count == 0) return;

    // The picture over the work region as R, G, B floats, the matte beside it.
    ImageBuffer source;
    source.allocate(r, std::is_same_v<T, float> ? 32 : 16, 4, true);
    toWorkingJob(ConvertRecord{&source, r, &picture, {}}, 0, 1, 0);
    std::vector<float> rgb(std::size_t(w) * h * 3), alpha(std::size_t(w) * h), f(rgb.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const T* s = source.pixel<T>(r.left + x, r.top + y);
            for (int c = 0; c < 3; ++c)
                rgb[i * 3 + c] = float(s[c]) / kTop<T>;
            alpha[i] = float(work.pixel<T>(r.left + x, r.top + y)[3]) / kTop<T>;
        }
    estimateForeground({rgb.data(), alpha.data(), w, h}, f.data());

    // The estimates of the mixed pixels as opaque pixels, keyed for their spill.
    using Pixel = std::conditional_t<std::is_same_v<T, float>, pixelf, pixeli>;
    std::vector<Pixel> estimates, keyed(count);
    estimates.reserve(count);
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < w; ++x) {
            if (!mixed(work.pixel<T>(r.left + x, r.top + y))) continue;
            const float* e = &f[(std::size_t(y) * w + x) * 3];
            if constexpr (std::is_same_v<T, float>)
                estimates.push_back({e[0], e[1], e[2], 1.0f});
            else
                estimates.push_back({std::uint16_t(e[0] * 65535.0f + 0.5f),
                                     std::uint16_t(e[1] * 65535.0f + 0.5f),
                                     std::uint16_t(e[2] * 65535.0f + 0.5f), 65535});
        }
    VelkeyKeySet keys = state.keySet;
    int rc;
    if constexpr (std::is_same_v<T, float>) {
        std::vector<Pixel> copy = estimates, background(count, Pixel{});
        rc = state.keyFloat(keys, copy.data(), background.data(), keyed.data(), int(count), 1);
    } else {
        rc = state.key16(keys, estimates.data(), nullptr, keyed.data(), int(count), 1);
    }
    if (rc != 1) return;
    // Where the matte is flat (inside glass or a veil) nothing ties F to the neighbours and the
    // estimate is weak; the keyed colour, on the key's surface, is kept there in proportion.
    std::size_t k = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < w; ++x) {
            T* p = work.pixel<T>(r.left + x, r.top + y);
            if (!mixed(p)) continue;
            const Pixel& o = keyed[k++];
            if (!(o.a > 0)) continue; // the key calls the estimate backing
            const float a = alpha[std::size_t(y) * w + x];
            const float change = std::fabs(a - alpha[std::size_t(y) * w + std::max(x - 1, 0)]) +
                                 std::fabs(a - alpha[std::size_t(y) * w + std::min(x + 1, w - 1)]) +
                                 std::fabs(a - alpha[std::size_t(std::max(y - 1, 0)) * w + x]) +
                                 std::fabs(a - alpha[std::size_t(std::min(y + 1, h - 1)) * w + x]);
            const float trust = std::min(1.0f, change / kTiedChange);
            const float estimate[3] = {float(o.r), float(o.g), float(o.b)};
            for (int c = 0; c < 3; ++c)
                p[c] = T(estimate[c] * trust + float(p[c]) * (1 - trust));
        }
}

} // namespace

void estimateEdgeColours(Nw::Host::System::Thread& runner, const VelkeyWrapper& state,
                         const ImageBuffer& picture, ImageBuffer& work) {
    const VRect& b = work.bounds();
    const int bands = int((b.height() + kBand - 1) / kBand);
    const bool isFloat = work.bitsPerChannel() == 32;
    // Each slice takes the next band as it becomes free: a band of hair costs many times one of
    // plain backing.
    std::atomic<int> next{0};
    runner.thread(
        [&](std::size_t, std::size_t, std::size_t) {
            for (int k = next++; k < bands; k = next++) {
                const VRect rows{b.left, b.top + k * kBand, b.right,
                                 std::min(b.bottom, b.top + (k + 1) * kBand)};
                // The band's rows and margin, narrowed to the columns of its mixed pixels.
                VRect r{b.left, std::max(b.top, rows.top - kMargin), b.right,
                        std::min(b.bottom, rows.bottom + kMargin)};
                std::int32_t first = b.right, last = b.left - 1;
                for (std::int32_t y = rows.top; y < rows.bottom; ++y)
                    for (std::int32_t x = b.left; x < b.right; ++x) {
                        const bool m = isFloat ? mixed(work.pixel<float>(x, y))
                                               : mixed(work.pixel<std::uint16_t>(x, y));
                        if (m) first = std::min(first, x), last = std::max(last, x);
                    }
                if (last < first) continue;
                r.left = std::max(b.left, first - kMargin);
                r.right = std::min(b.right, last + 1 + kMargin);
                if (isFloat)
                    estimate<float>(state, picture, work, r, rows);
                else
                    estimate<std::uint16_t>(state, picture, work, r, rows);
            }
        },
        0);
}
