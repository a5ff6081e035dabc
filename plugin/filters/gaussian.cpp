#include "plugin/filters/gaussian.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "framework/system/aligned_buffer.h"
#include "framework/system/exceptions.h"
#include "framework/system/processor.h"
#include "plugin/filters/gaussian_impl.h"

namespace {

template <class T> T fromDouble(double v) {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(v);
    } else {
        constexpr double top = std::numeric_limits<T>::max();
        if (!(v > 0)) return 0;
        return v >= top ? std::numeric_limits<T>::max() : static_cast<T>(v + 0.5);
    }
}

// One direction of the blur: every line of [lineLo, lineHi) is read over [spanLo, spanHi),
// filtered, and written over [outLo, outHi). Lines are rows, or columns when vertical.
template <class T> struct BlurPass {
    const DericheFilter& f;
    LineFilter filter;
    FilterImage<const T> in;
    FilterImage<T> out;
    bool vertical;
    int64_t lineLo, lineHi, spanLo, spanHi, outLo, outHi;
    const GaussianBlurOptions& options;

    const T* source(int64_t line, int64_t p) const {
        return vertical ? in.at(line, p) : in.at(p, line);
    }
    T* target(int64_t line, int64_t p) const {
        return vertical ? out.at(line, p) : out.at(p, line);
    }

    void operator()(std::size_t index, std::size_t count, std::size_t token) const {
        const int64_t lines = lineHi - lineLo, n = static_cast<int64_t>(count);
        const int64_t top = lineLo + static_cast<int64_t>(index) * lines / n;
        const int64_t end = lineLo + static_cast<int64_t>(index + 1) * lines / n;
        const int channels = in.channels;
        const auto length = static_cast<std::size_t>(spanHi - spanLo);
        std::vector<double> x(length * channels), y(length * channels);
        for (int64_t line = top; line < end; ++line) {
            if (line % 32 == 0 && options.progress) {
                if (options.reportProgress)
                    options.progress->progress(token, static_cast<std::size_t>(line - top),
                                               static_cast<std::size_t>(end - top));
                else
                    options.progress->checkInterrupt(token);
            }
            double* xp = x.data();
            for (int64_t p = spanLo; p < spanHi; ++p) {
                const T* s = source(line, p);
                for (int c = 0; c < channels; ++c)
                    *xp++ = static_cast<double>(s[c]);
            }
            filter(f, x.data(), y.data(), length, channels);
            for (int64_t p = outLo; p < outHi; ++p) {
                T* d = target(line, p);
                const double* yp = y.data() + (p - spanLo) * channels;
                for (int c = 0; c < channels; ++c)
                    d[c] = fromDouble<T>(yp[c]);
            }
        }
    }
};

[[noreturn]] void fail(const char* detail) {
    throw Nw::Exception("gaussianBlur", detail);
}

int32_t clampCoordinate(int64_t v, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, lo), hi));
}

template <class T>
void blur(Nw::Host::System::Thread& runner, FilterImage<const T> src, FilterImage<T> dst,
          double sigmaX, double sigmaY, const GaussianBlurOptions& options) {
    if (!std::isfinite(sigmaX) || !std::isfinite(sigmaY)) fail("sigma is not a finite number");
    if (src.channels != dst.channels || (src.channels != 3 && src.channels != 4))
        fail("images must both have 3 or 4 channels");
    if (!src.addressable() || !dst.addressable()) fail("an image cannot address its bounds");
    const FilterRect area = dst.bounds.intersect(src.bounds);
    if (area.empty()) return;

    const DericheFilter fx = makeDericheFilter(std::max(sigmaX, 0.001), src.bounds.width());
    const DericheFilter fy = makeDericheFilter(std::max(sigmaY, 0.001), src.bounds.height());
    const bool rows = fx.taps >= 2, columns = fy.taps >= 2;
    const FilterRect& sb = src.bounds;
    const FilterRect wide{clampCoordinate(area.x0 - fx.taps, sb.x0, sb.x1),
                          clampCoordinate(area.y0 - fy.taps, sb.y0, sb.y1),
                          clampCoordinate(area.x1 + fx.taps, sb.x0, sb.x1),
                          clampCoordinate(area.y1 + fy.taps, sb.y0, sb.y1)};
    LineFilter filter = filterLineScalar;
#if defined(__SSE2__)
    if ((options.features & Nw::Host::System::kFeatureSse2) && src.channels == 4)
        filter = filterLineSse2;
#endif

    if (!rows && !columns) { // nothing to smooth: the source as it is
        const auto bytes = static_cast<std::size_t>(area.width()) * src.channels * sizeof(T);
        for (int64_t y = area.y0; y < area.y1; ++y)
            std::memmove(dst.at(area.x0, y), src.at(area.x0, y), bytes);
        return;
    }
    if (!columns) {
        BlurPass<T> pass{fx,      filter,  src,     dst,     false,   area.y0,
                         area.y1, wide.x0, wide.x1, area.x0, area.x1, options};
        runner.thread(pass, 0);
        return;
    }
    FilterImage<const T> columnSource = src;
    Nw::Host::System::AlignedBuffer memory;
    if (rows) { // rows of the widened source into a scratch image over the output columns
        FilterImage<T> scratch{nullptr, {area.x0, wide.y0, area.x1, wide.y1}, 0, src.channels};
        scratch.stride = static_cast<std::ptrdiff_t>(area.width() * src.channels * sizeof(T));
        scratch.data = static_cast<T*>(
            memory.allocate(static_cast<std::size_t>(scratch.stride * wide.height())));
        BlurPass<T> pass{fx,      filter,  src,     scratch, false,   wide.y0,
                         wide.y1, wide.x0, wide.x1, area.x0, area.x1, options};
        runner.thread(pass, 0);
        columnSource = {scratch.data, scratch.bounds, scratch.stride, scratch.channels};
    }
    BlurPass<T> pass{fy,      filter,  columnSource, dst,     true,    area.x0,
                     area.x1, wide.y0, wide.y1,      area.y0, area.y1, options};
    runner.thread(pass, 0);
}

} // namespace

void gaussianBlur(Nw::Host::System::Thread& runner, FilterImage<const uint16_t> src,
                  FilterImage<uint16_t> dst, double sigmaX, double sigmaY,
                  const GaussianBlurOptions& options) {
    blur(runner, src, dst, sigmaX, sigmaY, options);
}

void gaussianBlur(Nw::Host::System::Thread& runner, FilterImage<const uint8_t> src,
                  FilterImage<uint8_t> dst, double sigmaX, double sigmaY,
                  const GaussianBlurOptions& options) {
    blur(runner, src, dst, sigmaX, sigmaY, options);
}

void gaussianBlur(Nw::Host::System::Thread& runner, FilterImage<const float> src,
                  FilterImage<float> dst, double sigmaX, double sigmaY,
                  const GaussianBlurOptions& options) {
    blur(runner, src, dst, sigmaX, sigmaY, options);
}
