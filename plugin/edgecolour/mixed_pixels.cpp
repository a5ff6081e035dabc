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

template <class T> using Pixel = std::conditional_t<std::is_same_v<T, float>, pixelf, pixeli>;

// The estimate over region r of the work buffer, written into the mixed pixels of rows (inside
// r); only colours of those rows change, so bands can run side by side.
template <class T>
void estimate(const VelkeyWrapper& state, const ImageBuffer& picture, ImageBuffer& work,
              const VRect& r, const VRect& rows, EdgeColourSlice& band) {
    const int w = int(r.width()), h = int(r.height());
    const int y0 = rows.top - r.top, y1 = rows.bottom - r.top;
    const auto workRow = [&](int y) { return work.pixel<T>(r.left, r.top + y); };
    std::size_t count = 0;
    for (int y = y0; y < y1; ++y) {
        const T* p = workRow(y);
        for (int x = 0; x < w; ++x)
            count += mixed(p + x * 4);
    }
    if (count == 0) return;

    // The picture over the work region as R, G, B floats, the matte beside it.
    ImageBuffer source;
    source.allocate(r, std::is_same_v<T, float> ? 32 : 16, 4, true);
    toWorkingJob(ConvertRecord{&source, r, &picture, {}}, 0, 1, 0);
    band.rgb.resize(std::size_t(w) * h * 3), band.alpha.resize(std::size_t(w) * h);
    float* rgb = band.rgb.data();
    float* alpha = band.alpha.data();
    for (int y = 0; y < h; ++y) {
        const T* s = source.pixel<T>(r.left, r.top + y);
        const T* p = workRow(y);
        for (int x = 0; x < w; ++x, s += 4, p += 4, rgb += 3) {
            for (int c = 0; c < 3; ++c)
                rgb[c] = float(s[c]) / kTop<T>;
            *alpha++ = float(p[3]) / kTop<T>;
        }
    }
    band.estimator.estimate({band.rgb.data(), band.alpha.data(), w, h});

    // The estimates of the mixed pixels as opaque pixels, keyed for their spill.
    std::vector<Pixel<T>> estimates, keyed(count);
    estimates.reserve(count);
    for (int y = y0; y < y1; ++y) {
        const T* p = workRow(y);
        for (int x = 0; x < w; ++x) {
            if (!mixed(p + x * 4)) continue;
            const float* e = band.estimator.foreground(std::size_t(y) * w + x);
            if constexpr (std::is_same_v<T, float>)
                estimates.push_back({e[0], e[1], e[2], 1.0f});
            else
                estimates.push_back({std::uint16_t(e[0] * 65535.0f + 0.5f),
                                     std::uint16_t(e[1] * 65535.0f + 0.5f),
                                     std::uint16_t(e[2] * 65535.0f + 0.5f), 65535});
        }
    }
    VelkeyKeySet keys = state.keySet;
    int rc;
    if constexpr (std::is_same_v<T, float>) {
        // The float key rescales its input in place; the estimates are not read again.
        std::vector<Pixel<T>> background(count);
        rc = state.keyFloat(keys, estimates.data(), background.data(), keyed.data(), int(count), 1);
    } else {
        rc = state.key16(keys, estimates.data(), nullptr, keyed.data(), int(count), 1);
    }
    if (rc != 1) return;
    // Where the matte is flat (inside glass or a veil) nothing ties F to the neighbours and the
    // estimate is weak; the keyed colour, on the key's surface, is kept there in proportion.
    alpha = band.alpha.data();
    const Pixel<T>* o = keyed.data();
    for (int y = y0; y < y1; ++y) {
        T* p = workRow(y);
        const float* a = alpha + std::size_t(y) * w;
        const float* up = alpha + std::size_t(std::max(y - 1, 0)) * w;
        const float* down = alpha + std::size_t(std::min(y + 1, h - 1)) * w;
        for (int x = 0; x < w; ++x, p += 4) {
            if (!mixed(p)) continue;
            const Pixel<T>& k = *o++;
            if (!(k.a > 0)) continue; // the key calls the estimate backing
            const float change = std::fabs(a[x] - a[std::max(x - 1, 0)]) +
                                 std::fabs(a[x] - a[std::min(x + 1, w - 1)]) +
                                 std::fabs(a[x] - up[x]) + std::fabs(a[x] - down[x]);
            const float trust = std::min(1.0f, change / kTiedChange);
            const float estimate[3] = {float(k.r), float(k.g), float(k.b)};
            for (int c = 0; c < 3; ++c)
                p[c] = T(estimate[c] * trust + float(p[c]) * (1 - trust));
        }
    }
}

template <class T>
void estimateBands(Nw::Host::System::Thread& runner, const VelkeyWrapper& state,
                   const ImageBuffer& picture, ImageBuffer& work, EdgeColourMemory& memory) {
    const VRect& b = work.bounds();
    const int bands = int((b.height() + kBand - 1) / kBand);
    // Each slice takes the next band as it becomes free: a band of hair costs many times one of
    // plain backing.
    std::atomic<int> next{0};
    const std::size_t slices = runner.getMaxThreads();
    if (memory.size() < slices) memory.resize(slices);
    runner.thread(
        [&](std::size_t slice, std::size_t, std::size_t) {
            EdgeColourSlice& band = memory[slice];
            for (int k = next++; k < bands; k = next++) {
                const VRect rows{b.left, b.top + k * kBand, b.right,
                                 std::min(b.bottom, b.top + (k + 1) * kBand)};
                // The band's rows and margin, narrowed to the columns of its mixed pixels.
                VRect r{b.left, std::max(b.top, rows.top - kMargin), b.right,
                        std::min(b.bottom, rows.bottom + kMargin)};
                std::int32_t first = b.right, last = b.left - 1;
                for (std::int32_t y = rows.top; y < rows.bottom; ++y) {
                    const T* p = work.pixel<T>(b.left, y);
                    for (std::int32_t x = b.left; x < b.right; ++x, p += 4)
                        if (mixed(p)) first = std::min(first, x), last = std::max(last, x);
                }
                if (last < first) continue;
                r.left = std::max(b.left, first - kMargin);
                r.right = std::min(b.right, last + 1 + kMargin);
                estimate<T>(state, picture, work, r, rows, band);
            }
        },
        slices);
}

} // namespace

void estimateEdgeColours(Nw::Host::System::Thread& runner, const VelkeyWrapper& state,
                         const ImageBuffer& picture, ImageBuffer& work, EdgeColourMemory& memory) {
    if (work.bitsPerChannel() == 32)
        estimateBands<float>(runner, state, picture, work, memory);
    else
        estimateBands<std::uint16_t>(runner, state, picture, work, memory);
}
