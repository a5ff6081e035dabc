/*
 * Applies light wrap to a keyed RGBA work buffer in three stages. First it fills a wrap source
 * buffer from the background picture or colour and the work buffer's matte, then blurs that buffer
 * in place with gaussianBlur, then blends the blurred wrap into the work buffer pixel by pixel. A
 * single template, lightWrap, does the stages, and a pipeline struct supplies each bit depth's
 * rules: the source pixel, the wrap alpha, the blend, the no-wrap alpha and whether zero-amount
 * pixels can be skipped. The four public entry points only choose the pipeline. The rows of each
 * stage are split over the runner's slices, and the wrap source lives in an aligned buffer owned
 * by one call.
 */
#include "plugin/pictures/lightwrap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/system/aligned_buffer.h"
#include "framework/system/exceptions.h"

namespace {

using Nw::Host::System::Thread;

// The pixel rules of one pipeline: Work is the work buffer's channel type, Wrap the wrap
// source's. kSkipsZero: blend() leaves pixels whose amount is 0 alone, the blend being the
// identity there. In float it is not quite (Add clamps to 1; signed zeros and NaN may change), so
// every pixel is blended.
struct FloatPipeline {
    using Work = float;
    using Wrap = float;
    static constexpr bool kSkipsZero = false;
    static float background(float v) { return v; }
    // A matte of 0.25 gives a wrap alpha of 0.75.
    static float wrapAlpha(float matte) { return 1 - matte; }
    // Premultiplies the background by the wrap alpha: a background of 0.8 under a matte of 0.25
    // gives a colour of 0.6 and an alpha of 0.75.
    static void source(const float* bg, float matte, float* out) {
        const float ia = wrapAlpha(matte);
        for (int i = 0; i < 3; ++i)
            out[i] = bg[i] * ia;
        out[3] = ia;
    }
    static constexpr float kNoWrap = 1; // unblurred alpha where there is no wrap source
    static void blend(LightWrapMode mode, float* x, const float* blurred, float unblurred,
                      double b) {
        float c[3] = {blurred[0], blurred[1], blurred[2]};
        const float wa = blurred[3];
        // Un-premultiplies only when the alpha is positive and not below any channel, so the
        // result stays within 0..1; otherwise the blurred colour is used as it is. For example,
        // 0.3 over an alpha of 0.5 gives 0.6.
        if (wa > 0 && wa >= c[0] && wa >= c[1] && wa >= c[2])
            for (float& v : c)
                v /= wa;
        // unblurred is 1 - matte, so the amount is matte x wa x b; kNoWrap gives 0. A matte of
        // 0.8, wa of 0.5 and b of 0.5 give 0.2.
        blendLightWrap(mode, x, c, static_cast<float>((1 - unblurred) * wa * b));
    }
};

struct Pipeline16 {
    using Work = uint16_t;
    using Wrap = uint16_t;
    static constexpr bool kSkipsZero = true;
    static uint16_t background(uint16_t v) { return v; }
    static uint16_t wrapAlpha(uint16_t matte) { return static_cast<uint16_t>(65535u - matte); }
    static void source(const uint16_t* bg, uint16_t matte, uint16_t* out) {
        const uint32_t ia = wrapAlpha(matte);
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<uint16_t>(bg[i] * ia / 65535u);
        out[3] = static_cast<uint16_t>(ia);
    }
    static constexpr uint16_t kNoWrap = 65535;
    static void blend(LightWrapMode mode, uint16_t* x, const uint16_t* blurred, uint16_t unblurred,
                      double b) {
        const uint32_t wa = blurred[3];
        if (wa == 0 || unblurred == kNoWrap) return; // the amount is 0
        // A full matte (unblurred 0) with wa 65535 and b 0.5 gives 32767.5, truncated to 32767.
        const auto k = static_cast<uint32_t>((65535.0 - unblurred) * wa * b / 65535);
        if (k == 0) return;
        uint16_t c[3] = {blurred[0], blurred[1], blurred[2]};
        if (wa >= c[0] && wa >= c[1] && wa >= c[2])
            for (uint16_t& v : c)
                v = static_cast<uint16_t>(v * 65535u / wa);
        blendLightWrap(mode, x, c, k);
    }
};

struct Pipeline8 {
    using Work = uint16_t;
    using Wrap = uint8_t;
    static constexpr bool kSkipsZero = true;
    static uint8_t background(uint8_t v) { return v; }
    // The 16-bit background is reduced to its high byte: 40000 gives 156.
    static uint8_t background(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
    static uint8_t wrapAlpha(uint16_t matte) {
        // Dividing by 257 maps 65535 to 255: a matte of 1000 leaves 64535, giving 251 after
        // truncation.
        return static_cast<uint8_t>((65535u - matte) / 257u);
    }
    static void source(const uint8_t* bg, uint16_t matte, uint8_t* out) {
        // The colour is scaled by the full 16-bit inverse matte, not by the 8-bit alpha, so colour
        // and alpha truncate separately.
        const uint32_t ia = 65535u - matte;
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<uint8_t>(bg[i] * ia / 65535u);
        out[3] = wrapAlpha(matte);
    }
    static constexpr uint8_t kNoWrap = 255;
    static void blend(LightWrapMode mode, uint16_t* x, const uint8_t* blurred, uint8_t unblurred,
                      double b) {
        const uint32_t wa = blurred[3];
        if (wa == 0 || unblurred == kNoWrap) return; // the amount is 0
        // The factor 257 / 255 widens the amount to 16-bit scale: unblurred 0, wa 255 and b 1 give
        // 65535.
        const auto k = static_cast<uint32_t>((255.0 - unblurred) * wa * b * 257 / 255);
        if (k == 0) return;
        uint32_t c[3] = {blurred[0], blurred[1], blurred[2]};
        if (wa >= c[0] && wa >= c[1] && wa >= c[2])
            for (uint32_t& v : c)
                v = v * 255u / wa;
        // After un-premultiplying, each channel is at most 255, and multiplying by 257 maps 255 to
        // 65535.
        const uint16_t wide[3] = {static_cast<uint16_t>(c[0] * 257u),
                                  static_cast<uint16_t>(c[1] * 257u),
                                  static_cast<uint16_t>(c[2] * 257u)};
        blendLightWrap(mode, x, wide, k);
    }
};

// Calls fn(y) for every row of [y0, y1), the rows split over the runner's slices.
template <class F> void forRows(Thread& runner, int64_t y0, int64_t y1, const F& fn) {
    const int64_t h = y1 - y0;
    if (h <= 0) return;
    runner.thread(
        [&](std::size_t i, std::size_t n, std::size_t) {
            // Slice i of n takes rows from y0 + h·i/n up to y0 + h·(i+1)/n, so neighbouring slices
            // meet exactly and every row runs once: h = 10 and n = 3 give 0..3, 3..6 and 6..10.
            const int64_t lo = y0 + h * static_cast<int64_t>(i) / static_cast<int64_t>(n);
            const int64_t hi = y0 + h * static_cast<int64_t>(i + 1) / static_cast<int64_t>(n);
            for (int64_t y = lo; y < hi; ++y)
                fn(y);
        },
        0);
}

FilterRect widened(const FilterRect& r, int64_t n) {
    auto clamp32 = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    // Widening is done in 64 bits and clamped back, so a rectangle near the int32 limits does not
    // overflow.
    return {clamp32(r.x0 - n), clamp32(r.y0 - n), clamp32(r.x1 + n), clamp32(r.y1 + n)};
}

// Whether the matte is 0 all over the work region, or full all over. Then the amount is 0 at
// every pixel: there is no foreground to wrap, or a wrap source of zeros, whose blur is zeros.
template <class W> bool uniformMatte(FilterImage<W> work, W full) {
    const W first = work.at(work.bounds.x0, work.bounds.y0)[3];
    // A first pixel that is neither 0 nor full settles the answer at once; otherwise every matte
    // is compared with it.
    if (first != 0 && first != full) return false;
    for (int64_t y = work.bounds.y0; y < work.bounds.y1; ++y) {
        const W* p = work.at(work.bounds.x0, y) + 3;
        for (int64_t x = work.bounds.x0; x < work.bounds.x1; ++x, p += 4)
            if (*p != first) return false;
    }
    return true;
}

template <class P, class B>
void lightWrap(Thread& runner, FilterImage<typename P::Work> work,
               const LightWrapBackground<B>& background, const LightWrapSettings& s) {
    using Wrap = typename P::Wrap;
    const auto& pic = background.picture;
    // Both buffers are checked before anything is allocated or written.
    if (work.channels != 4 || !work.addressable())
        throw Nw::Exception("lightWrap", "the work buffer is not an addressable RGBA image");
    if (pic.data && ((pic.channels != 3 && pic.channels != 4) || !pic.addressable()))
        throw Nw::Exception("lightWrap", "the background is not an addressable RGB(A) image");
    // An unknown blend mode, a sigma that is not a positive finite number, or an empty work region
    // returns with the work buffer unchanged.
    if (s.blendMode < 0 || s.blendMode > static_cast<int>(LightWrapMode::Color)) return;
    if (!(s.sigma > 0) || !std::isfinite(s.sigma) || work.bounds.empty()) return;
    // Only the integer pipelines take this shortcut, since kSkipsZero is false for float.
    if (P::kSkipsZero && uniformMatte(work, std::numeric_limits<typename P::Work>::max())) return;
    const auto mode = static_cast<LightWrapMode>(s.blendMode);
    // 50 gives 0.5, 150 gives 1.0 and NaN gives 0.
    const double b = std::isnan(s.brightness) ? 0 : std::clamp(s.brightness, 0.0, 100.0) / 100;

    // Only the part of the background within the blur's reach of the work region matters. The
    // wrap source is blurred in place over the work region: its alpha there before the blur
    // follows from the work buffer's matte.
    const FilterRect w = work.bounds;
    // The blur's reach is 3.5 sigma, rounded up: a sigma of 2 gives 7 pixels.
    const auto reach = static_cast<int64_t>(std::ceil(3.5 * std::max(s.sigma, 0.001)));
    auto nonEmpty = [](const FilterRect& r) { return r.empty() ? FilterRect{} : r; };
    // With a picture, the area is the work region widened by the reach and cut to the picture's
    // bounds; with a colour it is the work region alone. nonEmpty turns an empty intersection into
    // a default rectangle, so later checks can test empty().
    const FilterRect area = nonEmpty(pic.data ? widened(w, reach).intersect(pic.bounds) : w);
    const FilterRect inside = nonEmpty(area.intersect(w));
    Nw::Host::System::AlignedBuffer memory;
    // Stays without memory when the area is empty; the stride is in bytes.
    FilterImage<Wrap> src{nullptr, area, 0, 4};
    if (!area.empty()) {
        src.stride = static_cast<std::ptrdiff_t>(area.width() * 4 * sizeof(Wrap));
        src.data = static_cast<Wrap*>(
            memory.allocate(static_cast<std::size_t>(src.stride * area.height())));
    }

    // The wrap source: zero outside the work region.
    forRows(runner, area.y0, area.y1, [&](int64_t y) {
        Wrap* row = src.at(area.x0, y);
        // Rows outside the work region are zeroed whole. On other rows, only the stretches left
        // and right of the work region are zeroed.
        if (y < inside.y0 || y >= inside.y1) {
            std::fill(row, row + area.width() * 4, Wrap{});
            return;
        }
        std::fill(row, src.at(inside.x0, y), Wrap{});
        std::fill(src.at(inside.x1, y), row + area.width() * 4, Wrap{});
        const typename P::Work* matte = work.at(inside.x0, y) + 3;
        Wrap* out = src.at(inside.x0, y);
        Wrap bg[3];
        // With a colour, the background is converted once per row instead of once per pixel.
        if (!pic.data) {
            for (int i = 0; i < 3; ++i)
                bg[i] = P::background(background.colour[i]);
            for (int64_t x = inside.x0; x < inside.x1; ++x, matte += 4, out += 4)
                P::source(bg, *matte, out);
            return;
        }
        const B* p = pic.at(inside.x0, y);
        // p advances by the picture's channel count, so a fourth (alpha) channel is skipped.
        for (int64_t x = inside.x0; x < inside.x1; ++x, matte += 4, out += 4, p += pic.channels) {
            for (int i = 0; i < 3; ++i)
                bg[i] = P::background(p[i]);
            P::source(bg, *matte, out);
        }
    });

    // Only the part the caller keeps is blurred and blended.
    const FilterRect kept = s.output.empty() ? w : w.intersect(s.output);
    // The blur writes only where the work region, the source and the kept part overlap.
    const FilterRect blurred = nonEmpty(inside.intersect(kept));
    // The blur reads the whole source area but writes back into the same buffer over the blurred
    // rectangle. Its write pointer is null when that rectangle is empty.
    gaussianBlur(runner, FilterImage<const Wrap>{src.data, src.bounds, src.stride, 4},
                 FilterImage<Wrap>{blurred.empty() ? nullptr : src.at(blurred.x0, blurred.y0),
                                   blurred, src.stride, 4},
                 s.sigma, s.sigma, s.blur);

    // The blend; outside the wrap source the blurred wrap is 0 and so is the amount.
    const FilterRect blended = nonEmpty(P::kSkipsZero ? blurred : kept);
    forRows(runner, blended.y0, blended.y1, [&](int64_t y) {
        constexpr Wrap none[4] = {};
        auto outside = [&](int64_t x0, int64_t x1) {
            for (int64_t x = x0; x < x1; ++x)
                P::blend(mode, work.at(x, y), none, P::kNoWrap, b);
        };
        // Rows outside the blurred rectangle are blended entirely as having no wrap.
        if (y < blurred.y0 || y >= blurred.y1) return outside(blended.x0, blended.x1);
        outside(blended.x0, blurred.x0);
        typename P::Work* px = work.at(blurred.x0, y);
        const Wrap* wrap = src.at(blurred.x0, y);
        for (int64_t x = blurred.x0; x < blurred.x1; ++x, px += 4, wrap += 4)
            P::blend(mode, px, wrap, P::wrapAlpha(px[3]), b);
        outside(blurred.x1, blended.x1);
    });
}

} // namespace

void lightWrapFloat(Thread& runner, FilterImage<float> work,
                    const LightWrapBackground<float>& background, const LightWrapSettings& s) {
    lightWrap<FloatPipeline>(runner, work, background, s);
}

void lightWrap16(Thread& runner, FilterImage<uint16_t> work,
                 const LightWrapBackground<uint16_t>& background, const LightWrapSettings& s) {
    lightWrap<Pipeline16>(runner, work, background, s);
}

// An 8-bit background feeds the 8-bit wrap source as it is.
void lightWrap8(Thread& runner, FilterImage<uint16_t> work,
                const LightWrapBackground<uint8_t>& background, const LightWrapSettings& s) {
    lightWrap<Pipeline8>(runner, work, background, s);
}

// A 16-bit background goes through the same 8-bit pipeline. Pipeline8::background keeps only its
// high byte.
void lightWrap8(Thread& runner, FilterImage<uint16_t> work,
                const LightWrapBackground<uint16_t>& background, const LightWrapSettings& s) {
    lightWrap<Pipeline8>(runner, work, background, s);
}
