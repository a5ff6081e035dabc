/*
 * Resamples an image buffer by a factor. For each axis, axisTaps lists the source coordinates and
 * normalized weights behind every destination coordinate, box-averaging when reducing and taking
 * two bilinear neighbours otherwise. resample combines row and column taps as a product for each
 * pixel and channel. scaleImage allocates the destination, derives its valid area, builds both
 * tables once and runs resample over bands of rows.
 */
#include "framework/host/scale_image.h"

#include "framework/system/exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace Nw::Host {

namespace {

// One source coordinate and its share of a destination coordinate.
struct Tap {
    std::int32_t index;
    double weight;
};

// The source taps of every destination coordinate along one axis, weights summing to 1.
struct AxisTaps {
    std::vector<std::size_t> first; // taps of d - d0 are [first[k], first[k + 1])
    std::vector<Tap> taps;
};

// Truncates toward zero, then clamps to the int32 range: 101 * 0.5 = 50.5 gives 50, -3 * 0.5 =
// -1.5 gives -1.
std::int32_t scaledEdge(std::int32_t v, double factor) {
    const double s = std::trunc(v * factor);
    return static_cast<std::int32_t>(std::clamp(s, double{std::numeric_limits<std::int32_t>::min()},
                                                double{std::numeric_limits<std::int32_t>::max()}));
}

// Destination coordinates [d0, d1) from source coordinates [s0, s1), s0 < s1.
AxisTaps axisTaps(std::int32_t d0, std::int32_t d1, std::int32_t s0, std::int32_t s1,
                  double factor) {
    AxisTaps a;
    a.first.reserve(static_cast<std::size_t>(std::int64_t{d1} - d0) + 1);
    auto clampSrc = [&](double i) {
        return static_cast<std::int32_t>(
            std::clamp(i, static_cast<double>(s0), static_cast<double>(s1) - 1));
    };
    for (std::int64_t d = d0; d < d1; ++d) {
        a.first.push_back(a.taps.size());
        const std::size_t start = a.taps.size();
        if (factor < 1) {
            // Area average over the footprint [d / f, (d + 1) / f) clipped to the source.
            const double lo = d / factor, hi = (d + 1) / factor;
            const double from = std::max(std::floor(lo), static_cast<double>(s0));
            const double to = std::min(std::ceil(hi), static_cast<double>(s1));
            for (double i = from; i < to; ++i) {
                // Fractional coverage: with factor 0.4, d = 1 spans [2.5, 5), so source 2 weighs
                // 0.5, 3 and 4 weigh 1 each, and after normalizing 0.2, 0.4 and 0.4.
                const double w = std::min(hi, i + 1) - std::max(lo, i);
                if (w > 0) a.taps.push_back({static_cast<std::int32_t>(i), w});
            }
        } else {
            // Bilinear between the two source centres around the destination centre.
            const double c = (d + 0.5) / factor - 0.5;
            // With factor 2, d = 3 gives c = 1.25: source 1 weighs 0.75 and source 2 weighs 0.25.
            // At factor 1, c = d and t = 0, so one tap of weight 1 copies the pixel.
            const double i0 = std::floor(c), t = c - i0;
            if (t < 1) a.taps.push_back({clampSrc(i0), 1 - t});
            if (t > 0) a.taps.push_back({clampSrc(i0 + 1), t});
        }
        // A footprint outside the source's valid area gets no taps; the nearest clamped source
        // coordinate then stands in with full weight.
        if (a.taps.size() == start) a.taps.push_back({clampSrc(std::floor(d / factor)), 1});
        double sum = 0;
        for (std::size_t k = start; k < a.taps.size(); ++k)
            sum += a.taps[k].weight;
        // Normalizing keeps a footprint clipped at the source edge from darkening the result.
        for (std::size_t k = start; k < a.taps.size(); ++k)
            a.taps[k].weight /= sum;
    }
    a.first.push_back(a.taps.size());
    return a;
}

template <class T> T toChannel(double v) {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(v);
    } else {
        // Integer channels are rounded and clamped to the type's range, e.g. 255.6 becomes 255 for
        // 8 bits; floats pass through unclamped.
        const double m = std::numeric_limits<T>::max();
        return static_cast<T>(std::clamp(std::round(v), 0.0, m));
    }
}

// Rows [top, bottom) of area.
template <class T>
void resample(ImageBuffer& dst, const ImageBuffer& src, const VRect& area, const AxisTaps& xs,
              const AxisTaps& ys, std::int32_t top, std::int32_t bottom) {
    const int channels = src.channels();
    for (std::int32_t y = top; y < bottom; ++y) {
        // Tap tables are indexed from the area's top-left corner, so ky and kx count from zero.
        const std::size_t ky = static_cast<std::size_t>(std::int64_t{y} - area.top);
        T* out = dst.pixel<T>(area.left, y);
        for (std::int32_t x = area.left; x < area.right; ++x, out += channels) {
            const std::size_t kx = static_cast<std::size_t>(std::int64_t{x} - area.left);
            // Four accumulators suffice: setFormat allows at most four channels.
            double acc[4] = {0, 0, 0, 0};
            for (std::size_t j = ys.first[ky]; j < ys.first[ky + 1]; ++j) {
                const Tap ty = ys.taps[j];
                for (std::size_t i = xs.first[kx]; i < xs.first[kx + 1]; ++i) {
                    const Tap tx = xs.taps[i];
                    const T* p = src.pixel<T>(tx.index, ty.index);
                    const double w = ty.weight * tx.weight;
                    for (int c = 0; c < channels; ++c)
                        acc[c] += w * p[c];
                }
            }
            for (int c = 0; c < channels; ++c)
                out[c] = toChannel<T>(acc[c]);
        }
    }
}

} // namespace

void scaleImage(ImageBuffer& destination, const ImageBuffer& source, const VRect& region,
                double factor, System::Thread* runner) {
    if (!std::isfinite(factor) || factor <= 0)
        throw Exception("Nw::Host::scaleImage", "the scale factor must be finite and positive");
    ImageBuffer dst;
    dst.allocate(region, source.bitsPerChannel(), source.channels(), source.hasAlpha());
    dst.setScale(static_cast<float>(source.scale() * factor));
    const VRect& v = source.valid();
    dst.setValid({scaledEdge(v.left, factor), scaledEdge(v.top, factor),
                  scaledEdge(v.right, factor), scaledEdge(v.bottom, factor)});

    const VRect area = dst.valid();
    // A source without pixels or an empty valid area leaves the allocated destination zeroed.
    if (source.data() != nullptr && !v.isEmpty() && !area.isEmpty()) {
        const AxisTaps xs = axisTaps(area.left, area.right, v.left, v.right, factor);
        const AxisTaps ys = axisTaps(area.top, area.bottom, v.top, v.bottom, factor);
        const auto band = [&](std::size_t index, std::size_t count, std::size_t) {
            const std::int64_t rows = area.height();
            // Integer division splits the rows without gaps or overlap: 10 rows in 3 bands give
            // [0, 3), [3, 6) and [6, 10) from area.top.
            const auto top =
                std::int32_t(area.top + rows * std::int64_t(index) / std::int64_t(count));
            const auto bottom =
                std::int32_t(area.top + rows * std::int64_t(index + 1) / std::int64_t(count));
            switch (source.bitsPerChannel()) {
            case 8:
                return resample<std::uint8_t>(dst, source, area, xs, ys, top, bottom);
            case 16:
                return resample<std::uint16_t>(dst, source, area, xs, ys, top, bottom);
            // setFormat admits only 8, 16 or 32 bits, so this case is 32-bit float.
            default:
                return resample<float>(dst, source, area, xs, ys, top, bottom);
            }
        };
        if (runner)
            runner->thread(band, 0);
        else
            band(0, 1, 0);
    }
    // destination changes only here, so a throw from the factor check or allocate leaves it as it
    // was.
    destination = static_cast<ImageBuffer&&>(dst);
}

} // namespace Nw::Host
