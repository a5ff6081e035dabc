// Adjust lighting for the render pipelines, over the engine's simulated foreground and
// background, with the cache of the engine result.

#include "plugin/render/adjust_lighting.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/drivers.h"
#include "engine/lighting.h"
#include "engine/record.h"
#include "framework/system/exceptions.h"
#include "plugin/kernels/convert.h"
#include "plugin/kernels/rows.h"

void LightingCache::reset() {
    image.reset();
    valid = false;
}

namespace {

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;
using Host = Nw::Host::Aperture::Host;

enum LightingMode : std::uint8_t { kWholePicture = 0, kFromAnalysis = 1 };

constexpr int kPlateMargin = 5; // analysis pixels around the needed part of the plate

// What differs between the working formats.
struct Format16 {
    using Channel = std::uint16_t;
    using Pixel = pixeli;
    static constexpr int kBits = 16;
    static constexpr const char* kContext = "adjustLighting16";
};

struct FormatFloat {
    using Channel = float;
    using Pixel = pixelf;
    static constexpr int kBits = 32;
    static constexpr const char* kContext = "adjustLightingFloat";
};

// The engine's pass: simulated foreground (whole picture) or background (analysis image).
int simulate(pixeli* image, int width, int height, const fixcoef& key, LightingMode mode, float) {
    return mode == kWholePicture
               ? generateAdjustLightingSimulatedFG(image, image, width, height, &key, nullptr)
               : generateAdjustLightingSimulatedBG(image, image, width, height, &key, nullptr);
}

int simulate(pixelf* image, int width, int height, const fixcoef& key, LightingMode mode,
             float white) {
    return mode == kWholePicture
               ? generateAdjustLightingSimulatedFG_Float(image, image, width, height, &key, nullptr,
                                                         white)
               : generateAdjustLightingSimulatedBG_Float(image, image, width, height, &key, nullptr,
                                                         white);
}

// The main key's matte of one row (alpha 0..65535). The float driver rescales its input in
// place, so it keys a copy.
int keyRow(const pixeli* row, pixeli* matte, std::vector<pixeli>&, int width, fixcoef& key, float) {
    return doVekProc(row, matte, nullptr, nullptr, width, 1, &key, nullptr);
}

int keyRow(const pixelf* row, pixelf* matte, std::vector<pixelf>& copy, int width, fixcoef& key,
           float white) {
    copy.assign(row, row + width);
    return doVekProc_Float(copy.data(), matte, nullptr, nullptr, width, 1, white, &key, nullptr);
}

// Engine statuses: arguments are checked before every call, so -2 means memory ran out.
void checkStatus(int rc, const char* context) {
    if (rc >= 0) return;
    if (rc == -2) throw std::bad_alloc();
    throw Nw::Exception(context, "the engine failed with status " + std::to_string(rc));
}

// fn(slice rows, token) on each of the job runner's slices of rect.
template <class F> void forSlices(Host& host, const VRect& rect, const F& fn) {
    host.thread(
        [&](std::size_t i, std::size_t n, std::size_t token) { fn(sliceRows(rect, i, n), token); },
        0);
}

bool inside(const VRect& r, const VRect& outer) {
    return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right &&
           r.bottom <= outer.bottom;
}

// The engine takes images of at most INT_MAX pixels.
void checkEngineSize(const VRect& r, const char* context) {
    if (r.isEmpty() || r.width() * r.height() > INT_MAX)
        throw Nw::Exception(context, "the picture is too large for adjust lighting");
}

// A dense working-format RGBA copy of image (its bounds), by the pipeline's conversion.
ImageBuffer workingCopy(Host& host, const ImageBuffer& image, int bits, const VRect& rect) {
    ImageBuffer b;
    b.allocate(rect, bits, 4, true);
    runRows(host, toWorkingJob, ConvertRecord{&b, rect, &image, {}});
    return b;
}

// Key fields written into a zeroed record: everything the engine reads except what
// vekcoef_begin derives and the shape pointers (neither the pass nor the matte here draws
// shapes), so that memcmp compares values and not padding, derived planes or addresses.
void stampKey(fixcoef& s, const fixcoef& k) {
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    std::copy_n(k.backing, 3, s.backing);
    s.flags = k.flags;
    s.repl_color = k.repl_color;
    std::copy_n(k.rad_in, VEK_NUM_AXES, s.rad_in);
    std::copy_n(k.rad_mid, VEK_NUM_AXES, s.rad_mid);
    std::copy_n(k.rad_out, VEK_NUM_AXES, s.rad_out);
    std::copy_n(k.fg_ccparam, 12, s.fg_ccparam);
    std::copy_n(k.bg_ccparam, 12, s.bg_ccparam);
    std::copy_n(k.garb_wipe, 12, s.garb_wipe);
    std::copy_n(k.rt_radii, 3, s.rt_radii);
    std::copy_n(&k.rtplus_radii[0][0], 21, &s.rtplus_radii[0][0]);
    s.grain_type = k.grain_type;
    s.grain_tol = k.grain_tol;
    s.light_grid = k.light_grid;
    s.light_thresh = k.light_thresh;
}

// What a cached result must have been computed from to be reused.
struct Stamp {
    fixcoef keys[3];
    LightingMode mode;
    VRect extent;
    float white;
};

void makeStamp(Stamp& s, const VelkeyKeySet& ks, LightingMode mode, const VRect& extent,
               float white) {
    stampKey(s.keys[0], ks.mainKey);
    if (ks.hybrid) {
        stampKey(s.keys[1], ks.edgeKey);
        stampKey(s.keys[2], ks.bodyKey);
    } else {
        std::memset(static_cast<void*>(&s.keys[1]), 0, 2 * sizeof(fixcoef));
    }
    s.mode = mode;
    s.extent = extent;
    s.white = white;
}

bool fresh(const LightingCache& c, const Stamp& s) {
    return c.valid && c.mode == s.mode && c.extent == s.extent &&
           std::memcmp(&c.white, &s.white, sizeof s.white) == 0 &&
           std::memcmp(c.keys, s.keys, sizeof s.keys) == 0;
}

// Recomputes the cache when the stamp differs: a dense copy of `from` run through the pass,
// in place. The cache stays invalid if anything throws.
template <class Fmt>
void refresh(Host& host, LightingCache& cache, const Stamp& stamp, const ImageBuffer& from,
             const fixcoef& key) {
    if (fresh(cache, stamp)) return;
    cache.reset();
    const VRect& r = stamp.extent;
    ImageBuffer image = workingCopy(host, from, Fmt::kBits, r);
    if constexpr (Fmt::kBits == 32) { // an integer picture converts to 0..1: bring it to 0..white
        if (from.bitsPerChannel() != 32 && stamp.white != 1.0f)
            forSlices(host, r, [&](const RowSpan& rows, std::size_t) {
                for (std::int32_t y = rows.top; y < rows.bottom; ++y) {
                    float* p = image.pixel<float>(r.left, y);
                    for (std::int64_t i = 0; i < r.width() * 4; ++i)
                        p[i] *= stamp.white;
                }
            });
    }
    const int rc = simulate(image.pixel<typename Fmt::Pixel>(r.left, r.top), int(r.width()),
                            int(r.height()), key, stamp.mode, stamp.white);
    checkStatus(rc, Fmt::kContext);
    if (rc == 0) image.reset(); // nothing to correct
    cache.image = std::move(image);
    std::memcpy(static_cast<void*>(cache.keys), stamp.keys, sizeof stamp.keys);
    cache.mode = stamp.mode;
    cache.extent = stamp.extent;
    cache.white = stamp.white;
    cache.valid = true;
}

// The foreground's colours from the cached simulated foreground; its alpha stays the source's.
template <class Fmt>
void copyColours(Host& host, const ImageBuffer& simulated, ImageBuffer& foreground) {
    using Pixel = typename Fmt::Pixel;
    const VRect& w = foreground.bounds();
    forSlices(host, w, [&](const RowSpan& rows, std::size_t token) {
        for (std::int32_t y = rows.top; y < rows.bottom; ++y) {
            reportRow(&host, false, token, y, rows);
            const Pixel* s = simulated.pixel<Pixel>(w.left, y);
            Pixel* f = foreground.pixel<Pixel>(w.left, y);
            for (std::int64_t x = 0; x < w.width(); ++x)
                f[x].r = s[x].r, f[x].g = s[x].g, f[x].b = s[x].b;
        }
    });
}

// The cached plate over the work region w: resampled when the picture's size differs from the
// analysis image's (the part w needs, widened by kPlateMargin, brought to the picture's scale),
// else the cache itself. Its valid area may miss edge pixels of w; readers clamp into it.
const ImageBuffer& plateFor(Host& host, const ImageBuffer& cached, const VRect& p, const VRect& w,
                            ImageBuffer& resampled) {
    const VRect& a = cached.bounds();
    if (p.width() == a.width()) return cached;
    const double ratio = double(p.width()) / double(a.width());
    const auto edge = [](double v, std::int32_t lo, std::int32_t hi) {
        return std::int32_t(std::clamp(v, double(lo), double(hi)));
    };
    const VRect part{edge(std::floor(w.left / ratio) - kPlateMargin, a.left, a.right),
                     edge(std::floor(w.top / ratio) - kPlateMargin, a.top, a.bottom),
                     edge(std::ceil(w.right / ratio) + kPlateMargin, a.left, a.right),
                     edge(std::ceil(w.bottom / ratio) + kPlateMargin, a.top, a.bottom)};
    if (part.isEmpty()) return resampled; // stays empty: no plate for w
    ImageBuffer view;
    view.wrap(cached.pixel<std::uint8_t>(part.left, part.top), part, cached.rowBytes(),
              cached.bitsPerChannel(), 4, true);
    host.scaleImage(resampled, view, w, ratio);
    return resampled;
}

// vekcoef_begin on a key, vekcoef_finish on leaving, also by an exception.
class PreparedKey {
  public:
    explicit PreparedKey(fixcoef& key) : key_(key) { vekcoef_begin(&key_); }
    ~PreparedKey() { vekcoef_finish(&key_); }
    PreparedKey(const PreparedKey&) = delete;
    PreparedKey& operator=(const PreparedKey&) = delete;

  private:
    fixcoef& key_;
};

template <class T> T clampChannel(float v, float hi) {
    return T(v > 0.0f ? (v < hi ? v : hi) : 0.0f); // NaN gives 0
}

// Per pixel and channel: source + (backing - plate) (1 - matte / 65535), clamped to 0..hi.
template <class Fmt>
void correctFromPlate(Host& host, const fixcoef& mainKey, const ImageBuffer& plate, float white,
                      ImageBuffer& foreground) {
    using Pixel = typename Fmt::Pixel;
    using T = typename Fmt::Channel;
    const VRect& w = foreground.bounds();
    const VRect pv = plate.valid();
    if (pv.isEmpty()) return;
    const float unit = Fmt::kBits == 32 ? white / 65535.0f : 1.0f;
    const float hi = Fmt::kBits == 32 ? white : 65535.0f;
    const float backing[3] = {mainKey.backing[0] * unit, mainKey.backing[1] * unit,
                              mainKey.backing[2] * unit};

    // A colour-only matte: no background, no lighting pass of its own, and no drawn shapes,
    // which are placed in whole-picture coordinates and cannot be drawn into single rows.
    fixcoef key;
    copyKEYp(&key, &mainKey);
    key.flags = (key.flags | VEK_KEY_ONLY) &
                ~(VEK_ADJ_LIGHT | VEK_ADJ_LIGHT_VIEW | VEK_EXT_SHAPES | VEK_EXTMASK);
    PreparedKey prepared(key);

    const int width = int(w.width());
    forSlices(host, w, [&](const RowSpan& rows, std::size_t token) {
        fixcoef own; // the driver writes the record's flags while it runs: one copy per slice
        copyKEYp(&own, &key);
        std::vector<Pixel> matte(static_cast<std::size_t>(width));
        std::vector<Pixel> scratch;
        for (std::int32_t y = rows.top; y < rows.bottom; ++y) {
            reportRow(&host, false, token, y, rows);
            Pixel* f = foreground.pixel<Pixel>(w.left, y);
            checkStatus(keyRow(f, matte.data(), scratch, width, own, white), Fmt::kContext);
            const std::int32_t py = std::clamp(y, pv.top, pv.bottom - 1);
            for (int i = 0; i < width; ++i) {
                const std::int32_t px = std::clamp(w.left + i, pv.left, pv.right - 1);
                const T* b = plate.pixel<T>(px, py);
                const float keep = std::clamp(1.0f - float(matte[i].a) / 65535.0f, 0.0f, 1.0f);
                T* c = &f[i].r;
                for (int k = 0; k < 3; ++k)
                    c[k] = clampChannel<T>(float(c[k]) + (backing[k] - float(b[k])) * keep, hi);
            }
        }
    });
}

template <class Fmt>
void adjustLighting(const LightingInput& in, float white, LightingCache& cache,
                    ImageBuffer& foreground) {
    const char* context = Fmt::kContext;
    const VRect& w = foreground.bounds();
    if (w.isEmpty()) return;
    if (foreground.bitsPerChannel() != Fmt::kBits || foreground.channels() != 4)
        throw Nw::Exception(context, "the foreground is not a working RGBA buffer");
    const int sourceChannels = in.source.channels();
    if (in.source.data() == nullptr || (sourceChannels != 3 && sourceChannels != 4))
        throw Nw::Exception(context, "the source is not an RGB or RGBA image");
    if (Fmt::kBits == 32 && in.source.bitsPerChannel() != 32)
        throw Nw::Exception(context, "the source is not a float image");
    if (!inside(w, in.source.bounds()))
        throw Nw::Exception(context, "the work region is not inside the source");
    const VRect& p = in.pictureBounds;
    if (p.isEmpty()) throw Nw::Exception(context, "the picture bounds are empty");

    Host& host = in.host;
    runRows(host, toWorkingJob, ConvertRecord{&foreground, w, &in.source, {}});

    const VelkeyKeySet& ks = in.keys;
    Stamp stamp;
    if (inside(p, in.source.bounds())) {
        const VRect& all = in.source.bounds();
        checkEngineSize(all, context);
        makeStamp(stamp, ks, kWholePicture, all, white);
        refresh<Fmt>(host, cache, stamp, in.source, ks.mainKey);
        if (cache.image.data() != nullptr) copyColours<Fmt>(host, cache.image, foreground);
        return;
    }

    const ImageBuffer& analysis = in.analysis;
    if (analysis.bounds().isEmpty() || analysis.data() == nullptr) return;
    if (analysis.channels() != 3 && analysis.channels() != 4)
        throw Nw::Exception(context, "the analysis image is not an RGB or RGBA image");
    checkEngineSize(analysis.bounds(), context);
    makeStamp(stamp, ks, kFromAnalysis, analysis.bounds(), white);
    refresh<Fmt>(host, cache, stamp, analysis, ks.mainKey);
    if (cache.image.data() == nullptr) return;
    ImageBuffer resampled;
    const ImageBuffer& plate = plateFor(host, cache.image, p, w, resampled);
    correctFromPlate<Fmt>(host, ks.mainKey, plate, white, foreground);
}

} // namespace

void adjustLighting16(const LightingInput& in, LightingCache& cache, ImageBuffer& foreground) {
    adjustLighting<Format16>(in, 0.0f, cache, foreground);
}

void adjustLightingFloat(const LightingInput& in, float white, LightingCache& cache,
                         ImageBuffer& foreground) {
    if (!(std::isfinite(white) && white > 0.0f))
        throw Nw::Exception("adjustLightingFloat", "the white level must be finite and positive");
    adjustLighting<FormatFloat>(in, white, cache, foreground);
}
