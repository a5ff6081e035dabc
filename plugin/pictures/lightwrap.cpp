#include "plugin/pictures/lightwrap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/system/exceptions.h"

namespace {

using Nw::Host::System::Thread;

// The pixel rules of one pipeline: Work is the work buffer's channel type, Wrap the wrap
// source's.
struct FloatPipeline {
    using Work = float;
    using Wrap = float;
    static float background(float v) { return v; }
    static void source(const float* bg, float matte, float* out) {
        const float ia = 1 - matte;
        for (int i = 0; i < 3; ++i)
            out[i] = bg[i] * ia;
        out[3] = ia;
    }
    static constexpr float kNoWrap = 1; // unblurred alpha where there is no wrap source
    static void blend(LightWrapMode mode, float* x, const float* blurred, float unblurred,
                      double b) {
        float c[3] = {blurred[0], blurred[1], blurred[2]};
        const float wa = blurred[3];
        if (wa > 0 && wa >= c[0] && wa >= c[1] && wa >= c[2])
            for (float& v : c)
                v /= wa;
        blendLightWrap(mode, x, c, static_cast<float>((1 - unblurred) * wa * b));
    }
};

struct Pipeline16 {
    using Work = uint16_t;
    using Wrap = uint16_t;
    static uint16_t background(uint16_t v) { return v; }
    static void source(const uint16_t* bg, uint16_t matte, uint16_t* out) {
        const uint32_t ia = 65535u - matte;
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<uint16_t>(bg[i] * ia / 65535u);
        out[3] = static_cast<uint16_t>(ia);
    }
    static constexpr uint16_t kNoWrap = 65535;
    static void blend(LightWrapMode mode, uint16_t* x, const uint16_t* blurred, uint16_t unblurred,
                      double b) {
        uint16_t c[3] = {blurred[0], blurred[1], blurred[2]};
        const uint32_t wa = blurred[3];
        if (wa > 0 && wa >= c[0] && wa >= c[1] && wa >= c[2])
            for (uint16_t& v : c)
                v = static_cast<uint16_t>(v * 65535u / wa);
        const double k = (65535.0 - unblurred) * wa * b / 65535;
        blendLightWrap(mode, x, c, static_cast<uint32_t>(k));
    }
};

struct Pipeline8 {
    using Work = uint16_t;
    using Wrap = uint8_t;
    static uint8_t background(uint8_t v) { return v; }
    static uint8_t background(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
    static void source(const uint8_t* bg, uint16_t matte, uint8_t* out) {
        const uint32_t ia = 65535u - matte;
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<uint8_t>(bg[i] * ia / 65535u);
        out[3] = static_cast<uint8_t>(ia / 257u);
    }
    static constexpr uint8_t kNoWrap = 255;
    static void blend(LightWrapMode mode, uint16_t* x, const uint8_t* blurred, uint8_t unblurred,
                      double b) {
        uint32_t c[3] = {blurred[0], blurred[1], blurred[2]};
        const uint32_t wa = blurred[3];
        if (wa > 0 && wa >= c[0] && wa >= c[1] && wa >= c[2])
            for (uint32_t& v : c)
                v = v * 255u / wa;
        const uint16_t wide[3] = {static_cast<uint16_t>(c[0] * 257u),
                                  static_cast<uint16_t>(c[1] * 257u),
                                  static_cast<uint16_t>(c[2] * 257u)};
        const double k = (255.0 - unblurred) * wa * b * 257 / 255;
        blendLightWrap(mode, x, wide, static_cast<uint32_t>(k));
    }
};

// Calls fn(y) for every row of [y0, y1), the rows split over the runner's slices.
template <class F> void forRows(Thread& runner, int64_t y0, int64_t y1, const F& fn) {
    const int64_t h = y1 - y0;
    if (h <= 0) return;
    runner.thread(
        [&](std::size_t i, std::size_t n, std::size_t) {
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
    return {clamp32(r.x0 - n), clamp32(r.y0 - n), clamp32(r.x1 + n), clamp32(r.y1 + n)};
}

template <class T> struct Buffer {
    explicit Buffer(FilterRect b)
        : bounds(b), pixels(b.empty() ? 0 : static_cast<std::size_t>(b.width() * b.height() * 4)) {}
    FilterImage<T> view() {
        return {pixels.data(), bounds, static_cast<std::ptrdiff_t>(bounds.width() * 4 * sizeof(T)),
                4};
    }
    FilterRect bounds;
    std::vector<T> pixels; // zero-filled
};

template <class P, class B>
void lightWrap(Thread& runner, FilterImage<typename P::Work> work,
               const LightWrapBackground<B>& background, const LightWrapSettings& s) {
    using Wrap = typename P::Wrap;
    const auto& pic = background.picture;
    if (work.channels != 4 || !work.addressable())
        throw Nw::Exception("lightWrap", "the work buffer is not an addressable RGBA image");
    if (pic.data && ((pic.channels != 3 && pic.channels != 4) || !pic.addressable()))
        throw Nw::Exception("lightWrap", "the background is not an addressable RGB(A) image");
    if (s.blendMode < 0 || s.blendMode > static_cast<int>(LightWrapMode::Color)) return;
    if (!(s.sigma > 0) || !std::isfinite(s.sigma) || work.bounds.empty()) return;
    const auto mode = static_cast<LightWrapMode>(s.blendMode);
    const double b = std::isnan(s.brightness) ? 0 : std::clamp(s.brightness, 0.0, 100.0) / 100;

    // Only the part of the background within the blur's reach of the work region matters.
    const FilterRect w = work.bounds;
    const auto reach = static_cast<int64_t>(std::ceil(3.5 * std::max(s.sigma, 0.001)));
    const FilterRect area = pic.data ? widened(w, reach).intersect(pic.bounds) : w;
    Buffer<Wrap> source(area.empty() ? FilterRect{} : area);
    Buffer<Wrap> blurred(w);
    const FilterImage<Wrap> src = source.view();

    const FilterRect inside = area.intersect(w);
    forRows(runner, inside.y0, inside.y1, [&](int64_t y) {
        for (int64_t x = inside.x0; x < inside.x1; ++x) {
            Wrap bg[3];
            for (int i = 0; i < 3; ++i)
                bg[i] = P::background(pic.data ? pic.at(x, y)[i] : background.colour[i]);
            P::source(bg, work.at(x, y)[3], src.at(x, y));
        }
    });

    gaussianBlur(runner, FilterImage<const Wrap>{src.data, src.bounds, src.stride, 4},
                 blurred.view(), s.sigma, s.sigma, s.blur);

    const FilterImage<Wrap> blur = blurred.view();
    forRows(runner, w.y0, w.y1, [&](int64_t y) {
        const bool rowInside = y >= inside.y0 && y < inside.y1;
        for (int64_t x = w.x0; x < w.x1; ++x) {
            const bool in = rowInside && x >= inside.x0 && x < inside.x1;
            P::blend(mode, work.at(x, y), blur.at(x, y), in ? src.at(x, y)[3] : P::kNoWrap, b);
        }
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

void lightWrap8(Thread& runner, FilterImage<uint16_t> work,
                const LightWrapBackground<uint8_t>& background, const LightWrapSettings& s) {
    lightWrap<Pipeline8>(runner, work, background, s);
}

void lightWrap8(Thread& runner, FilterImage<uint16_t> work,
                const LightWrapBackground<uint16_t>& background, const LightWrapSettings& s) {
    lightWrap<Pipeline8>(runner, work, background, s);
}
