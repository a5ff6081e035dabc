// Rasterising, feathering and combining one shape outline at a time.

#include "engine/shapes/shape_raster.h"

#include <agg_renderer_base.h> // agg_blur.h uses it without including it

#include <agg_blur.h>
#include <agg_color_gray.h>
#include <agg_curves.h>
#include <agg_gamma_functions.h>
#include <agg_pixfmt_gray.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Points further than this many frame sizes outside the frame are clamped to it: it bounds the
// work of flattening curves, and no outline that far away crosses the frame in practice.
constexpr double kGuard = 4.0;
// The largest feather radius: the stack blur's divisor (r + 1)^2 must fit in 32 bits.
constexpr int kMaxBlur = 65534;

using Target = agg::pixfmt_rgba64; // pixfmt_alpha_blend_rgba over rgba16, order_rgba
using Coverage = agg::pixfmt_gray16;

// v clamped to [lo, hi]; NaN gives lo.
double clamp_coord(double v, double lo, double hi) {
    return v >= lo ? std::min(v, hi) : lo;
}

agg::rendering_buffer coverage_rows(uint16_t* plane, int width, int x0, int y0, int w, int h) {
    auto* first = reinterpret_cast<agg::int8u*>(plane + ptrdiff_t(y0) * width + x0);
    return agg::rendering_buffer(first, unsigned(w), unsigned(h), width * 2);
}

uint16_t combine_value(uint16_t t, uint16_t c, int compMode) {
    switch (compMode) {
    case 1:
        return t > c ? uint16_t(t - c) : 0;
    case 2:
        return std::min(t, c);
    case 3:
        return std::max(t, c);
    default:
        return uint16_t(std::min(65535, t + c));
    }
}

} // namespace

ShapeVisitorImpl::ShapeVisitorImpl(double scaleX, double scaleY, uint16_t* target, int width,
                                   int height, int stride, int* bounds)
    : sx_(scaleX), sy_(scaleY), target_(target), width_(width), height_(height), stride_(stride),
      bounds_(bounds), coverage_(size_t(width) * size_t(height)) {}

void ShapeVisitorImpl::beginPolygon() {
    path_.remove_all();
    inverted_ = false;
    alpha_ = 1;
}

double ShapeVisitorImpl::px(double x) const {
    return clamp_coord(x * sx_, -kGuard * width_, (kGuard + 1) * width_);
}

double ShapeVisitorImpl::py(double y) const {
    return clamp_coord(y * sy_, -kGuard * height_, (kGuard + 1) * height_);
}

void ShapeVisitorImpl::addPoint(double x, double y) {
    if (path_.total_vertices() == 0)
        path_.move_to(px(x), py(y));
    else
        path_.line_to(px(x), py(y));
}

void ShapeVisitorImpl::addBezier(double x0, double y0, double x1, double y1, double x2, double y2,
                                 double x3, double y3) {
    agg::curve4_div curve;
    curve.approximation_scale(1.0);
    curve.init(px(x0), py(y0), px(x1), py(y1), px(x2), py(y2), px(x3), py(y3));
    path_.join_path(curve);
}

void ShapeVisitorImpl::setInvert() {
    inverted_ = true;
}

void ShapeVisitorImpl::setAlpha(float alpha) {
    alpha_ = alpha;
}

void ShapeVisitorImpl::endPolygon(int blur, int compMode) {
    if (path_.total_vertices() == 0) return; // no outline: nothing to fill, inverted or not
    path_.close_polygon();
    blur = std::clamp(blur, 0, kMaxBlur);
    const Rect r = outline_rect(blur);
    merge_bounds(r);
    rasterise(r);
    if (blur > 0) feather(r, blur);
    combine(r, compMode);
}

// The outline's vertex range, truncated, widened by the feather and clamped to the frame; the
// whole frame when inverted. The coverage of the shape, feathered, lies inside it.
ShapeVisitorImpl::Rect ShapeVisitorImpl::outline_rect(int blur) {
    if (inverted_) return {0, 0, width_ - 1, height_ - 1};
    double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (unsigned i = 0; i < path_.total_vertices(); ++i) {
        double x, y;
        if (!agg::is_vertex(path_.vertex(i, &x, &y))) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    const auto fit = [](int v, int last) { return std::clamp(v, 0, last); };
    return {fit(int(x0) - blur, width_ - 1), fit(int(y0) - blur, height_ - 1),
            fit(int(x1) + blur, width_ - 1), fit(int(y1) + blur, height_ - 1)};
}

void ShapeVisitorImpl::merge_bounds(const Rect& r) {
    int* b = bounds_;
    if (b[2] < b[0] || b[3] < b[1]) {
        b[0] = r.x0, b[1] = r.y0, b[2] = r.x1, b[3] = r.y1;
        return;
    }
    b[0] = std::min(b[0], r.x0), b[1] = std::min(b[1], r.y0);
    b[2] = std::max(b[2], r.x1), b[3] = std::max(b[3], r.y1);
}

// Non-zero winding, identity gamma, solid trunc(alpha * 65535 + 0.5) over a cleared rectangle;
// the complement of that value when inverted, so the outside fills whichever way the outline
// runs.
void ShapeVisitorImpl::rasterise(const Rect& r) {
    for (int y = r.y0; y <= r.y1; ++y)
        std::fill_n(&coverage_[size_t(y) * width_ + r.x0], r.x1 - r.x0 + 1, uint16_t(0));

    const float a = alpha_ >= 0.f ? std::min(alpha_, 1.f) : 0.f;
    const auto value = uint16_t(a * 65535.f + 0.5f);
    agg::rendering_buffer rows = coverage_rows(coverage_.get(), width_, 0, 0, width_, height_);
    Coverage plane(rows);
    agg::renderer_base<Coverage> base(plane);
    agg::renderer_scanline_aa_solid<agg::renderer_base<Coverage>> solid(base);
    solid.color(agg::gray16(value));
    agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl> ras;
    ras.clip_box(0, 0, width_, height_);
    ras.filling_rule(agg::fill_non_zero);
    ras.gamma(agg::gamma_none());
    ras.add_path(path_);
    agg::scanline_p8 sl;
    agg::render_scanlines(ras, sl, solid);

    if (!inverted_) return;
    for (int y = r.y0; y <= r.y1; ++y) {
        uint16_t* c = &coverage_[size_t(y) * width_];
        for (int x = r.x0; x <= r.x1; ++x)
            c[x] = uint16_t(value - c[x]);
    }
}

// Stack blur along x, then along y, over the rectangle only: outside it the plane is zero
// within the feather's reach, so the result equals a blur of the whole plane.
void ShapeVisitorImpl::feather(const Rect& r, int blur) {
    agg::rendering_buffer rows =
        coverage_rows(coverage_.get(), width_, r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1);
    Coverage plane(rows);
    agg::stack_blur<agg::gray16, agg::stack_blur_calc_gray<agg::int64u>> stack; // 16-bit sums
    stack.blur(plane, unsigned(blur));
}

// The coverage c into every channel of the target: copied by the first shape, later combined
// with the target's green channel, the one the keying drivers read.
void ShapeVisitorImpl::combine(const Rect& r, int compMode) {
    auto* bytes = reinterpret_cast<agg::int8u*>(target_);
    for (int y = r.y0; y <= r.y1; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(bytes + ptrdiff_t(y) * stride_);
        const uint16_t* c = &coverage_[size_t(y) * width_];
        for (int x = r.x0; x <= r.x1; ++x) {
            uint16_t* p = row + 4 * ptrdiff_t(x);
            const uint16_t v =
                first_ ? c[x] : combine_value(p[Target::order_type::G], c[x], compMode);
            p[0] = p[1] = p[2] = p[3] = v;
        }
    }
    first_ = false;
}
