// The 16-bit render pipeline: everything is keyed and composited in 16-bit RGBA buffers.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/velkey.h"
#include "framework/system/exceptions.h"
#include "framework/system/processor.h"
#include "plugin/filters/gaussian.h"
#include "plugin/kernels.h"
#include "plugin/parameters.h"
#include "plugin/pictures/lightwrap.h"
#include "plugin/pictures/placement.h"
#include "plugin/render/pipeline.h"
#include "plugin/render/regions.h"

namespace {

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;
using Colour = std::array<std::uint16_t, 4>;

// Interactive renders clamp the mask mode parameter to 0..3; any other render always uses
// kComposite.
enum MaskMode : int { kComposite = 0, kMatte = 1, kForeground = 2, kBackground = 3 };
// kSplit keeps the composite's background only left of P's diagonal; non-interactive renders
// always use kOpaque.
enum Transparency : int { kOpaque = 0, kTransparent = 1, kSplit = 2 };

// The host's cancellation and progress as the blur expects them.
class HostProgress : public Nw::Host::ProxyProgress {
  public:
    // Passes the blur's cancellation and progress calls to the host. blurOptions keeps a pointer
    // to it, so it lives in render16's scope past the blur and the light wrap.
    explicit HostProgress(Nw::Host::Aperture::Host& host) : host_(host) {}
    void checkInterrupt(std::size_t token) override { host_.checkInterrupt(token); }
    void progress(std::size_t token, std::size_t i, std::size_t n) override {
        host_.progress(token, i, n);
    }

  private:
    Nw::Host::Aperture::Host& host_;
};

// A view into the buffer's own pixels, not a copy; the stride is the buffer's row bytes and the
// channel count is the buffer's, 3 or 4.
FilterImage<std::uint16_t> view16(const ImageBuffer& b) {
    const VRect& r = b.bounds();
    return {static_cast<std::uint16_t*>(b.data()),
            {r.left, r.top, r.right, r.bottom},
            b.rowBytes(),
            b.channels()};
}

// Every keying buffer is 16-bit RGBA with alpha, so the key and blend jobs can step by four
// channels.
ImageBuffer working16(const VRect& bounds) {
    ImageBuffer b;
    b.allocate(bounds, 16, 4, true);
    return b;
}

void fill(Nw::Host::System::Thread& runner, ImageBuffer& out, const VRect& rect, Colour c) {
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
        // The matrix set next fits the picture into P by the layer transform and the scale. The
        // last field is true when the entry is not premultiplied.
        TransformRecord r{&host, &target, rect, &pic, {}, false, !it->premultiplied};
        r.matrix = picturePlacement(layer, scale, double(p.width()), double(p.height()),
                                    double(pic.bounds().width()), double(pic.bounds().height()));
        runRows(host, pictureJob, r);
    }
}

// Split view: every pixel right of the diagonal from P's top-left to its bottom-right corner
// is cleared.
void clearRightOfDiagonal(ImageBuffer& out, const VRect& r, const VRect& p) {
    // A P of zero height would divide by zero below, so the output is left as it was.
    if (p.height() <= 0) return;
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
        // The diagonal's x at row y, in 64 bits so width times rows cannot overflow. For example,
        // P {0,0,100,50} at y 25 gives 100*25/50 = 50, so x 50 onwards is cleared.
        const std::int64_t first =
            std::max<std::int64_t>(p.left + p.width() * (y - p.top) / p.height(), r.left);
        // The diagonal lies right of the region on this row, so nothing is cleared.
        if (first >= r.right) continue;
        const auto x0 = static_cast<std::int32_t>(first);
        // All bytes are zeroed, alpha included, from x0 to the region's right edge.
        std::memset(out.pixel<std::uint8_t>(x0, y), 0,
                    static_cast<std::size_t>((r.right - x0) * out.pixelBytes()));
    }
}

// All slices share this record. Each slice writes only its own rows of work, and all three buffers
// have the work region's bounds.
struct KeyRows {
    Nw::Host::Aperture::Host* host;
    VelkeyWrapper* state;
    const ImageBuffer* foreground; // 16-bit RGBA over the work region
    const ImageBuffer* background; // 16-bit RGBA over the work region
    ImageBuffer* work;
};

// Keys the slice's rows of the work region; a row whose number is a multiple of 32 is a
// cancellation point.
void keyRowsJob(const KeyRows& k, std::size_t index, std::size_t count, std::size_t token) {
    // The row pointers below start at w.left. This relies on foreground and background having
    // exactly work's bounds, which render16 allocates over w.
    const VRect& w = k.work->bounds();
    const RowSpan slice = sliceRows(w, index, count);
    const auto width = static_cast<int>(w.width());
    for (std::int32_t y = slice.top; y < slice.bottom; ++y) {
        reportRow(k.host, false, token, y, slice);
        // One row at a time: width pixels of foreground over background, written into the same row
        // of work.
        k.state->key16(k.foreground->pixel<pixeli>(w.left, y),
                       k.background->pixel<pixeli>(w.left, y), k.work->pixel<pixeli>(w.left, y),
                       width, 1);
    }
}

// vekcoef_begin on the keys key16 uses, vekcoef_finish on leaving, also by an exception.
class PreparedKeys {
  public:
    // A hybrid key keys with its edge and body keys; otherwise only the main key is prepared, and
    // the null slot is skipped.
    explicit PreparedKeys(VelkeyKeySet& ks) {
        if (ks.hybrid)
            keys_ = {&ks.edgeKey, &ks.bodyKey};
        else
            keys_ = {&ks.mainKey, nullptr};
        for (fixcoef* k : keys_)
            if (k) vekcoef_begin(k);
    }
    // Finishes the same keys it began, so each vekcoef_begin is paired even when keying ends in
    // Nw::Interrupted.
    ~PreparedKeys() {
        for (fixcoef* k : keys_)
            if (k) vekcoef_finish(k);
    }
    // Not copyable, so the finish calls run once.
    PreparedKeys(const PreparedKeys&) = delete;
    PreparedKeys& operator=(const PreparedKeys&) = delete;

  private:
    std::array<fixcoef*, 2> keys_{};
};

void checkFormat(const ImageBuffer& b, const char* what) {
    if (b.bitsPerChannel() != 16 || b.channels() < 3 || b.channels() > 4)
        throw Nw::Exception("render16", std::string(what) + " is not 16-bit RGB or RGBA");
}

} // namespace

void render16(const RenderContext& c, const ImageBuffer& source, ImageBuffer& output,
              const VRect& region, const Nw::Host::Aperture::Layers& layers) {
    // Only the part of the region inside the output is rendered.
    const VRect r = region.intersect(output.bounds());
    if (r.isEmpty() || output.data() == nullptr) return;
    checkFormat(output, "the output");
    const bool haveSource = !source.bounds().isEmpty();
    if (haveSource) checkFormat(source, "the source");

    // Derived values.
    auto& host = c.host;
    VelkeyWrapper& state = c.bridge;
    const bool interactive = host.interactive();
    // A host scale of zero or less is treated as 1.
    const double s = host.scale() > 0 ? host.scale() : 1.0;
    const VRect& p = c.pictureBounds;
    const int m = interactive ? std::clamp(c.set.getInt(kParamMaskMode), 0, 3) : kComposite;
    const int transparency =
        interactive ? std::clamp(c.set.getInt(kParamTransparencyMode), 0, 2) : kOpaque;
    const double reach = lightWrapReach(state, m, s);
    // Backdrop blur is a percentage, clamped to 0..100.
    const double blur = std::clamp(c.set.getFloat(kParamBackdropBlur), 0.0, 100.0);

    const Transform& f = state.transforms[kForegroundLayer];
    const bool transformed = f != kIdentityTransform;
    const Transform placement = foregroundPlacement(f, s, double(p.width()), double(p.height()));
    // Where the placed source lands inside P; an untransformed source keeps its own bounds.
    const VRect fgBox =
        transformed ? mappedBox(source.bounds(), placement).intersect(p) : source.bounds();
    const int margin = softenMargin(state, reach);
    // The work region is the output region widened by the soften margin and clipped to the
    // foreground. For example, r {100,100,200,200} with margin 8 becomes {92,92,208,208} before
    // clipping. Without a source it is empty.
    const VRect w = haveSource ? widenRect(r, margin).intersect(fgBox) : VRect{};
    // The wide region also takes the blur margin, so the blurred background is correct at the
    // output's edges.
    const VRect wide =
        widenRect(r, margin + backdropBlurMargin(blur, double(p.width()), reach)).intersect(p);

    // Background: the layer picture when one holds pixels, else the colour.
    const ImageBuffer* picture =
        !layers.empty() && layers[0] && layers[0]->data() ? layers[0] : nullptr;
    const bool backdrops = !c.backdropPictures.empty();
    // Non-interactive renders always have a background. Backdrop pictures switch the colour off,
    // so the colour becomes transparent zeros.
    bool haveBackground =
        picture != nullptr || !(interactive && c.set.getInt(kParamBackgroundMode) != 0);
    if (backdrops) haveBackground = false;
    const pixeli& bg = state.keySet.mainKey.repl_color;
    // The replacement colour of the main key, made opaque. Without a background every channel is
    // 0.
    const Colour colour = haveBackground ? Colour{bg.r, bg.g, bg.b, 65535} : Colour{};

    // With a layer picture the output already holds it; only the colour needs filling.
    if (!picture && (m == kComposite || m == kBackground)) fill(host, output, r, colour);

    // Backdrop pictures over the colour or the layer picture, in a buffer over the wide region.
    ImageBuffer background;
    const bool drawBackdrops =
        backdrops && (m == kBackground || (m == kComposite && transparency != kTransparent));
    // Rebuilds the background from the layer picture or the colour over the wide region. Calling
    // it again discards whatever was drawn or blurred into it.
    const auto buildBackground = [&] {
        background = working16(wide);
        if (picture)
            toWorking(host, background, wide, *picture);
        else
            fill(host, background, wide, colour);
    };
    if (drawBackdrops) {
        buildBackground();
        drawPictures(host, c.backdropPictures, state.transforms[kBackdropLayer], s, p, background,
                     wide);
    }

    // Backdrop blur.
    const double pictureWidth =
        double(picture && !drawBackdrops ? picture->bounds().width() : p.width());
    // For example, blur 50 on a width of 2000 gives 50*2000*0.1/100 = 100 pixels.
    const double sigma = blur * pictureWidth * 0.1 / 100;
    HostProgress progress(host);
    const GaussianBlurOptions blurOptions{Nw::Host::System::getProcessorFeatures(), &progress,
                                          false};
    if (sigma > 0 && transparency != kTransparent && (drawBackdrops || picture)) {
        if (!drawBackdrops) buildBackground();
        const FilterImage<std::uint16_t> b = view16(background);
        // Blurs in place: the input view and the output view are the same buffer.
        gaussianBlur(host, {b.data, b.bounds, b.stride, 4}, b, sigma, sigma, blurOptions);
    }
    if (!background.bounds().isEmpty())
        runRows(host, copyJob, ConvertRecord{&output, r, &background, {}});

    // The diagonal is cleared after the background and before keying, so the keyed foreground
    // still lands over the cleared half.
    if (transparency == kSplit && m == kComposite) clearRightOfDiagonal(output, r, p);

    // Foreground placement: into the output for the foreground view, else for the keying.
    ImageBuffer placed;
    if (haveSource && transformed && m != kBackground) {
        ImageBuffer* target = &output;
        VRect rect = r;
        // The foreground view shows the placed source over transparency; the other modes place it
        // over the work region for keying.
        if (m == kForeground) {
            fill(host, output, r, Colour{});
        } else {
            placed.allocate(w, 16, source.channels(), source.hasAlpha());
            target = &placed;
            rect = w;
        }
        runRows(host, transformJob, TransformRecord{&host, target, rect, &source, placement});
    }

    // The foreground and background views are complete; without a work region nothing is keyed.
    if (m == kForeground || m == kBackground) return;
    // Without a work region nothing is keyed, but the composite still gets its overlays.
    if (w.isEmpty()) {
        if (m == kComposite)
            drawPictures(host, c.overlayPictures, state.transforms[kOverlayLayer], s, p, output, r);
        return;
    }

    // Keying over the work region.
    ImageBuffer foreground = working16(w);
    toWorking(host, foreground, w, transformed ? placed : source);
    ImageBuffer keyBackground = working16(w);
    const ImageBuffer* behind =
        drawBackdrops || !background.bounds().isEmpty() ? &background : picture;
    // Zeros where the background buffer or picture does not reach; the colour when there is
    // neither.
    fill(host, keyBackground, w, behind ? Colour{} : colour);
    if (behind) toWorking(host, keyBackground, w, *behind);
    ImageBuffer work = working16(w);
    {
        // Scoped so the keys are finished before the matte is softened.
        PreparedKeys prepared(state.keySet);
        runRows(host, keyRowsJob, KeyRows{&host, &state, &foreground, &keyBackground, &work});
    }
    // Released once keyed; the later stages read only work.
    foreground.reset();
    keyBackground.reset();
    state.softenMatte16(static_cast<pixeli*>(work.data()), static_cast<int>(w.width()),
                        static_cast<int>(w.height()), 1.0);

    // Output by mask mode.
    if (m == kMatte) {
        runRows(host, greyJob, ConvertRecord{&output, r, &work});
        return;
    }
    if (reach > 0) {
        LightWrapBackground<std::uint16_t> wrapBackground;
        // A 16-bit buffer or picture is read directly. A picture of another depth is first
        // converted into the background buffer.
        if (behind && behind->bitsPerChannel() == 16) {
            const FilterImage<std::uint16_t> b = view16(*behind);
            wrapBackground.picture = {b.data, b.bounds, b.stride, b.channels};
        } else if (behind) {
            buildBackground();
            const FilterImage<std::uint16_t> b = view16(background);
            wrapBackground.picture = {b.data, b.bounds, b.stride, 4};
        } else {
            wrapBackground.colour = {colour[0], colour[1], colour[2]};
        }
        const LightWrapSettings settings{c.set.getInt(kParamLightWrapBlendMode),
                                         state.lightWrapBrightness, reach, blurOptions};
        lightWrap16(host, view16(work), wrapBackground, settings);
    }
    // The transparent view copies the keyed pixels with their alpha; the other views blend them
    // over the output.
    runRows(host, transparency == kTransparent ? copyJob : overJob,
            ConvertRecord{&output, r, &work, {}});
    // Overlays are drawn last, so they stay on top of the keyed foreground.
    drawPictures(host, c.overlayPictures, state.transforms[kOverlayLayer], s, p, output, r);
}
