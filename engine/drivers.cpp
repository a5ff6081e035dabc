// The processing drivers: auxiliary layers, margins, worker threads and the background fill
// around the per-pixel rule.

#include "engine/drivers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <optional>
#include <tuple>

#include "engine/filters.h"
#include "engine/keying.h"
#include "engine/keying_impl.h"
#include "engine/memory.h"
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

template <class T> T* offset(T* p, std::ptrdiff_t at) { return p ? p + at : nullptr; }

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
    if (bg) std::copy_n(bg, count, out);
    else std::fill_n(out, count, Pixel{});
}

// Transparent pixels take the replacement layer's colour; their alpha stays 0.
template <class Pixel> void fill_transparent(Pixel* out, const Pixel* repl, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (out[i].a == 0) out[i] = {repl[i].r, repl[i].g, repl[i].b, out[i].a};
}

template <class Pixel> void opaque_copy(const Pixel* src, Pixel* out, size_t count) {
    for (size_t i = 0; i < count; ++i) out[i] = {src[i].r, src[i].g, src[i].b, 65535};
}

// The 16-bit and float drivers after their input is in the 0..65535 scale.
template <class F, auto Run>
int drive(const typename F::Pixel* fg, typename F::Pixel* out, const typename F::Pixel* bg,
          const typename F::Pixel* mask, int w, int h, fixcoef* key, const VekMargins* margins) {
    const size_t count = size_t(w) * h;
    if (key->flags & VEK_ADJ_LIGHT_VIEW) {
        opaque_copy(fg, out, count);
        return 1;
    }
    FlagsGuard restore(key);
    try {
        auto repl = make_replacement<F>(bg, w, h, key);
        if (!mask) key->flags &= ~VEK_EXTMASK;
        auto grain_free = make_grain_free<F>(fg, w, h, key, margins);
        const auto* matte = grain_free.get() ? grain_free.get() : fg;
        const auto area = margin_area(w, h, margins);
        if (area) prefill(out, bg, count);
        key_pixels<Run>(w, h, area, key, fg, bg, matte,
                        static_cast<const typename F::Pixel*>(repl.get()), mask, out);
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
    if (!fg || !out || !key || !valid_size(width, height) || !std::isfinite(white) ||
        white <= 0.0f)
        return -2;
    const size_t count = size_t(width) * height;
    if (white != 65535.0f) {
        const float u = (1.0f / white) * 65535.0f;
        for (size_t i = 0; i < count; ++i) fg[i].r *= u, fg[i].g *= u, fg[i].b *= u;
        if (bg)
            for (size_t i = 0; i < count; ++i) bg[i].r *= u, bg[i].g *= u, bg[i].b *= u;
        if (mask)
            for (size_t i = 0; i < count; ++i)
                mask[i].r *= u, mask[i].g *= u, mask[i].b *= u, mask[i].a *= u;
    }
    const int rc =
        drive<FormatFloat, super_vekproc>(fg, out, bg, mask, width, height, key, margins);
    if (rc == 1 && white != 65535.0f && !(key->flags & VEK_ADJ_LIGHT_VIEW)) {
        const float back = white * vek_detail::kNorm16;
        for (size_t i = 0; i < count; ++i) out[i].r *= back, out[i].g *= back, out[i].b *= back;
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
    if (!key) return -2;
    FlagsGuard restore(key);
    key->flags &= ~VEK_EXT_SHAPES;
    return doVekProc(fg, out, bg, nullptr, width, height, key, margins);
}
