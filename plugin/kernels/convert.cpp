/*
 * Converts between the host's 8-, 16- and 32-bit float pixel buffers and the working RGBA buffers
 * (16-bit or float), and fills, copies, greys and composites over output rows. Each job first
 * calls checkedArea, or workingArea when its source must be a working buffer, so a bad record
 * throws before any pixel is touched. It then picks concrete channel types and counts once per
 * slice through withDepth, withChannels or withOutput. eachPixel runs a per-pixel lambda over the
 * slice's rows. Jobs keep no state of their own, write only their slice's rows and ignore the
 * progress token.
 */
#include "plugin/kernels/convert.h"

#include "plugin/kernels/formats_impl.h"
#include "plugin/kernels/rows.h"

#include <cstddef>
#include <limits>
#include <type_traits>

namespace {

using kernels_impl::fail;
using kernels_impl::withChannels;
using kernels_impl::withDepth;
using Nw::Host::ImageBuffer;
using Nw::Host::VRect;

// Integer types give their maximum, 255 for 8-bit and 65535 for 16-bit; float gives 1.
template <class T> constexpr T opaque() {
    if constexpr (std::is_floating_point_v<T>)
        return 1.0f;
    else
        return std::numeric_limits<T>::max();
}

// Into the 16-bit working range: 8-bit x 257; float clamped to [0, 1] (NaN to 0), truncated.
std::uint16_t toWord(std::uint16_t v) {
    return v;
}
std::uint16_t toWord(std::uint8_t v) {
    // Multiplying by 257 maps 0 to 0 and 255 to 65535 exactly. For example, 128 becomes 32896, and
    // fromWorking's high byte turns that back into 128.
    return static_cast<std::uint16_t>(v * 257);
}
std::uint16_t toWord(float v) {
    // The negated test sends NaN and negatives to 0 in one branch. 0.5 gives 32767.5, truncated to
    // 32767.
    if (!(v > 0.0f)) return 0;
    if (v > 1.0f) return 65535;
    return static_cast<std::uint16_t>(v * 65535.0f);
}

// Into the float working range: 8-bit / 255, 16-bit / 65535, float as it is.
float toUnit(std::uint8_t v) {
    return static_cast<float>(v) / 255.0f;
}
float toUnit(std::uint16_t v) {
    return static_cast<float>(v) / 65535.0f;
}
float toUnit(float v) {
    return v;
}

// From a working channel (16-bit or float) into the output's type: 16-bit into float / 65535,
// into 8-bit its high byte.
template <class D, class S> D fromWorking(S v) {
    // An integer target other than the source type is taken as 8-bit from 16-bit, so 32896 >> 8
    // gives 128.
    if constexpr (std::is_same_v<S, D>)
        return v;
    else if constexpr (std::is_floating_point_v<D>)
        return static_cast<float>(v) / 65535.0f;
    else
        return static_cast<D>(v >> 8);
}

// The slice's rows of the record's rectangle, clipped to the output (and the source).
struct Area {
    VRect rect;
    RowSpan rows;
};

// The slice is cut from the clipped rectangle, so the slices split only the rows that exist in
// every buffer involved.
Area checkedArea(const ConvertRecord& rec, std::size_t index, std::size_t count, bool withSource,
                 const char* context) {
    if (rec.output == nullptr || (withSource && rec.source == nullptr))
        fail(context, "missing image");
    if (rec.output->channels() != 3 && rec.output->channels() != 4)
        fail(context, "the output needs 3 or 4 channels");
    VRect rect = rec.rect.intersect(rec.output->bounds());
    if (withSource) rect = rect.intersect(rec.source->bounds());
    return {rect, sliceRows(rect, index, count)};
}

// A working buffer matching the output: float RGBA for a float output, else 16-bit RGBA.
Area workingArea(const ConvertRecord& rec, std::size_t index, std::size_t count,
                 const char* context) {
    const Area area = checkedArea(rec, index, count, true, context);
    // Any output that is not 32-bit, 8-bit included, expects a 16-bit working source.
    const int bits = rec.output->bitsPerChannel() == 32 ? 32 : 16;
    if (rec.source->channels() != 4 || rec.source->bitsPerChannel() != bits)
        fail(context, "the source is not a working buffer of the output's kind");
    return area;
}

// op(source pixel, output pixel) over the area; the source pointer is null without a source.
template <class S, class D, class Op>
void eachPixel(const ConvertRecord& rec, const Area& area, const Op& op) {
    // Strides are in channel elements, and pixels within a row are taken as adjacent. Without a
    // source the stride is 0 and the null pointer never moves.
    const std::ptrdiff_t on = rec.output->channels();
    const std::ptrdiff_t sn = rec.source != nullptr ? rec.source->channels() : 0;
    for (std::int32_t r = area.rows.top; r < area.rows.bottom; ++r) {
        D* o = rec.output->pixel<D>(area.rect.left, r);
        const S* s = rec.source != nullptr ? rec.source->pixel<S>(area.rect.left, r) : nullptr;
        for (std::int32_t c = area.rect.left; c < area.rect.right; ++c, o += on, s += sn)
            op(s, o);
    }
}

// Calls f(type_identity<working type>, type_identity<output type>, integral_constant<channels>).
template <class F> void withOutput(const ConvertRecord& rec, const F& f) {
    // withDepth treats every depth other than 8 and 16 as float, so W is float exactly when D is.
    withDepth(rec.output->bitsPerChannel(), [&](auto d) {
        using D = typename decltype(d)::type;
        using W = std::conditional_t<std::is_floating_point_v<D>, float, std::uint16_t>;
        withChannels(rec.output->channels(), [&](auto oc) { f(std::type_identity<W>{}, d, oc); });
    });
}

} // namespace

void toWorkingJob(const ConvertRecord& rec, std::size_t index, std::size_t count, std::size_t) {
    const Area area = checkedArea(rec, index, count, true, "toWorkingJob");
    const int outBits = rec.output->bitsPerChannel(), inBits = rec.source->bitsPerChannel();
    if (rec.output->channels() != 4 || outBits == 8 ||
        (rec.source->channels() != 3 && rec.source->channels() != 4))
        fail("toWorkingJob", "no conversion between these formats");
    withDepth(inBits, [&](auto s) {
        using S = typename decltype(s)::type;
        withChannels(rec.source->channels(), [&](auto sc) {
            constexpr int SC = decltype(sc)::value;
            if (outBits == 32) {
                eachPixel<S, float>(rec, area, [](const S* in, float* o) {
                    for (int k = 0; k < 3; ++k)
                        o[k] = toUnit(in[k]);
                    // SC is a compile-time constant, so a 3-channel source never reads a fourth
                    // element and gets opaque alpha.
                    o[3] = SC == 4 ? toUnit(in[3]) : 1.0f;
                });
            } else {
                eachPixel<S, std::uint16_t>(rec, area, [](const S* in, std::uint16_t* o) {
                    for (int k = 0; k < 3; ++k)
                        o[k] = toWord(in[k]);
                    o[3] = SC == 4 ? toWord(in[3]) : std::uint16_t{65535};
                });
            }
        });
    });
}

void fillJob(const ConvertRecord& rec, std::size_t index, std::size_t count, std::size_t) {
    const Area area = checkedArea(rec, index, count, false, "fillJob");
    withOutput(rec, [&](auto, auto d, auto oc) {
        using D = typename decltype(d)::type;
        // Converted once per slice. With a 3-channel output, value[3] is computed but never
        // written.
        D value[4];
        for (int k = 0; k < 4; ++k)
            value[k] = fromWorking<D>(rec.colour[k]);
        eachPixel<D, D>(rec, area, [&](const D*, D* o) {
            for (int k = 0; k < decltype(oc)::value; ++k)
                o[k] = value[k];
        });
    });
}

void copyJob(const ConvertRecord& rec, std::size_t index, std::size_t count, std::size_t) {
    const Area area = workingArea(rec, index, count, "copyJob");
    withOutput(rec, [&](auto w, auto d, auto oc) {
        using W = typename decltype(w)::type;
        using D = typename decltype(d)::type;
        // Only the output's channel count is copied, so a 3-channel output drops the working
        // alpha.
        eachPixel<W, D>(rec, area, [](const W* s, D* o) {
            for (int k = 0; k < decltype(oc)::value; ++k)
                o[k] = fromWorking<D>(s[k]);
        });
    });
}

void greyJob(const ConvertRecord& rec, std::size_t index, std::size_t count, std::size_t) {
    const Area area = workingArea(rec, index, count, "greyJob");
    withOutput(rec, [&](auto w, auto d, auto oc) {
        using W = typename decltype(w)::type;
        using D = typename decltype(d)::type;
        eachPixel<W, D>(rec, area, [](const W* s, D* o) {
            // The matte becomes grey: alpha 65535 gives 255 in an 8-bit output.
            o[0] = o[1] = o[2] = fromWorking<D>(s[3]);
            if constexpr (decltype(oc)::value == 4) o[3] = opaque<D>();
        });
    });
}

void overJob(const ConvertRecord& rec, std::size_t index, std::size_t count, std::size_t) {
    const Area area = workingArea(rec, index, count, "overJob");
    withOutput(rec, [&](auto w, auto d, auto oc) {
        using W = typename decltype(w)::type;
        using D = typename decltype(d)::type;
        constexpr bool alpha = decltype(oc)::value == 4;
        eachPixel<W, D>(rec, area, [](const W* s, D* o) {
            if constexpr (std::is_floating_point_v<D>) {
                // The alpha is used directly as the blend weight. With a = 0.25, o = 1 and s = 0,
                // the result is 0.75.
                const float a = s[3];
                for (int k = 0; k < 3; ++k)
                    o[k] = o[k] * (1 - a) + s[k] * a;
                if constexpr (alpha) o[3] = o[3] * (1 - a) + a;
            } else {
                // Both formulas leave the output as it is for a = 0 and give the source's
                // colour, opaque, for a = 65535; those pixels are most of a keyed picture.
                const std::uint32_t a = s[3], keep = 65535 - a;
                if (a == 0) return;
                if (a == 65535) {
                    for (int k = 0; k < 3; ++k)
                        o[k] = fromWorking<D>(s[k]);
                    if constexpr (alpha) o[3] = opaque<D>();
                    return;
                }
                // For 16-bit, s = 65535, o = 0 and a = 32768 give 32768 + 0. For 8-bit, a s >> 8
                // is 2147450880 >> 8 = 8388480, and 8388480 / 65535 = 128. Every product stays
                // below 2^32 in uint32.
                for (int k = 0; k < 3; ++k) {
                    if constexpr (std::is_same_v<D, std::uint16_t>)
                        o[k] = static_cast<D>(s[k] * a / 65535 + o[k] * keep / 65535);
                    else
                        o[k] = static_cast<D>((o[k] * keep + (a * s[k] >> 8)) / 65535);
                }
                // Alpha accumulates the same way. With o = 0 and a = 32768 in 8-bit, 32768 × 255 /
                // 65535 truncates to 127.
                if constexpr (alpha) o[3] = static_cast<D>((o[3] * keep + a * opaque<D>()) / 65535);
            }
        });
    });
}
