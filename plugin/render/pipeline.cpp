// The render pipelines: one template over the working sample type (16-bit or float); the 8-bit
// pipeline is the 16-bit one with an 8-bit output.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/velkey.h"
#include "framework/system/exceptions.h"
#include "framework/system/processor.h"
#include "plugin/edge_colour.h"
#include "plugin/filters/gaussian.h"
#include "plugin/kernels.h"
#include "plugin/pictures/lightwrap.h"
#include "plugin/pictures/placement.h"
#include "plugin/render/pipeline.h"
#include "plugin/render/regions.h"

namespace {

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;
using Colour = std::array<std::uint16_t, 4>;

enum MaskMode : int { kComposite = 0, kMatte = 1, kForeground = 2, kBackground = 3 };
enum Transparency : int { kOpaque = 0, kTransparent = 1, kSplit = 2 };

template <class T> constexpr int kBits = std::is_same_v<T, float> ? 32 : int(sizeof(T) * 8);

template <class T> FilterImage<T> view(const ImageBuffer& b) {
    const VRect& r = b.bounds();
    return {
        static_cast<T*>(b.data()), {r.left, r.top, r.right, r.bottom}, b.rowBytes(), b.channels()};
}

template <class T> LightWrapBackground<T> wrapPicture(const ImageBuffer& b) {
    const FilterImage<T> v = view<T>(b);
    return {{v.data, v.bounds, v.stride, v.channels}, {}};
}

template <class T> ImageBuffer working(const VRect& bounds) {
    ImageBuffer b;
    b.allocate(bounds, kBits<T>, 4, true);
    return b;
}

void fillColour(Nw::Host::System::Thread& runner, ImageBuffer& out, const VRect& rect, Colour c) {
    runRows(runner, fillJob, ConvertRecord{&out, rect, nullptr, c});
}

void toWorking(Nw::Host::System::Thread& runner, ImageBuffer& out, const VRect& rect,
               const ImageBuffer& source) {
    runRows(runner, toWorkingJob, ConvertRecord{&out, rect, &source, {}});
}

// Composites a picture list over target, last entry first, so the first ends on top.
void drawPictures(Nw::Host::Aperture::Host& host, const std::vector<PictureEntry>& list,
                  const Transform& layer, double scale, const VRect& p, ImageBuffer& target,
                  const VRect& rect) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const ImageBuffer& pic = it->picture;
        if (pic.bounds().isEmpty()) continue;
        TransformRecord r{&host, &target, rect, &pic, {}, false, !it->premultiplied};
        r.matrix = picturePlacement(layer, scale, double(p.width()), double(p.height()),
                                    double(pic.bounds().width()), double(pic.bounds().height()));
        runRows(host, pictureJob, r);
    }
}

// Split view: every pixel right of the diagonal from P's top-left to its bottom-right corner
// is cleared.
void clearRightOfDiagonal(ImageBuffer& out, const VRect& r, const VRect& p) {
    if (p.height() <= 0) return;
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
        const std::int64_t first =
            std::max<std::int64_t>(p.left + p.width() * (y - p.top) / p.height(), r.left);
        if (first >= r.right) continue;
        const auto x0 = static_cast<std::int32_t>(first);
        std::memset(out.pixel<std::uint8_t>(x0, y), 0,
                    static_cast<std::size_t>((r.right - x0) * out.pixelBytes()));
    }
}

template <class T> struct KeyRows {
    Nw::Host::Aperture::Host* host;
    VelkeyWrapper* state;
    const ImageBuffer* foreground; // the source, the placed source or the corrected foreground
    const ImageBuffer* background; // the background picture or buffer; null: the colour
    Colour colour;                 // the background without a picture (zeros for none)
    ImageBuffer* work;             // working RGBA over the work region
};

constexpr std::int32_t kChunkRows = 32;

// Keys the slice's rows of the work region in chunks ending at rows that are multiples of 32,
// each after a cancellation point: the chunk's foreground and background rows are brought to
// the working format, then keyed into the work buffer with the slice's own copy of the prepared
// records (the engine writes a record's flags while it keys). Every pixel is keyed by itself,
// so chunks give what a row-by-row pass would.
template <class T>
void keyRowsJob(const KeyRows<T>& k, std::size_t index, std::size_t count, std::size_t token) {
    const VRect& w = k.work->bounds();
    const RowSpan slice = sliceRows(w, index, count);
    if (slice.top >= slice.bottom) return;
    const auto width = static_cast<int>(w.width());
    ImageBuffer fgChunk = working<T>({w.left, 0, w.right, kChunkRows});
    ImageBuffer bgChunk = working<T>({w.left, 0, w.right, kChunkRows});
    VelkeyKeySet keys = k.state->keySet;
    for (std::int32_t y = slice.top; y < slice.bottom;) {
        k.host->checkInterrupt(token);
        const std::int32_t end = std::min(slice.bottom, (y / kChunkRows + 1) * kChunkRows);
        const VRect rows{w.left, y, w.right, end};
        ImageBuffer fg, bg;
        fg.wrap(fgChunk.data(), rows, fgChunk.rowBytes(), kBits<T>, 4, true);
        bg.wrap(bgChunk.data(), rows, bgChunk.rowBytes(), kBits<T>, 4, true);
        toWorkingJob(ConvertRecord{&fg, rows, k.foreground, {}}, 0, 1, token);
        // Zeros where a background picture does not reach.
        fillJob(ConvertRecord{&bg, rows, nullptr, k.background ? Colour{} : k.colour}, 0, 1, token);
        if (k.background) toWorkingJob(ConvertRecord{&bg, rows, k.background, {}}, 0, 1, token);
        if constexpr (std::is_same_v<T, float>)
            k.state->keyFloat(keys, static_cast<pixelf*>(fg.data()),
                              static_cast<pixelf*>(bg.data()),
                              k.work->template pixel<pixelf>(w.left, y), width, end - y);
        else
            k.state->key16(keys, static_cast<const pixeli*>(fg.data()),
                           static_cast<const pixeli*>(bg.data()),
                           k.work->template pixel<pixeli>(w.left, y), width, end - y);
        y = end;
    }
}

// vekcoef_begin on the keys the keying uses, vekcoef_finish on leaving, also by an exception.
class PreparedKeys {
  public:
    explicit PreparedKeys(VelkeyKeySet& ks) {
        if (ks.hybrid)
            keys_ = {&ks.edgeKey, &ks.bodyKey};
        else
            keys_ = {&ks.mainKey, nullptr};
        for (fixcoef* k : keys_)
            if (k) vekcoef_begin(k);
    }
    ~PreparedKeys() {
        for (fixcoef* k : keys_)
            if (k) vekcoef_finish(k);
    }
    PreparedKeys(const PreparedKeys&) = delete;
    PreparedKeys& operator=(const PreparedKeys&) = delete;

  private:
    std::array<fixcoef*, 2> keys_{};
};

// One call of a pipeline working in T (std::uint16_t or float). The constructor derives the
// regions and the background from the render's settings; run() performs the stages in order.
template <class T> class Pipeline {
  public:
    Pipeline(const RenderContext& c, const ImageBuffer& source, ImageBuffer& output, const VRect& r,
             const Nw::Host::Aperture::Layers& layers)
        : c_(c), s_(c.settings), host_(c.host), state_(c.bridge), source_(source), output_(output),
          r_(r), blurOptions_{Nw::Host::System::getProcessorFeatures(), &c.host, false} {
        const VRect& p = s_.pictureBounds;
        const VRect fgBox = s_.transformed ? mappedBox(source.bounds(), s_.placement).intersect(p)
                                           : source.bounds();
        w_ = source.data() ? widenRect(r, s_.softenMargin).intersect(fgBox) : VRect{};
        wide_ = widenRect(r, s_.softenMargin + s_.backdropBlurMargin).intersect(p);

        picture_ = !layers.empty() && layers[0] && layers[0]->data() ? layers[0] : nullptr;
        backdrops_ = !c.backdropPictures.empty();
        haveBackground_ =
            !backdrops_ && !s_.transparentBatch && (picture_ != nullptr || s_.backgroundMode == 0);
        colour_ = haveBackground_ ? s_.backgroundColour : Colour{};
        drawBackdrops_ =
            backdrops_ && (s_.maskMode == kBackground ||
                           (s_.maskMode == kComposite && s_.transparency != kTransparent));
    }

    void run() {
        composeBackground();
        if (s_.transparency == kSplit && s_.maskMode == kComposite)
            clearRightOfDiagonal(output_, r_, s_.pictureBounds);
        placeForeground();
        if (s_.maskMode == kForeground || s_.maskMode == kBackground) return;
        if (!w_.isEmpty()) {
            ImageBuffer work = key();
            if (s_.maskMode == kMatte) {
                runRows(host_, greyJob, ConvertRecord{&output_, r_, &work});
                return;
            }
            if (s_.lightWrapReach > 0) lightWrap(work);
            runRows(host_, s_.transparency == kTransparent ? copyJob : overJob,
                    ConvertRecord{&output_, r_, &work, {}});
        }
        if (s_.maskMode == kComposite)
            drawPictures(host_, c_.overlayPictures, state_.transforms[kOverlayLayer], s_.scale,
                         s_.pictureBounds, output_, r_);
    }

  private:
    // The background buffer over the wide region: the layer picture or the colour.
    void buildBackground() {
        background_ = working<T>(wide_);
        if (picture_)
            toWorking(host_, background_, wide_, *picture_);
        else
            fillColour(host_, background_, wide_, colour_);
    }

    // The colour fill, the backdrop pictures over it and the backdrop blur, into the output.
    void composeBackground() {
        if (!picture_ && (s_.maskMode == kComposite || s_.maskMode == kBackground))
            fillColour(host_, output_, r_, colour_);
        if (drawBackdrops_) {
            buildBackground();
            drawPictures(host_, c_.backdropPictures, state_.transforms[kBackdropLayer], s_.scale,
                         s_.pictureBounds, background_, wide_);
        }
        const double width = double(picture_ && !drawBackdrops_ ? picture_->bounds().width()
                                                                : s_.pictureBounds.width());
        const double sigma = s_.backdropBlur * width * 0.1 / 100;
        if (sigma > 0 && s_.transparency != kTransparent && (drawBackdrops_ || picture_)) {
            if (!drawBackdrops_) buildBackground();
            const FilterImage<T> b = view<T>(background_);
            gaussianBlur(host_, FilterImage<const T>{b.data, b.bounds, b.stride, 4}, b, sigma,
                         sigma, blurOptions_);
        }
        if (background_.data()) runRows(host_, copyJob, ConvertRecord{&output_, r_, &background_});
    }

    // The transformed source, into the output for the foreground view, else for the keying.
    // With adjust lighting the keying places the corrected foreground instead.
    void placeForeground() {
        if (!source_.data() || !s_.transformed || s_.maskMode == kBackground) return;
        if (s_.maskMode == kForeground) {
            fillColour(host_, output_, r_, Colour{});
            runRows(host_, transformJob,
                    TransformRecord{&host_, &output_, r_, &source_, s_.placement});
        } else if (!s_.adjustLighting && !w_.isEmpty()) {
            // Placed with alpha, so what the picture does not cover stays transparent: an RGB
            // source is given its opaque alpha first.
            const ImageBuffer* from = &source_;
            ImageBuffer rgba;
            if (source_.channels() == 3) {
                rgba = working<T>(source_.bounds());
                toWorking(host_, rgba, source_.bounds(), source_);
                from = &rgba;
            }
            placed_.allocate(w_, from->bitsPerChannel(), 4, true);
            runRows(host_, transformJob, TransformRecord{&host_, &placed_, w_, from, s_.placement});
        }
    }

    // What the keying reads over the work region: the source, the placed source, or the
    // lighting-corrected foreground made into lit.
    const ImageBuffer& foreground(ImageBuffer& lit) {
        if (!s_.adjustLighting) return s_.transformed ? placed_ : source_;
        lit = working<T>(w_);
        // The correction works in the source's coordinates; a transform places its result.
        ImageBuffer corrected = s_.transformed ? working<T>(source_.bounds()) : ImageBuffer{};
        ImageBuffer& target = s_.transformed ? corrected : lit;
        const LightingInput in{host_, state_.keySet, source_, s_.pictureBounds, c_.analysis};
        if constexpr (std::is_same_v<T, float>)
            adjustLightingFloat(in, s_.whiteLevel, c_.lightingCache, target);
        else
            adjustLighting16(in, c_.lightingCache, target);
        if (s_.transformed)
            runRows(host_, transformJob,
                    TransformRecord{&host_, &lit, w_, &corrected, s_.placement});
        return lit;
    }

    // Keys the work region over its background and softens the matte: the work buffer. With
    // the estimated edge colour, the mixed pixels then take the subject's estimated colour.
    ImageBuffer key() {
        ImageBuffer lit;
        const ImageBuffer& fg = foreground(lit);
        const ImageBuffer* picture = background_.data() ? &background_ : picture_;
        ImageBuffer work = working<T>(w_);
        PreparedKeys prepared(state_.keySet);
        runRows(host_, keyRowsJob<T>, KeyRows<T>{&host_, &state_, &fg, picture, colour_, &work});
        if (!s_.estimateEdges) lit.reset(), placed_.reset(); // fg is one of them
        const auto width = static_cast<int>(w_.width()), height = static_cast<int>(w_.height());
        if constexpr (std::is_same_v<T, float>)
            state_.softenMatteFloat(static_cast<pixelf*>(work.data()), width, height, 1.0);
        else
            state_.softenMatte16(static_cast<pixeli*>(work.data()), width, height, 1.0);
        if (s_.estimateEdges) {
            estimateEdgeColours(host_, state_, fg, work, c_.edgeColourMemory);
            placed_.reset();
        }
        return work;
    }

    // The light wrap from whatever lies behind the foreground: the background buffer, the layer
    // picture or the colour. A picture of another depth is brought to the working format first.
    void lightWrap(ImageBuffer& work) {
        // Only the output region of the work buffer reaches the output.
        const LightWrapSettings settings{s_.lightWrapBlendMode,
                                         s_.lightWrapBrightness,
                                         s_.lightWrapReach,
                                         blurOptions_,
                                         {r_.left, r_.top, r_.right, r_.bottom}};
        const ImageBuffer* behind = background_.data() ? &background_ : picture_;
        const bool eightBit = output_.bitsPerChannel() == 8;
        if (behind && behind->bitsPerChannel() != kBits<T> &&
            !(eightBit && behind->bitsPerChannel() == 8)) {
            buildBackground();
            behind = &background_;
        }
        const FilterImage<T> w = view<T>(work);
        if constexpr (std::is_same_v<T, float>) {
            LightWrapBackground<float> b =
                behind ? wrapPicture<float>(*behind) : LightWrapBackground<float>{};
            if (!behind)
                for (int k = 0; k < 3; ++k)
                    b.colour[k] = colour_[k] / 65535.0f;
            lightWrapFloat(host_, w, b, settings);
        } else if (!eightBit) {
            LightWrapBackground<std::uint16_t> b =
                behind ? wrapPicture<std::uint16_t>(*behind) : LightWrapBackground<std::uint16_t>{};
            if (!behind) b.colour = {colour_[0], colour_[1], colour_[2]};
            lightWrap16(host_, w, b, settings);
        } else if (behind && behind->bitsPerChannel() == 16) {
            lightWrap8(host_, w, wrapPicture<std::uint16_t>(*behind), settings);
        } else {
            LightWrapBackground<std::uint8_t> b =
                behind ? wrapPicture<std::uint8_t>(*behind) : LightWrapBackground<std::uint8_t>{};
            if (!behind)
                for (int k = 0; k < 3; ++k)
                    b.colour[k] = std::uint8_t(colour_[k] >> 8);
            lightWrap8(host_, w, b, settings);
        }
    }

    const RenderContext& c_;
    const RenderSettings& s_;
    Nw::Host::Aperture::Host& host_;
    VelkeyWrapper& state_;
    const ImageBuffer& source_;
    ImageBuffer& output_;
    const VRect r_;
    GaussianBlurOptions blurOptions_;

    VRect w_, wide_;
    const ImageBuffer* picture_ = nullptr; // the layer picture, when it holds pixels
    bool backdrops_ = false;
    bool haveBackground_ = true;
    Colour colour_{};
    bool drawBackdrops_ = false;

    ImageBuffer background_; // over the wide region, when backdrops or the blur need one
    ImageBuffer placed_;     // the transformed source over the work region
};

void checkFormat(const ImageBuffer& b, int bits, const char* what) {
    if (b.bitsPerChannel() != bits || b.channels() < 3 || b.channels() > 4)
        throw Nw::Exception("render",
                            std::string(what) + " is not RGB or RGBA of the output's depth");
}

} // namespace

void renderPipeline(const RenderContext& c, const ImageBuffer& source, ImageBuffer& output,
                    const VRect& region, const Nw::Host::Aperture::Layers& layers) {
    const VRect r = region.intersect(output.bounds());
    if (r.isEmpty() || output.data() == nullptr) return;
    const int bits = output.bitsPerChannel();
    checkFormat(output, bits, "the output");
    if (source.data()) checkFormat(source, bits, "the source");
    if (bits == 32)
        Pipeline<float>(c, source, output, r, layers).run();
    else
        Pipeline<std::uint16_t>(c, source, output, r, layers).run();
}
