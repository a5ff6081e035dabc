// Defocus: a separable two-sided exponential blur. Along a line, a causal and an anti-causal
// first-order recursion each weight the last samples by beta, beta^2, ... (beta^r = 0.04) and
// subtract e = beta^(r+1) times the sample leaving their window of r; their sum is normalised by
// the steady-state gain f = 2 * (beta + ... + beta^r). Constant cost per sample for any radius.
//
// The recursions run in double and are normalised by f before its rounding to float: in single
// precision a constant line came out a few ulps low for some radii, and truncation to integers
// then turned an opaque matte (65535) into 65534, and after the second pass 65533.

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <new>

#include "engine/defocus_lanes.h"
#include "engine/filters.h"
#include "engine/keying_simd.h"
#include "engine/memory.h"
#include "engine/threads.h"

namespace {

constexpr float kNorm16 = 1.5259022e-05f; // 65537/2^32

// Kernel results stored into each sample type: integers clamp, then truncate.
void store(uint16_t& d, float v) {
    d = v >= 65535.f ? 65535 : v > 0.f ? uint16_t(v) : 0;
}
void store(uint8_t& d, float v) {
    d = v >= 255.f ? 255 : v > 0.f ? uint8_t(v) : 0;
}
void store(float& d, float v) {
    d = v;
}

class ExpBlur {
  public:
    explicit ExpBlur(int radius) : r_(radius) {
        beta_ = static_cast<float>(std::pow(0.04, 1.0 / radius));
        e_ = static_cast<float>(std::pow(beta_, radius + 1));
        double sum = 0, p = 1;
        for (int k = 1; k <= radius; ++k)
            sum += (p *= beta_);
        inv_f_ = 1.0 / (2 * sum);
    }

    // Filters a[0, n) and hands put(x, value) the result for every x >= first, from the end of
    // the line down. fwd is scratch for n values.
    template <class Put>
    void line(const float* a, double* fwd, ptrdiff_t n, ptrdiff_t first, Put&& put) const {
        fwd[0] = beta_ * a[0];
        for (ptrdiff_t x = 1; x < n; ++x) {
            double v = beta_ * (a[x] + fwd[x - 1]);
            if (x > r_) v -= e_ * a[x - r_ - 1];
            fwd[x] = v;
        }
        double back = 0;
        for (ptrdiff_t x = n - 1; x >= first; --x) {
            back = x == n - 1 ? beta_ * a[x] : beta_ * (a[x] + back);
            if (x < n - 1 - r_) back -= e_ * a[x + r_ + 1];
            put(x, static_cast<float>((fwd[x] + back) * inv_f_));
        }
    }

    // line() on kDefocusLanes interleaved lines at once (sample x of lane l at a[x * lanes + l]),
    // each lane with exactly line()'s arithmetic, results into res in the same layout. Lines
    // side by side keep the vector units busy and read memory row by row.
    void lines(const float* a, double* fwd, float* res, ptrdiff_t n, ptrdiff_t first) const {
        const vek_detail::ExpBlurConstants k{r_, beta_, e_, inv_f_};
#if defined(VELKEY_HAVE_AVX2)
        if (vek_detail::avx2_available())
            return vek_detail::defocus_lanes_avx2(k, a, fwd, res, n, first);
#endif
        vek_detail::defocus_lanes_body(k, a, fwd, res, n, first);
    }

  private:
    ptrdiff_t r_;
    double beta_, e_; // single-precision constants, held in double for the recursions
    double inv_f_;
};

// Per-thread buffers for one line of up to n samples, or a block of lanes of such lines.
struct LineScratch {
    explicit LineScratch(ptrdiff_t n, int lanes = 1)
        : in(n * lanes), fwd(n * lanes), res(lanes > 1 ? n * lanes : 0) {}
    VekScratch<float> in;
    VekScratch<double> fwd;
    VekScratch<float> res; // lane results
};

// Blurs the samples at(0) .. at(n - 1) of one line in place, writing from `first` on.
template <class At>
void blur_line(const ExpBlur& k, LineScratch& s, ptrdiff_t n, ptrdiff_t first, At at) {
    for (ptrdiff_t x = 0; x < n; ++x)
        s.in[x] = static_cast<float>(at(x));
    k.line(s.in.get(), s.fwd.get(), n, first, [&](ptrdiff_t x, float v) { store(at(x), v); });
}

// Size of an image with a border of b pixels on every side.
struct PaddedSize {
    ptrdiff_t w, h;
};

// Throws std::bad_alloc when the padded image cannot be addressed (or its share fields overflow).
template <class T> PaddedSize padded_size(int width, int height, ptrdiff_t b) {
    const ptrdiff_t w = ptrdiff_t(width) + 2 * ptrdiff_t(b),
                    h = ptrdiff_t(height) + 2 * ptrdiff_t(b);
    size_t bytes;
    if (w > INT_MAX || h > INT_MAX || __builtin_mul_overflow(size_t(w), size_t(h), &bytes) ||
        __builtin_mul_overflow(bytes, sizeof(T), &bytes))
        throw std::bad_alloc();
    return {w, h};
}

// ---- Centred layout (doDefocusMask, doDefocusMask_float) ---------------------------------------
// The matte sits at (r, r); border columns repeat each row's end samples, border rows repeat the
// first and last rows; the r x r corners stay zero and pull the blur down near the corners.

template <class S> struct CentredPlane {
    S* p;
    ptrdiff_t w, h, r;
    S& at(ptrdiff_t x, ptrdiff_t y) const { return p[y * w + x]; }
};

// Blurs the kDefocusLanes lines at(lane, 0 .. n - 1) in place, writing from `first` on.
template <class At>
void blur_lanes(const ExpBlur& k, LineScratch& s, ptrdiff_t n, ptrdiff_t first, At at) {
    constexpr int L = vek_detail::kDefocusLanes;
    for (ptrdiff_t x = 0; x < n; ++x)
        for (int l = 0; l < L; ++l)
            s.in[x * L + l] = static_cast<float>(at(l, x));
    k.lines(s.in.get(), s.fwd.get(), s.res.get(), n, first);
    for (ptrdiff_t x = first; x < n; ++x)
        for (int l = 0; l < L; ++l)
            store(at(l, x), s.res[x * L + l]);
}

// s holds kLanes lines of the plane's width.
template <class S>
void blur_rows(const CentredPlane<S>& m, const ExpBlur& k, LineScratch& s, int y0, int y1) {
    constexpr int L = vek_detail::kDefocusLanes;
    ptrdiff_t y = y0;
    for (; y + L <= y1; y += L)
        blur_lanes(k, s, m.w, m.r, [&](int l, ptrdiff_t x) -> S& { return m.at(x, y + l); });
    for (; y < y1; ++y)
        blur_line(k, s, m.w, m.r, [&](ptrdiff_t x) -> S& { return m.at(x, y); });
}

// Columns are counted from the first matte column; border columns are never copied back. s
// holds kLanes lines of the plane's height.
template <class S>
void blur_columns(const CentredPlane<S>& m, const ExpBlur& k, LineScratch& s, int c0, int c1) {
    constexpr int L = vek_detail::kDefocusLanes;
    ptrdiff_t c = c0;
    for (; c + L <= c1; c += L)
        blur_lanes(k, s, m.h, m.r, [&](int l, ptrdiff_t y) -> S& { return m.at(m.r + c + l, y); });
    for (; c < c1; ++c)
        blur_line(k, s, m.h, m.r, [&](ptrdiff_t y) -> S& { return m.at(m.r + c, y); });
}

// The two passes of doDefocusMask as worker threads, each on a share of the rows or of the
// matte's columns (every line is filtered by itself, so the shares give the single-thread
// result). Line buffers are allocated by the caller's thread, so a failed allocation is
// reported rather than ending a share silently.
template <class S> class doDefocusMaskX_VekThread : public VekThread {
  public:
    doDefocusMaskX_VekThread(int i, int n, const CentredPlane<S>& m, const ExpBlur& k)
        : VekThread(i, n, int(m.w), int(m.h), true), m_(m), k_(k),
          s_(m.w, vek_detail::kDefocusLanes) {}
    void execute() override { blur_rows(m_, k_, s_, start, start + count); }

  private:
    CentredPlane<S> m_;
    ExpBlur k_;
    LineScratch s_;
};

template <class S> class doDefocusMaskY_VekThread : public VekThread {
  public:
    doDefocusMaskY_VekThread(int i, int n, const CentredPlane<S>& m, const ExpBlur& k, int columns)
        : VekThread(i, n, columns, int(m.h), false), m_(m), k_(k),
          s_(m.h, vek_detail::kDefocusLanes) {}
    void execute() override { blur_columns(m_, k_, s_, start, start + count); }

  private:
    CentredPlane<S> m_;
    ExpBlur k_;
    LineScratch s_;
};

// Copies the alpha of `image` into the plane and fills its borders.
template <class S, class Pixel>
CentredPlane<S> pad_centred(const Pixel* image, S* plane, PaddedSize ps, int width, int height,
                            int r) {
    const CentredPlane<S> m{plane, ps.w, ps.h, r};
    for (ptrdiff_t y = 0; y < r; ++y) { // the four r x r corners; the rest is written below
        for (ptrdiff_t row : {y, r + height + y}) {
            std::fill(&m.at(0, row), &m.at(r, row), S(0));
            std::fill(&m.at(r + width, row), &m.at(ps.w, row), S(0));
        }
    }
    for (ptrdiff_t y = 0; y < height; ++y) {
        const Pixel* row = image + y * width;
        for (ptrdiff_t x = 0; x < width; ++x)
            m.at(r + x, r + y) = row[x].a;
        std::fill(&m.at(0, r + y), &m.at(r, r + y), row[0].a);
        std::fill(&m.at(r + width, r + y), &m.at(ps.w, r + y), row[width - 1].a);
    }
    for (ptrdiff_t y = 0; y < r; ++y) {
        std::copy_n(&m.at(r, r), width, &m.at(r, y));
        std::copy_n(&m.at(r, r + height - 1), width, &m.at(r, r + height + y));
    }
    return m;
}

// Blurs every padded row, then the matte's columns: in render_threads shares, or on the calling
// thread for one share or a small plane.
template <class S> void blur_centred(const CentredPlane<S>& m, const ExpBlur& k, int width) {
    if (render_threads >= 2 && m.w >= 10 && m.h >= 10) {
        vek_run_split<doDefocusMaskX_VekThread<S>>(render_threads, m, k);
        vek_run_split<doDefocusMaskY_VekThread<S>>(render_threads, m, k, width);
        return;
    }
    LineScratch s(std::max(m.w, m.h), vek_detail::kDefocusLanes);
    blur_rows(m, k, s, 0, int(m.h));
    blur_columns(m, k, s, 0, width);
}

// Writes adjust(blurred alpha) back into every pixel's alpha.
template <class S, class Pixel, class Adjust>
void copy_back_alpha(const S* plane, PaddedSize ps, int r, Pixel* image, int width, int height,
                     Adjust adjust) {
    for (ptrdiff_t y = 0; y < height; ++y) {
        const S* src = plane + (y + r) * ps.w + r;
        Pixel* row = image + y * width;
        for (ptrdiff_t x = 0; x < width; ++x)
            row[x].a = adjust(src[x]);
    }
}

// The centred-layout matte filter: the alpha blurred in a plane of samples S (none for radius
// 0), then adjust(blurred alpha) written back into every pixel.
template <class S, class Pixel, class Adjust>
void defocus_alpha(Pixel* image, int width, int height, int radius, const Adjust& adjust) {
    if (radius == 0) {
        for (Pixel* p = image; p != image + ptrdiff_t(width) * height; ++p)
            p->a = adjust(p->a);
        return;
    }
    const PaddedSize ps = padded_size<S>(width, height, radius);
    VekScratch<S> plane(size_t(ps.w * ps.h));
    blur_centred(pad_centred(image, plane.get(), ps, width, height, radius), ExpBlur(radius),
                 width);
    copy_back_alpha(plane.get(), ps, radius, image, width, height, adjust);
}

// ---- Replicated layout (doDefocus forms, doDefocusMask_8) --------------------------------------
// The image sits at (2r, 2r) of a copy with 2r pixels of border on every side that repeat the
// nearest edge pixel, so the blur clamps to the edge. The rows above and below are copied from
// the first and last rows once these are blurred horizontally.

// A channel of a pixel struct (member pointer), or the whole pixel of a plain 8-bit plane.
struct WholeSample {};
template <class P, class S> S& sample(P& p, S P::*ch) {
    return p.*ch;
}
uint8_t& sample(uint8_t& p, WholeSample) {
    return p;
}

template <class Pixel, class Channels>
void defocus_replicated(Pixel* image, int width, int height, int radius, const Channels& channels) {
    if (!image || width <= 0 || height <= 0 || radius <= 0) return;
    const ptrdiff_t r = radius, b = 2 * r;
    const PaddedSize ps = padded_size<Pixel>(width, height, b);
    VekScratch<Pixel> padded(size_t(ps.w * ps.h));
    const auto at = [&](ptrdiff_t x, ptrdiff_t y) -> Pixel& { return padded[y * ps.w + x]; };
    const ExpBlur k(radius);
    LineScratch s(std::max(ps.w, ps.h));
    for (ptrdiff_t y = b; y < b + height; ++y) {
        const Pixel* row = image + (y - b) * width;
        std::copy_n(row, width, &at(b, y));
        std::fill_n(&at(0, y), b, row[0]);
        std::fill_n(&at(b + width, y), b, row[width - 1]);
        for (auto ch : channels)
            blur_line(
                k, s, ps.w, r, [&](ptrdiff_t x) -> auto& { return sample(at(x, y), ch); });
    }
    for (ptrdiff_t y = 0; y < b; ++y) {
        std::copy_n(&at(0, b), ps.w, &at(0, y));
        std::copy_n(&at(0, b + height - 1), ps.w, &at(0, b + height + y));
    }
    for (ptrdiff_t x = b; x < b + width; ++x)
        for (auto ch : channels)
            blur_line(
                k, s, ps.h, r, [&](ptrdiff_t y) -> auto& { return sample(at(x, y), ch); });
    for (ptrdiff_t y = 0; y < height; ++y) {
        Pixel* row = image + y * width;
        for (ptrdiff_t x = 0; x < width; ++x)
            for (auto ch : channels)
                sample(row[x], ch) = sample(at(b + x, b + y), ch);
    }
}

// ---- Matte adjustments -------------------------------------------------------------------------

// Choke (radius * 5 % of the distance from opaque) and black level, 16-bit scale.
struct MatteLevels {
    MatteLevels(int radius, int choke, float level)
        : choke(choke != 0 && radius > 0), lift(level != 0.f), s(float(radius) * 0.05f),
          b(65535.f * level) {
        const float d = 65536.f - b;
        u = d != 0.f ? 65536.f / d : 0.f;
    }
    bool any() const { return choke || lift; }
    bool choke, lift;
    float s, b, u;
};

float clamp16(float v) {
    return v >= 65535.f ? 65535.f : v > 0.f ? v : 0.f;
}

} // namespace

void vek_defocus_line(const float* in, float* out, int n, int radius) {
    if (!in || !out || n <= 0) return;
    if (radius <= 0) {
        std::copy_n(in, n, out);
        return;
    }
    LineScratch s(n);
    std::copy_n(in, n, s.in.get());
    ExpBlur(radius).line(s.in.get(), s.fwd.get(), n, 0, [&](ptrdiff_t x, float v) { out[x] = v; });
}

void doDefocusMask(pixeli* image, int width, int height, int radius, int choke, float level) {
    if (!image || width <= 0 || height <= 0) return;
    radius = std::max(radius, 0);
    if (radius == 0 && level == 0.f) return;
    const MatteLevels lv(radius, choke, level);
    const auto adjust = [&lv](uint16_t a16) -> uint16_t {
        const float a = a16;
        if (lv.choke && !lv.lift) return uint16_t(clamp16(a + std::trunc((a - 65535.f) * lv.s)));
        if (!lv.choke && lv.lift) return uint16_t(clamp16(std::trunc((a - lv.b) * lv.u + 0.5f)));
        if (lv.choke) {
            const float a1 = a + std::trunc((a - 65535.f) * lv.s + 0.5f);
            return uint16_t(clamp16(std::trunc((a1 - lv.b) * lv.u + 0.5f)));
        }
        return a16;
    };
    defocus_alpha<uint16_t>(image, width, height, radius, adjust);
}

void doDefocusMask_float(pixelf* image, int width, int height, int radius, int choke, float white,
                         float level) {
    if (!image || width <= 0 || height <= 0) return;
    radius = std::max(radius, 0);
    if (radius == 0 && level == 0.f) return;
    const MatteLevels lv(radius, choke, level);
    const float to16 = (1.f / white) * 65535.f, from16 = white * kNorm16;
    const auto adjust = [&](float a) {
        // The kernel overshoots slightly at edges; like the integer forms, keep alpha in range.
        if (!lv.any()) return white > 0.f ? (a >= white ? white : a > 0.f ? a : 0.f) : a;
        a *= to16;
        if (lv.choke) a += (a - 65535.f) * lv.s;
        if (lv.lift) a = (a - lv.b) * lv.u;
        return clamp16(a) * from16;
    };
    defocus_alpha<float>(image, width, height, radius, adjust);
}

void doDefocusMask_8(uint8_t* matte, int width, int height, int radius, int choke, float level) {
    if (!matte || width <= 0 || height <= 0) return;
    radius = std::max(radius, 0);
    if (radius == 0 && level == 0.f) return;
    if (radius > 0) defocus_replicated(matte, width, height, radius, std::array{WholeSample{}});
    const bool chokeOn = choke != 0 && radius > 0, lift = level != 0.f;
    const float b = 255.f * level;
    const auto clamp8 = [](float v) { return v >= 255.f ? 255.f : v > 0.f ? v : 0.f; };
    for (uint8_t* p = matte; p != matte + ptrdiff_t(width) * height; ++p) {
        float a = *p;
        if (chokeOn) a = clamp8(a + std::trunc(float(int64_t(radius) * (*p - 255)) * 0.05f));
        if (lift) a = clamp8(std::trunc((a - b) * 256.f / (256.f - b)));
        *p = uint8_t(a);
    }
}

void doDefocus(pixeli* image, int width, int height, int radius) {
    defocus_replicated(image, width, height, radius,
                       std::array{&pixeli::r, &pixeli::g, &pixeli::b});
}

void doDefocus_8(pixel_bgr8* image, int width, int height, int radius) {
    defocus_replicated(image, width, height, radius,
                       std::array{&pixel_bgr8::b, &pixel_bgr8::g, &pixel_bgr8::r});
}

void doDefocus_float(pixelf* image, int width, int height, int radius) {
    defocus_replicated(image, width, height, radius,
                       std::array{&pixelf::r, &pixelf::g, &pixelf::b});
}
