// The processing drivers: auxiliary layers, margins, worker threads and the background fill
// around the per-pixel rule.

#include "engine/drivers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>

#include "engine/composite.h"
#include "engine/filters.h"
#include "engine/keying.h"
#include "engine/keying_impl.h"
#include "engine/lighting.h"
#include "engine/memory.h"
#include "engine/shapes.h"
#include "engine/threads.h"

namespace {

inline constexpr int kReplacementDefocus = 30; // radius of the background blur used as fill

bool valid_size(int width, int height) {
    return width > 0 && height > 0 && int64_t(width) * height <= INT_MAX;
}

// Restores the record's flags however the driver ends.
class FlagsGuard {
  public:
    explicit FlagsGuard(fixcoef* key) : key_(key), saved_(key->flags) {}
    ~FlagsGuard() { key_->flags = saved_; }
    FlagsGuard(const FlagsGuard&) = delete;
    FlagsGuard& operator=(const FlagsGuard&) = delete;

  private:
    fixcoef* key_;
    int32_t saved_;
};

// The runs keyed when margins are set: rows [first_row, end_row), `run` pixels from `left`.
struct MarginArea {
    int left, run, first_row, end_row;
};

// Margins apply when given, the image is larger than one pixel each way and any is non-zero.
// Negative margins count as 0 and margins wider than the image leave nothing to key.
std::optional<MarginArea> margin_area(int width, int height, const VekMargins* m) {
    if (!m || width <= 1 || height <= 1) return std::nullopt;
    if (m->left == 0 && m->right == 0 && m->top == 0 && m->bottom == 0) return std::nullopt;
    const int left = std::clamp(m->left, 0, width), right = std::clamp(m->right, 0, width);
    const int top = std::clamp(m->top, 0, height), bottom = std::clamp(m->bottom, 0, height);
    return MarginArea{left, std::max(width - left - right, 0), top, std::max(height - bottom, top)};
}

template <class T> T* offset(T* p, std::ptrdiff_t at) {
    return p ? p + at : nullptr;
}

// One share of a keying run: every array offset to the share, then the run function on it.
template <auto Run, class... Arrays> class RunShare final : public VekThread {
  public:
    RunShare(int i, int n, int total, const fixcoef* key, Arrays... arrays)
        : VekThread(i, n, total), key_(key), arrays_(getRasterOffset(arrays)...) {}
    void execute() override {
        std::apply([this](auto... a) { Run(a..., count, key_); }, arrays_);
    }

  private:
    const fixcoef* key_;
    std::tuple<Arrays...> arrays_;
};

// Keys every pixel of the image (or of the margin area) with Run(arrays..., count, key):
// margin rows on this thread; otherwise one run, or render_threads shares on worker threads
// when the image is at least 10 x 10.
template <auto Run, class... Arrays>
void key_pixels(int width, int height, const std::optional<MarginArea>& area, const fixcoef* key,
                Arrays... arrays) {
    if (area) {
        for (int y = area->first_row; y < area->end_row && area->run > 0; ++y) {
            const std::ptrdiff_t at = std::ptrdiff_t(y) * width + area->left;
            Run(offset(arrays, at)..., area->run, key);
        }
    } else if (render_threads >= 2 && width >= 10 && height >= 10) {
        vek_run_split<RunShare<Run, Arrays...>>(render_threads, width * height, key, arrays...);
    } else {
        Run(arrays..., width * height, key);
    }
}

// What differs between the pixel formats of the drivers.
struct Format16 {
    using Pixel = pixeli;
    static Pixel solid(const fixcoef* k) {
        return {k->repl_color.r, k->repl_color.g, k->repl_color.b, 65535};
    }
    static void defocus(Pixel* p, int w, int h) { doDefocus(p, w, h, kReplacementDefocus); }
    static void degrain(Pixel* p, int w, int h, const fixcoef* k, const VekMargins* m) {
        remove_grain(p, w, h, k, m);
    }
    static int adjust_lighting(const Pixel* src, Pixel* dst, int w, int h, const fixcoef* k,
                               bool view) {
        return adjust_lighting_pass(src, dst, w, h, k->light_grid, k->light_thresh, k, nullptr,
                                    view ? 1 : 0);
    }
};

struct FormatFloat {
    using Pixel = pixelf;
    static Pixel solid(const fixcoef* k) {
        return {float(k->repl_color.r), float(k->repl_color.g), float(k->repl_color.b), 65535.0f};
    }
    static void defocus(Pixel* p, int w, int h) { doDefocus_float(p, w, h, kReplacementDefocus); }
    static void degrain(Pixel* p, int w, int h, const fixcoef* k, const VekMargins* m) {
        remove_grain_float(p, w, h, k, m);
    }
    static int adjust_lighting(const Pixel* src, Pixel* dst, int w, int h, const fixcoef* k,
                               bool view) {
        return view ? generateAdjustLightingSimulatedBG_Float(src, dst, w, h, k, nullptr, 65535)
                    : generateAdjustLightingSimulatedFG_Float(src, dst, w, h, k, nullptr, 65535);
    }
};

struct Format8 {
    using Pixel = pixel_bgr8;
    static Pixel solid(const fixcoef* k) {
        return {uint8_t(k->repl_color.b >> 8), uint8_t(k->repl_color.g >> 8),
                uint8_t(k->repl_color.r >> 8)};
    }
    static void defocus(Pixel* p, int w, int h) { doDefocus_8(p, w, h, kReplacementDefocus); }
    static void degrain(Pixel* p, int w, int h, const fixcoef* k, const VekMargins* m) {
        remove_grain_8(p, w, h, k, m);
    }
};

// The layer that semi-transparent and transparent pixels blend toward: none with
// VEK_KEY_ONLY, repl_color with VEK_SOLID_REPL, else the defocused background (or black when
// there is none).
template <class F>
VekScratch<typename F::Pixel> make_replacement(const typename F::Pixel* bg, int w, int h,
                                               const fixcoef* key) {
    using Pixel = typename F::Pixel;
    if (key->flags & VEK_KEY_ONLY) return {};
    const size_t count = size_t(w) * h;
    VekScratch<Pixel> repl(count);
    if (key->flags & VEK_SOLID_REPL) {
        std::fill_n(repl.get(), count, F::solid(key));
    } else if (bg) {
        std::copy_n(bg, count, repl.get());
        F::defocus(repl.get(), w, h);
    } else {
        std::fill_n(repl.get(), count, Pixel{});
    }
    return repl;
}

// A grain-removed copy of the source when VEK_DEGRAIN asks for one; empty otherwise.
template <class F>
VekScratch<typename F::Pixel> make_grain_free(const typename F::Pixel* src, int w, int h,
                                              const fixcoef* key, const VekMargins* margins) {
    if (!(key->flags & VEK_DEGRAIN) || w < 2 || h < 2) return {};
    const size_t count = size_t(w) * h;
    VekScratch<typename F::Pixel> copy(count);
    std::copy_n(src, count, copy.get());
    F::degrain(copy.get(), w, h, key, margins);
    return copy;
}

// Unkeyed margins show the background image, or nothing.
template <class Pixel> void prefill(Pixel* out, const Pixel* bg, size_t count) {
    if (bg)
        std::copy_n(bg, count, out);
    else
        std::fill_n(out, count, Pixel{});
}

// Transparent pixels take the replacement layer's colour; their alpha stays 0.
template <class Pixel> void fill_transparent(Pixel* out, const Pixel* repl, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (out[i].a == 0) out[i] = {repl[i].r, repl[i].g, repl[i].b, out[i].a};
}

template <class Pixel> void opaque_copy(const Pixel* src, Pixel* out, size_t count) {
    for (size_t i = 0; i < count; ++i)
        out[i] = {src[i].r, src[i].g, src[i].b, 65535};
}

// The source the drivers key: with VEK_ADJ_LIGHT the lighting-corrected copy of the foreground
// (its simulated background with VEK_ADJ_LIGHT_VIEW), else the foreground itself. A pass that
// cannot run leaves the foreground.
template <class F>
const typename F::Pixel* lit_source(const typename F::Pixel* fg, int w, int h, const fixcoef* key,
                                    VekScratch<typename F::Pixel>& buffer) {
    const size_t count = size_t(w) * h;
    if (!(key->flags & VEK_ADJ_LIGHT) || key->light_grid == 0 || count < 2) return fg;
    buffer = VekScratch<typename F::Pixel>(count);
    const bool view = key->flags & VEK_ADJ_LIGHT_VIEW;
    return F::adjust_lighting(fg, buffer.get(), w, h, key, view) >= 0 ? buffer.get() : fg;
}

// Number of shapes in a null-terminated list (a null list holds none).
int shape_count(VelkeyShapeImpl* const* shapes) {
    int n = 0;
    while (shapes && shapes[n])
        ++n;
    return n;
}

// The mask with the record's ext_shapes rendered into it: on top of the caller's mask when one
// is given with VEK_EXTMASK, else on a cleared plane.
VekScratch<pixeli> shape_mask(const pixeli* mask, int w, int h, const fixcoef* key) {
    const size_t count = size_t(w) * h;
    VekScratch<pixeli> m(count);
    const bool over_mask = mask && (key->flags & VEK_EXTMASK);
    if (over_mask) std::copy_n(mask, count, m.get());
    renderMaskShape(m.get(), w, h, key->ext_shapes, shape_count(key->ext_shapes), !over_mask,
                    nullptr);
    return m;
}

// The 16-bit and float drivers after their input is in the 0..65535 scale.
template <class F, auto Run>
int drive(const typename F::Pixel* fg, typename F::Pixel* out, const typename F::Pixel* bg,
          const typename F::Pixel* mask, int w, int h, fixcoef* key, const VekMargins* margins) {
    const size_t count = size_t(w) * h;
    FlagsGuard restore(key);
    try {
        VekScratch<typename F::Pixel> lit;
        const auto* src = lit_source<F>(fg, w, h, key, lit);
        if (key->flags & VEK_ADJ_LIGHT_VIEW) {
            opaque_copy(src, out, count);
            return 1;
        }
        // Drawn shapes join the mask in the 16-bit driver; with none there is nothing to key.
        VekScratch<pixeli> shapes;
        const auto* keyed_mask = mask;
        if constexpr (std::is_same_v<F, Format16>) {
            if (key->flags & VEK_EXT_SHAPES) {
                if (shape_count(key->ext_shapes) == 0) return -1;
                shapes = shape_mask(mask, w, h, key);
                keyed_mask = shapes.get();
            }
        }
        auto repl = make_replacement<F>(bg, w, h, key);
        if (!mask) key->flags &= ~VEK_EXTMASK;
        auto grain_free = make_grain_free<F>(src, w, h, key, margins);
        const auto* matte = grain_free.get() ? grain_free.get() : src;
        const auto area = margin_area(w, h, margins);
        if (area) prefill(out, bg, count);
        key_pixels<Run>(w, h, area, key, src, bg, matte,
                        static_cast<const typename F::Pixel*>(repl.get()), keyed_mask, out);
        if (repl.get()) fill_transparent(out, repl.get(), count);
    } catch (...) {
        return -2;
    }
    return 1;
}

} // namespace

int doVekProc(const pixeli* fg, pixeli* out, const pixeli* bg, const pixeli* mask, int width,
              int height, fixcoef* key, const VekMargins* margins) {
    if (!fg || !out || !key || !valid_size(width, height)) return -2;
    return drive<Format16, vekproc>(fg, out, bg, mask, width, height, key, margins);
}

int doVekProc_Float(pixelf* fg, pixelf* out, pixelf* bg, pixelf* mask, int width, int height,
                    float white, fixcoef* key, const VekMargins* margins) {
    if (!fg || !out || !key || !valid_size(width, height) || !std::isfinite(white) || white <= 0.0f)
        return -2;
    const size_t count = size_t(width) * height;
    if (white != 65535.0f) {
        const float u = (1.0f / white) * 65535.0f;
        for (size_t i = 0; i < count; ++i)
            fg[i].r *= u, fg[i].g *= u, fg[i].b *= u;
        if (bg)
            for (size_t i = 0; i < count; ++i)
                bg[i].r *= u, bg[i].g *= u, bg[i].b *= u;
        if (mask)
            for (size_t i = 0; i < count; ++i)
                mask[i].r *= u, mask[i].g *= u, mask[i].b *= u, mask[i].a *= u;
    }
    const int rc =
        drive<FormatFloat, super_vekproc>(fg, out, bg, mask, width, height, key, margins);
    if (rc == 1 && white != 65535.0f && !(key->flags & VEK_ADJ_LIGHT_VIEW)) {
        const float back = white * vek_detail::kNorm16;
        for (size_t i = 0; i < count; ++i)
            out[i].r *= back, out[i].g *= back, out[i].b *= back;
    }
    return rc;
}

int doVekProcAndDefocus_8bit(const pixel_bgr8* fg, const pixel_bgr8* bg, const pixel_bgr8* mask,
                             int width, int height, fixcoef* key, float level,
                             const VekMargins* margins, int radius, int choke, pixel_bgr8* out,
                             uint8_t* alpha) {
    if (!fg || !out || !alpha || !key || !valid_size(width, height)) return -2;
    const size_t count = size_t(width) * height;
    FlagsGuard restore(key);
    try {
        auto repl = make_replacement<Format8>(bg, width, height, key);
        if (!mask) key->flags &= ~VEK_EXTMASK;
        auto grain_free = make_grain_free<Format8>(fg, width, height, key, margins);
        const pixel_bgr8* matte = grain_free.get() ? grain_free.get() : fg;
        const auto area = margin_area(width, height, margins);
        if (area) {
            prefill(out, bg, count);
            std::fill_n(alpha, count, uint8_t(0));
        }
        key_pixels<vekproc_8>(width, height, area, key, fg, bg, matte,
                              static_cast<const pixel_bgr8*>(repl.get()), mask, out, alpha);
        if (repl.get())
            for (size_t i = 0; i < count; ++i)
                if (alpha[i] == 0) out[i] = repl[i];
        doDefocusMask_8(alpha, width, height, radius, choke, level);
    } catch (...) {
        return -2;
    }
    return 1;
}

int doVekProcLayer(const pixeli* fg, pixeli* out, const pixeli* bg, const pixeli* /*layer*/,
                   int width, int height, fixcoef* key, const VekMargins* margins) {
    if (!fg || !out || !key || !valid_size(width, height)) return -2;
    FlagsGuard restore(key);
    key->flags &= ~VEK_EXT_SHAPES;
    const int shapes = shape_count(key->ext_shapes);
    if (shapes == 0) return doVekProc(fg, out, bg, nullptr, width, height, key, margins);

    // Key only inside the shapes' bounding box, then merge through the shapes' coverage.
    try {
        const size_t count = size_t(width) * height;
        VekScratch<pixeli> keyed(count), mask(count);
        int box[4];
        renderMaskShape(mask.get(), width, height, key->ext_shapes, shapes, true, box);
        const VekMargins given = margins ? *margins : VekMargins{0, 0, 0, 0};
        const VekMargins inside{
            std::max(given.left, box[0]), std::max(given.right, width - 1 - box[2]),
            std::max(given.top, box[1]), std::max(given.bottom, height - 1 - box[3])};
        const int rc = doVekProc(fg, keyed.get(), bg, nullptr, width, height, key, &inside);
        if (rc != 1) return rc;
        compositeLayers(keyed.get(), out, mask.get(), width, height, box);
    } catch (...) {
        return -2;
    }
    return 1;
}
