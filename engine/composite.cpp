// Composites of 16-bit RGBA images: alpha over (integer), matte over (single precision), layer
// copy through a mask and the choice between two images by a mask of drawn shapes.

#include <algorithm>
#include <cmath>

#include "engine/composite.h"
#include "engine/threads.h"

namespace {

// Multiplying a 16-bit alpha by this gives about alpha / 65535, so 65535 yields a factor close to
// 1.
constexpr float kNorm16 = 1.5259022e-05f; // 65537/2^32
// Below these sizes the work stays on the calling thread.
constexpr int kMinThreadedCount = 100;
constexpr int kMinThreadedSide = 10;

// trunc(k * f + b * (1 - k)) in single precision, clamped first.
uint16_t blend(uint16_t f, uint16_t b, float k) {
    const float v = k * f + b * (1.f - k);
    // Values at or above 65535 saturate, and values at or below zero give 0. Anything in between
    // is truncated, not rounded.
    return v >= 65535.f ? 65535 : v > 0.f ? uint16_t(v) : 0;
}

void blend_colour(const pixeli& f, const pixeli& b, float k, pixeli& out) {
    out.r = blend(f.r, b.r, k), out.g = blend(f.g, b.g, k), out.b = blend(f.b, b.b, k);
}

// fg over bg by fg's alpha in unsigned 32-bit arithmetic: exact at alpha 0 and 65535.
void composite_run(pixeli* fg, const pixeli* bg, int count) {
    for (int i = 0; i < count; ++i) {
        // The weights always sum to 65537, and 65535 * 65537 still fits in 32 bits. At a = 0: (bg
        // * 65536 + fg) >> 16 = bg, since fg < 65536. At a = 65535: (bg + fg * 65536) >> 16 = fg.
        const uint32_t a = fg[i].a, wb = 65536 - a, wf = a + 1;
        fg[i].r = uint16_t((bg[i].r * wb + fg[i].r * wf) >> 16);
        fg[i].g = uint16_t((bg[i].g * wb + fg[i].g * wf) >> 16);
        fg[i].b = uint16_t((bg[i].b * wb + fg[i].b * wf) >> 16);
    }
}

// The matte composite of `count` pixels; matteOut may be null.
void matte_run(const pixeli* fg, const pixeli* bg, pixeli* out, pixeli* matteOut, ptrdiff_t count) {
    for (ptrdiff_t i = 0; i < count; ++i) {
        const uint16_t a = fg[i].a;
        // An opaque fg gives its colour with alpha 65535, and a transparent fg copies bg whole,
        // alpha included. blend_colour writes only r, g and b, so in between out keeps the alpha
        // it had.
        if (a == 65535)
            out[i] = {fg[i].r, fg[i].g, fg[i].b, 65535};
        else if (a == 0)
            out[i] = bg[i];
        else
            blend_colour(fg[i], bg[i], a * kNorm16, out[i]);
        // The matte is written as a grey of fg's alpha; matteOut's own alpha is not touched.
        if (matteOut) matteOut[i].r = matteOut[i].g = matteOut[i].b = a;
    }
}

class vekcompositeLoop_VekThread : public VekThread {
  public:
    vekcompositeLoop_VekThread(int i, int n, pixeli* fg, const pixeli* bg, int total)
        : VekThread(i, n, total), fg_(getRasterOffset(fg)), bg_(getRasterOffset(bg)) {}
    void execute() override { composite_run(fg_, bg_, count); }

  private:
    pixeli* fg_;
    const pixeli* bg_;
};

class doComposite_VekThread : public VekThread {
  public:
    doComposite_VekThread(int i, int n, const pixeli* fg, const pixeli* bg, pixeli* out,
                          pixeli* matteOut, int w, int h)
        : VekThread(i, n, w, h, true), fg_(getRasterOffset(fg)), bg_(getRasterOffset(bg)),
          out_(getRasterOffset(out)), matte_(getRasterOffset(matteOut)) {}
    // Works on this share's width * height pixels, starting at the offset pointers taken in the
    // constructor.
    void execute() override { matte_run(fg_, bg_, out_, matte_, ptrdiff_t(width) * height); }

  private:
    const pixeli *fg_, *bg_;
    pixeli *out_, *matte_;
};

// The mask choice over the pixels [x0, x1] x [y0, y1], already inside the image.
void obey_mask(const pixeli* fg, const pixeli* bg, pixeli* out, const pixeli* mask, int width,
               int x0, int y0, int x1, int y1) {
    for (ptrdiff_t y = y0; y <= y1; ++y) {
        // Indices are ptrdiff_t so that y * width cannot overflow int on large images. Both ends
        // of each row are included.
        for (ptrdiff_t i = y * width + x0; i <= y * width + x1; ++i) {
            const uint16_t m = mask[i].a;
            if (m == 65535)
                out[i] = fg[i];
            else if (m == 0)
                out[i] = bg[i];
            else
                blend_colour(fg[i], bg[i], m * kNorm16, out[i]);
        }
    }
}

// Clips an inclusive rectangle to the image; false when nothing is left.
bool clip(const int* rect, int width, int height, int& x0, int& y0, int& x1, int& y1) {
    // For example, rect (-5, 2, 700, 10) on a 640 x 480 image gives x0 0, y0 2, x1 639, y1 10.
    x0 = std::max(rect[0], 0), y0 = std::max(rect[1], 0);
    x1 = std::min(rect[2], width - 1), y1 = std::min(rect[3], height - 1);
    return x0 <= x1 && y0 <= y1;
}

} // namespace

void vekcomposite(pixeli* fg, const pixeli* bg, int count) {
    // Null inputs or no pixels return without writing anything.
    if (!fg || !bg || count <= 0) return;
    if (render_threads >= 2 && count >= kMinThreadedCount)
        vek_run_split<vekcompositeLoop_VekThread>(render_threads, fg, bg, count);
    else
        composite_run(fg, bg, count);
}

void doComposite(const pixeli* fg, const pixeli* bg, pixeli* out, pixeli* matteOut, int width,
                 int height) {
    if (!fg || !bg || !out || width <= 0 || height <= 0) return;
    // Each side must reach kMinThreadedSide before the work is split across threads.
    if (render_threads >= 2 && width >= kMinThreadedSide && height >= kMinThreadedSide)
        vek_run_split<doComposite_VekThread>(render_threads, fg, bg, out, matteOut, width, height);
    else
        matte_run(fg, bg, out, matteOut, ptrdiff_t(width) * height);
}

void compositeLayers(const pixeli* src, pixeli* dst, const pixeli* mask, int width, int height,
                     const int* rect) {
    int x0, y0, x1, y1;
    if (!src || !dst || !mask || !rect || !clip(rect, width, height, x0, y0, x1, y1)) return;
    for (ptrdiff_t y = y0; y <= y1; ++y) {
        for (ptrdiff_t i = y * width + x0; i <= y * width + x1; ++i) {
            const uint16_t m = mask[i].a;
            // Mask 65535 copies src with its alpha, and mask 0 leaves dst untouched. In between,
            // colour and alpha are blended by the same factor, so a mask of 32768 takes about half
            // of each.
            if (m == 65535) {
                dst[i] = src[i];
            } else if (m != 0) {
                const float k = m * kNorm16;
                blend_colour(src[i], dst[i], k, dst[i]);
                dst[i].a = blend(src[i].a, dst[i].a, k);
            }
        }
    }
}

void doObeyMaskComposite(const pixeli* fg, const pixeli* bg, pixeli* out, const pixeli* mask,
                         int width, int height) {
    if (!fg || !bg || !out || !mask || width <= 0 || height <= 0) return;
    // Covers the whole image, so no clipping is needed.
    obey_mask(fg, bg, out, mask, width, 0, 0, width - 1, height - 1);
}

void doObeyMaskComposite(const pixeli* fg, const pixeli* bg, pixeli* out, const pixeli* mask,
                         int width, int height, const int* rect) {
    int x0, y0, x1, y1;
    // Returns without writing when the rectangle lies wholly outside the image.
    if (!fg || !bg || !out || !mask || !rect || !clip(rect, width, height, x0, y0, x1, y1)) return;
    obey_mask(fg, bg, out, mask, width, x0, y0, x1, y1);
}
