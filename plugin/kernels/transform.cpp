#include "plugin/kernels/transform.h"

#include "plugin/kernels/formats_impl.h"
#include "plugin/kernels/rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

using kernels_impl::fail;
using kernels_impl::withChannels;
using Nw::Host::ImageBuffer;
using Nw::Host::VRect;

// Clamps v to [lo, hi]; NaN becomes lo, so the result always converts to an integer safely.
double clampFloor(double v, double lo, double hi) {
    v = std::floor(v);
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// Bilinear sample of the first N channels at (u, v). The cell's origin is clamped to
// [x0, x1 - 2] x [y0, y1 - 2] (a source one pixel wide or high uses that pixel twice) and the
// fraction to [0, 1], so a point between the last pixel and the source's edge takes the edge
// pixel; false, and nothing written, for a point outside the source's bounds (its right and
// bottom edges excluded).
template <class T, int N> bool sampleBilinear(const ImageBuffer& s, float u, float v, T* out) {
    const VRect& b = s.bounds();
    if (!(u >= float(b.left) && u < float(b.right) && v >= float(b.top) && v < float(b.bottom)))
        return false;
    const auto ix = static_cast<std::int32_t>(
        clampFloor(u, b.left, std::max<double>(b.left, double(b.right) - 2)));
    const auto iy = static_cast<std::int32_t>(
        clampFloor(v, b.top, std::max<double>(b.top, double(b.bottom) - 2)));
    const float fx = std::min(u - static_cast<float>(ix), 1.0f);
    const float fy = std::min(v - static_cast<float>(iy), 1.0f);
    const std::int32_t jx = std::min(ix + 1, b.right - 1);
    const std::int32_t jy = std::min(iy + 1, b.bottom - 1);
    const T* p00 = s.pixel<T>(ix, iy);
    const T* p10 = s.pixel<T>(jx, iy);
    const T* p01 = s.pixel<T>(ix, jy);
    const T* p11 = s.pixel<T>(jx, jy);
    const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy);
    const float w01 = (1 - fx) * fy, w11 = fx * fy;
    for (int k = 0; k < N; ++k)
        out[k] = static_cast<T>(w00 * float(p00[k]) + w10 * float(p10[k]) + w01 * float(p01[k]) +
                                w11 * float(p11[k]));
    return true;
}

// Writes a sample of the output's own format: R, G, B and, with 4 channels, alpha.
template <class T, int OC> struct Replace {
    using Source = T;
    static constexpr int sampled = OC;
    void operator()(T* o, const T* s) const {
        for (int k = 0; k < OC; ++k)
            o[k] = s[k];
    }
};

// Composites an 8-bit RGBA picture sample over an output pixel.
template <class T, int OC> struct PictureOver {
    using Source = std::uint8_t;
    static constexpr int sampled = 4;
    bool straight;

    void operator()(T* o, const std::uint8_t* s) const {
        const std::uint32_t a = s[3];
        if constexpr (std::is_floating_point_v<T>) {
            const float af = float(a) / 255.0f, keep = 1.0f - af;
            for (int k = 0; k < 3; ++k) {
                const float c = float(s[k]) / 255.0f;
                o[k] = (straight ? c * af : c) + o[k] * keep;
            }
            if constexpr (OC == 4) o[3] = af + o[3] * keep;
        } else {
            constexpr std::uint64_t M = std::numeric_limits<T>::max();
            const std::uint64_t keep = 255 - a;
            for (int k = 0; k < 3; ++k) {
                const std::uint64_t c = s[k];
                // c a M / 255 is exact since 255 divides M; premultiplied colour above its
                // alpha is clamped.
                const std::uint64_t v = straight ? (o[k] * keep + c * a * M / 255) / 255
                                                 : std::min(M, (o[k] * keep + c * M) / 255);
                o[k] = static_cast<T>(v);
            }
            if constexpr (OC == 4) o[3] = static_cast<T>((o[3] * keep + a * M) / 255);
        }
    }
};

bool isIdentity(const std::array<double, 9>& m) {
    return m == std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1};
}

// A corner of the source's bounds: output position (X, Y), source position (x, y).
struct Corner {
    float X, Y, x, y;
};

// Per unit of output Y along an edge from a to b; zero for a horizontal edge.
struct Edge {
    Corner a{}, b{};
    float dX = 0, dx = 0, dy = 0;

    Edge() = default;
    Edge(const Corner& from, const Corner& to) : a(from), b(to) {
        const float h = b.Y - a.Y;
        if (h != 0) {
            dX = (b.X - a.X) / h;
            dx = (b.x - a.x) / h;
            dy = (b.y - a.y) / h;
        }
    }
    Corner at(float row) const {
        const float t = row - a.Y;
        return {a.X + t * dX, a.Y, a.x + t * dx, a.y + t * dy};
    }
};

// One side of the quadrilateral from its top corner to its bottom corner.
class Chain {
  public:
    Chain(const Corner (&c)[4], int top, int bottom, int step) {
        for (int i = top; i != bottom; i = (i + step + 4) % 4)
            edges_[count_++] = Edge(c[i], c[(i + step + 4) % 4]);
    }
    // The crossing at row r; rows only increase. An edge is left once r reaches its lower
    // end (the next edge starts there), so edges of zero height are never used if avoidable.
    Corner crossing(float r) {
        while (current_ + 1 < count_ && r >= edges_[current_].b.Y)
            ++current_;
        return edges_[current_].at(r);
    }

  private:
    Edge edges_[3];
    int count_ = 0;
    int current_ = 0;
};

bool mapCorner(const std::array<double, 9>& m, double x, double y, Corner& c) {
    const double w = m[6] * x + m[7] * y + m[8];
    c = {static_cast<float>((m[0] * x + m[1] * y + m[2]) / w),
         static_cast<float>((m[3] * x + m[4] * y + m[5]) / w), static_cast<float>(x),
         static_cast<float>(y)};
    return std::isfinite(c.X) && std::isfinite(c.Y);
}

// The one kernel behind every member of the family: output O with OC channels, written by Put.
template <class O, int OC, class Put>
void transformRows(const TransformRecord& rec, const VRect& rect, const RowSpan& rows,
                   std::size_t token, const Put& put) {
    using S = typename Put::Source;
    const ImageBuffer& src = *rec.source;
    const ImageBuffer& out = *rec.output;
    const VRect sb = src.bounds();

    if (isIdentity(rec.matrix)) {
        const std::int32_t c0 = std::max(rect.left, sb.left), c1 = std::min(rect.right, sb.right);
        for (std::int32_t r = rows.top; r < rows.bottom; ++r) {
            reportRow(rec.progress, rec.reportProgress, token, r, rows);
            if (r < sb.top || r >= sb.bottom) continue;
            for (std::int32_t c = c0; c < c1; ++c)
                put(out.pixel<O>(c, r), src.pixel<S>(c, r));
        }
        return;
    }

    Corner corners[4];
    const double xs[4] = {double(sb.left), double(sb.right), double(sb.right), double(sb.left)};
    const double ys[4] = {double(sb.top), double(sb.top), double(sb.bottom), double(sb.bottom)};
    bool drawn = !sb.isEmpty();
    for (int i = 0; i < 4; ++i)
        drawn = mapCorner(rec.matrix, xs[i], ys[i], corners[i]) && drawn;

    int order[4] = {0, 1, 2, 3};
    std::stable_sort(order, order + 4, [&](int p, int q) { return corners[p].Y < corners[q].Y; });
    const double topY = corners[order[0]].Y, bottomY = corners[order[3]].Y;
    drawn = drawn && topY < bottomY; // a quadrilateral without height covers no pixel
    Chain first(corners, order[0], order[3], 1), second(corners, order[0], order[3], -1);

    for (std::int32_t r = rows.top; r < rows.bottom; ++r) {
        reportRow(rec.progress, rec.reportProgress, token, r, rows);
        if (!drawn || r < topY || r > bottomY) continue;
        Corner left = first.crossing(float(r)), right = second.crossing(float(r));
        if (right.X < left.X) std::swap(left, right);
        if (!(left.X < right.X) || !std::isfinite(right.X - left.X)) continue;

        const double c0 = std::max(std::ceil(double(left.X)), double(rect.left));
        const double c1 = std::min(double(right.X), double(rect.right)) - 1;
        if (c0 > c1) continue;
        const float du = (right.x - left.x) / (right.X - left.X);
        const float dv = (right.y - left.y) / (right.X - left.X);
        for (auto c = static_cast<std::int32_t>(c0); c <= c1; ++c) {
            const float t = float(c) - left.X;
            S sample[Put::sampled];
            if (sampleBilinear<S, Put::sampled>(src, left.x + t * du, left.y + t * dv, sample))
                put(out.pixel<O>(c, r), sample);
        }
    }
}

// Checks the record and returns the part of the output rectangle to fill.
VRect checkedRect(const TransformRecord& rec, const char* context) {
    if (rec.output == nullptr || rec.source == nullptr) fail(context, "missing image");
    const int ch = rec.output->channels();
    if (ch != 3 && ch != 4) fail(context, "the output needs 3 or 4 channels");
    return rec.rect.intersect(rec.output->bounds());
}

template <class T>
void replaceAs(const TransformRecord& rec, const VRect& rect, RowSpan rows, std::size_t token) {
    withChannels(rec.output->channels(), [&](auto oc) {
        constexpr int n = decltype(oc)::value;
        transformRows<T, n>(rec, rect, rows, token, Replace<T, n>{});
    });
}

template <class T>
void pictureAs(const TransformRecord& rec, const VRect& rect, RowSpan rows, std::size_t token) {
    withChannels(rec.output->channels(), [&](auto oc) {
        constexpr int n = decltype(oc)::value;
        transformRows<T, n>(rec, rect, rows, token, PictureOver<T, n>{rec.straightAlpha});
    });
}

} // namespace

void transformJob(const TransformRecord& rec, std::size_t index, std::size_t count,
                  std::size_t token) {
    const VRect rect = checkedRect(rec, "transformJob");
    if (rec.source->bitsPerChannel() != rec.output->bitsPerChannel() ||
        rec.source->channels() < rec.output->channels())
        fail("transformJob", "the source does not match the output's format");
    const RowSpan rows = sliceRows(rect, index, count);
    switch (rec.output->bitsPerChannel()) {
    case 8:
        return replaceAs<std::uint8_t>(rec, rect, rows, token);
    case 16:
        return replaceAs<std::uint16_t>(rec, rect, rows, token);
    default:
        return replaceAs<float>(rec, rect, rows, token);
    }
}

void pictureJob(const TransformRecord& rec, std::size_t index, std::size_t count,
                std::size_t token) {
    const VRect rect = checkedRect(rec, "pictureJob");
    if (rec.source->bitsPerChannel() != 8 || rec.source->channels() != 4)
        fail("pictureJob", "the picture must be 8-bit RGBA");
    const RowSpan rows = sliceRows(rect, index, count);
    switch (rec.output->bitsPerChannel()) {
    case 8:
        return pictureAs<std::uint8_t>(rec, rect, rows, token);
    case 16:
        return pictureAs<std::uint16_t>(rec, rect, rows, token);
    default:
        return pictureAs<float>(rec, rect, rows, token);
    }
}
