#include "plugin/filters/gaussian.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "framework/system/aligned_buffer.h"
#include "framework/system/exceptions.h"
#include "framework/system/processor.h"
#include "plugin/filters/gaussian_impl.h"
#include "plugin/filters/gaussian_samples.h"

namespace {

// A line whose samples are all equal comes back from the filter with rounding errors that grow
// about as sigma^4 (the recursions' steady state is a difference of nearly equal terms). Up to
// these sigmas they stay a hundred times below what the stored type can show (half a unit for
// integers, 2^-25 relative for float), so such lines are copied instead of filtered.
constexpr double kFlatSigmaInteger = 256, kFlatSigmaFloat = 64;

template <class T> bool flatLinesCopy(double sigma) {
    return sigma <= (std::is_floating_point_v<T> ? kFlatSigmaFloat : kFlatSigmaInteger);
}

// Whether a flat line of this value may be copied: a float must be finite, and not -0 (the
// recursions turn it into +0).
template <class T> bool copiable(T v) {
    if constexpr (std::is_floating_point_v<T>)
        return std::isfinite(v) && !(v == 0 && std::signbit(v));
    else
        return true;
}

// Equal bits (so -0 differs from +0, and NaN may equal itself).
template <class T, int C> bool samePixel(const T* a, const T* b) {
    return std::memcmp(a, b, C * sizeof(T)) == 0;
}

template <class T> T* advance(T* p, std::ptrdiff_t bytes) {
    using Byte = std::conditional_t<std::is_const_v<T>, const std::byte, std::byte>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(p) + bytes);
}

// Asks for the cache lines of `bytes` bytes from p, to be read soon.
void prefetch(const void* p, std::size_t bytes) {
    const auto* b = static_cast<const char*>(p);
    for (std::size_t i = 0; i < bytes; i += 64)
        __builtin_prefetch(b + i);
    __builtin_prefetch(b + bytes - 1);
}

// Rows ahead of the one being read that a vertical pass asks for: adjacent columns share a
// cache line or two per row, too little for the processor to fetch ahead on its own.
constexpr std::ptrdiff_t kPrefetchRows = 16;

// Lanes (lines x channels) filtered together, and so lines at most.
constexpr std::size_t kMaxLanes = 64, kMaxLines = kMaxLanes / 3;

// Where one direction of the blur reads and writes: every line of [lineLo, lineHi) is read over
// [spanLo, spanHi) and written over [outLo, outHi). Lines are rows, or columns when vertical.
struct PassRange {
    bool vertical;
    int64_t lineLo, lineHi, spanLo, spanHi, outLo, outHi;
};

// What the passes of one blur share.
struct PassSetup {
    LaneFilter filter;
    const GaussianBlurOptions& options;
};

// One pass over C-channel images. Lines are taken in blocks filtered together; within a block
// the flat lines are copied.
template <class T, int C> struct BlurPass {
    const DericheFilter& f;
    bool copyFlat; // sigma is small enough for it
    const PassSetup& setup;
    FilterImage<const T> in;
    FilterImage<T> out;
    PassRange r;

    struct Scratch {
        std::vector<double> x, y, work;
    };

    void operator()(std::size_t index, std::size_t count, std::size_t token) const {
        const int64_t lines = r.lineHi - r.lineLo, n = static_cast<int64_t>(count);
        const int64_t top = r.lineLo + static_cast<int64_t>(index) * lines / n;
        const int64_t end = r.lineLo + static_cast<int64_t>(index + 1) * lines / n;
        const auto length = static_cast<std::size_t>(r.spanHi - r.spanLo);
        Scratch s{std::vector<double>(length * kMaxLanes), std::vector<double>(length * kMaxLanes),
                  std::vector<double>(8 * kMaxLanes)};
        const GaussianBlurOptions& o = setup.options;
        constexpr auto perBlock = static_cast<int64_t>(kMaxLanes / C);
        for (int64_t first = top; first < end; first += perBlock) {
            const int64_t last = std::min(end, first + perBlock);
            for (int64_t line = first; line < last; ++line) {
                if (line % 32 != 0 || !o.progress) continue;
                if (o.reportProgress)
                    o.progress->progress(token, static_cast<std::size_t>(line - top),
                                         static_cast<std::size_t>(end - top));
                else
                    o.progress->checkInterrupt(token);
            }
            filterBlock(first, last, s);
        }
    }

    // The lines of one block: which are flat and their value, where the others sit among the
    // lanes.
    struct Block {
        int64_t first = 0;
        std::size_t count = 0, lanes = 0;
        const T* start[kMaxLines];
        bool flat[kMaxLines];
        T value[kMaxLines][C];
        std::size_t lane[kMaxLines];
    };

    std::ptrdiff_t step(const FilterImage<const T>& im) const {
        return r.vertical ? im.stride : static_cast<std::ptrdiff_t>(C * sizeof(T));
    }

    // Lines [first, last): all read before any is written, so the output may be the input.
    void filterBlock(int64_t first, int64_t last, Scratch& s) const {
        Block b;
        b.first = first;
        b.count = static_cast<std::size_t>(last - first);
        const std::size_t moving = markFlat(b);
        b.lanes = (moving * C + 3) / 4 * 4; // padded with zero lanes
        if (moving > 0) filterMoving(b, moving, s);
        store(b, s);
    }

    // Flat lines: every pixel the same as the first. Columns are checked a row at a time, so
    // that memory is read by rows. Returns the count of the others.
    std::size_t markFlat(Block& b) const {
        const auto length = static_cast<std::size_t>(r.spanHi - r.spanLo);
        std::size_t flats = 0;
        for (std::size_t j = 0; j < b.count; ++j) {
            const int64_t line = b.first + static_cast<int64_t>(j);
            const T* v = b.start[j] = r.vertical ? in.at(line, r.spanLo) : in.at(r.spanLo, line);
            b.flat[j] = copyFlat;
            for (int c = 0; c < C; ++c) {
                b.value[j][c] = v[c];
                b.flat[j] = b.flat[j] && copiable(v[c]);
            }
            for (std::size_t i = 1; !r.vertical && i < length && b.flat[j]; ++i)
                b.flat[j] = samePixel<T, C>(v + i * C, b.value[j]);
            flats += b.flat[j];
        }
        const std::ptrdiff_t inStep = step(in);
        for (std::size_t i = 1; r.vertical && i < length && flats > 0; ++i) {
            const auto along = static_cast<std::ptrdiff_t>(i) * inStep;
            if (i + kPrefetchRows < length)
                prefetch(advance(b.start[0], along + kPrefetchRows * inStep),
                         b.count * C * sizeof(T));
            for (std::size_t j = 0; j < b.count; ++j)
                if (b.flat[j] && !samePixel<T, C>(advance(b.start[j], along), b.value[j])) {
                    b.flat[j] = false;
                    --flats;
                }
        }
        std::size_t moving = 0;
        for (std::size_t j = 0; j < b.count; ++j)
            b.lane[j] = b.flat[j] ? 0 : moving++;
        return moving;
    }

    // The other lines side by side as lanes, a row of the block at a time, then filtered.
    void filterMoving(const Block& b, std::size_t moving, Scratch& s) const {
        const auto length = static_cast<std::size_t>(r.spanHi - r.spanLo);
        const std::ptrdiff_t inStep = step(in);
        const T* line[kMaxLines];
        for (std::size_t j = 0; j < b.count; ++j)
            if (!b.flat[j]) line[b.lane[j]] = b.start[j];
        for (std::size_t i = 0; i < length; ++i) {
            const auto along = static_cast<std::ptrdiff_t>(i) * inStep;
            if (r.vertical && i + kPrefetchRows < length)
                prefetch(advance(b.start[0], along + kPrefetchRows * inStep),
                         b.count * C * sizeof(T));
            double* xp = s.x.data() + i * b.lanes;
            if constexpr (C == 4) {
                for (std::size_t k = 0; k < moving; ++k)
                    widen4(advance(line[k], along), xp + k * 4);
            } else {
                T row[kMaxLanes] = {};
                for (std::size_t k = 0; k < moving; ++k)
                    std::memcpy(row + k * C, advance(line[k], along), C * sizeof(T));
                for (std::size_t l = 0; l < b.lanes; l += 4)
                    widen4(row + l, xp + l);
            }
        }
        const std::size_t taps = std::min(length, f.weights.size());
        setup.filter(
            f, {s.x.data(), s.y.data(), s.work.data(), length, b.lanes, f.weights.data(), taps});
    }

    // Every line over the output span: its value when flat, else its filtered lane.
    void store(const Block& b, const Scratch& s) const {
        const std::ptrdiff_t outStep =
            r.vertical ? out.stride : static_cast<std::ptrdiff_t>(C * sizeof(T));
        T* target[kMaxLines];
        for (std::size_t j = 0; j < b.count; ++j) {
            const int64_t line = b.first + static_cast<int64_t>(j);
            target[j] = r.vertical ? out.at(line, r.outLo) : out.at(r.outLo, line);
        }
        for (int64_t p = r.outLo; p < r.outHi; ++p) {
            const double* yp = s.y.data() + static_cast<std::size_t>(p - r.spanLo) * b.lanes;
            const auto along = static_cast<std::ptrdiff_t>(p - r.outLo) * outStep;
            for (std::size_t j = 0; j < b.count; ++j) {
                T* d = advance(target[j], along);
                if (b.flat[j])
                    std::memcpy(d, b.value[j], C * sizeof(T));
                else if constexpr (C == 4)
                    narrow4(yp + b.lane[j] * 4, d);
                else
                    for (int c = 0; c < C; ++c)
                        d[c] = fromDouble<T>(yp[b.lane[j] * C + c]);
            }
        }
    }
};

template <class T>
void runPass(Nw::Host::System::Thread& runner, const DericheFilter& f, bool copyFlat,
             const PassSetup& setup, FilterImage<const T> in, FilterImage<T> out,
             const PassRange& r) {
    if (in.channels == 3)
        runner.thread(BlurPass<T, 3>{f, copyFlat, setup, in, out, r}, 0);
    else
        runner.thread(BlurPass<T, 4>{f, copyFlat, setup, in, out, r}, 0);
}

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
    PassSetup setup{filterLanesScalar, options};
#if defined(__SSE2__)
    if (options.features & Nw::Host::System::kFeatureSse2) setup.filter = filterLanesSse2;
#endif
#if defined(__x86_64__)
    if ((options.features & kGaussianAvx2Feature) && __builtin_cpu_supports("avx2"))
        setup.filter = filterLanesAvx2;
#endif
    const bool flatRows = flatLinesCopy<T>(std::max(sigmaX, 0.001));
    const bool flatColumns = flatLinesCopy<T>(std::max(sigmaY, 0.001));

    if (!rows && !columns) { // nothing to smooth: the source as it is
        const auto bytes = static_cast<std::size_t>(area.width()) * src.channels * sizeof(T);
        for (int64_t y = area.y0; y < area.y1; ++y)
            std::memmove(dst.at(area.x0, y), src.at(area.x0, y), bytes);
        return;
    }
    if (!columns) {
        runPass(runner, fx, flatRows, setup, src, dst,
                {false, area.y0, area.y1, wide.x0, wide.x1, area.x0, area.x1});
        return;
    }
    FilterImage<const T> columnSource = src;
    Nw::Host::System::AlignedBuffer memory;
    if (rows) { // rows of the widened source into a scratch image over the output columns
        FilterImage<T> scratch{nullptr, {area.x0, wide.y0, area.x1, wide.y1}, 0, src.channels};
        scratch.stride = static_cast<std::ptrdiff_t>(area.width() * src.channels * sizeof(T));
        scratch.data = static_cast<T*>(
            memory.allocate(static_cast<std::size_t>(scratch.stride * wide.height())));
        runPass(runner, fx, flatRows, setup, src, scratch,
                {false, wide.y0, wide.y1, wide.x0, wide.x1, area.x0, area.x1});
        columnSource = {scratch.data, scratch.bounds, scratch.stride, scratch.channels};
    }
    runPass(runner, fy, flatColumns, setup, columnSource, dst,
            {true, area.x0, area.x1, wide.y0, wide.y1, area.y0, area.y1});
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
