#pragma once
// Viewer<Host>: the viewer's buffers over a host object. Every drawing pass renders what is out
// of date, directly on the main thread: the picture at the render scale is fetched once per
// scale (the "source"), the render reads a view of it over the source area the host asks for
// (the "input"), and the result (the "output") is kept, so that a pan renders only the strips
// it uncovers. The host-specific drawing (drawBuffer) is left to the derived class.

#include <wx/dc.h>
#include <wx/gdicmn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "framework/host/image_buffer.h"
#include "framework/host/rect.h"
#include "framework/wx/viewer_base.h"

namespace Nw::Host::Param {

template <class Host> class Viewer : public ViewerBase {
  public:
    using HostSet = std::remove_reference_t<decltype(std::declval<Host&>().currentParameters())>;

    Viewer(wxWindow* window, Host& host, HostSet& set)
        : ViewerBase(window, set), host_(host), hostSet_(set) {}

    int displayPreview(wxDC* dc, const wxRect& rect) override;
    int imageWidth() const override { return int(displayed().bounds().width()); }
    int imageHeight() const override { return int(displayed().bounds().height()); }
    void dropCaches() override {
        source_.reset();
        input_.reset();
        output_.reset();
        inputFor_ = {};
        ++generation_;
    }

    void idle() override {
        if (!rendersHeld()) host_.reportError();
    }
    bool samplePixel(double x, double y, float channels[4]) const override;
    bool sampleSource(int x, int y, float channels[4]) const override;
    wxSize sourceSize() const override {
        return {int(source_.bounds().width()), int(source_.bounds().height())};
    }

    Host& host() const { return host_; }
    // The output's bounds at render scale; empty before the first render.
    const VRect& outputBounds() const { return output_.bounds(); }
    // Renders at most a pan's strips beyond the visible region before starting over.
    static constexpr double kMaxGrowth = 4.0;
    // The source area asked for reaches this far beyond the visible region.
    static constexpr int kInputMargin = 256;

  protected:
    // Draws buffer (image pixels at render scale) into the draw rectangle (device pixels) at
    // the viewer's zoom and pan; generation changes whenever the buffer's pixels do.
    virtual void drawBuffer(wxDC& dc, const wxRect& rect, const ImageBuffer& buffer,
                            unsigned generation) = 0;

  private:
    const ImageBuffer& displayed() const { return showOriginal_ ? source_ : output_; }
    void renderPass(const wxRect& rect);
    void renderRegions(const VRect& image, const std::vector<VRect>& regions);

    Host& host_;
    HostSet& hostSet_;
    ImageBuffer source_; // the whole picture at the render scale
    ImageBuffer input_;  // a view of source_ over the area the host asked for
    ImageBuffer output_; // the last render, always fully rendered
    VRect inputFor_;     // the output area input_ serves
    float sourceScale_ = 0;
    unsigned generation_ = 0;
};

namespace viewer_detail {

inline std::int64_t area(const VRect& r) {
    return r.isEmpty() ? 0 : std::int64_t(r.width()) * r.height();
}

inline VRect unite(const VRect& a, const VRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

inline bool covers(const VRect& outer, const VRect& inner) {
    return inner.isEmpty() || (outer.left <= inner.left && outer.top <= inner.top &&
                               outer.right >= inner.right && outer.bottom >= inner.bottom);
}

inline VRect widen(const VRect& r, int d) {
    return {r.left - d, r.top - d, r.right + d, r.bottom + d};
}

// The channels of b at (x, y) as floats (8-bit / 255, 16-bit / 32768, float as stored; no
// alpha reads 1); false and zeros outside b.
inline bool readPixel(const ImageBuffer& b, std::int32_t x, std::int32_t y, float channels[4]) {
    std::fill_n(channels, 4, 0.0f);
    const VRect& r = b.bounds();
    if (!b.data() || x < r.left || y < r.top || x >= r.right || y >= r.bottom) return false;
    const int n = std::min(b.channels(), 4);
    for (int k = 0; k < n; ++k) {
        switch (b.bitsPerChannel()) {
        case 8:
            channels[k] = b.template pixel<std::uint8_t>(x, y)[k] / 255.0f;
            break;
        case 16:
            channels[k] = b.template pixel<std::uint16_t>(x, y)[k] / 32768.0f;
            break;
        default:
            channels[k] = b.template pixel<float>(x, y)[k];
            break;
        }
    }
    if (!b.hasAlpha() || n < 4) channels[3] = 1.0f;
    return true;
}

} // namespace viewer_detail

template <class Host> int Viewer<Host>::displayPreview(wxDC* dc, const wxRect& rect) {
    int state = StateCurrent;
    centerX_ = rect.x + rect.width / 2;
    centerY_ = rect.y + rect.height / 2;
    originX_ = rect.x;
    originY_ = rect.y;
    std::unique_lock<std::mutex> lock(renderLock_, std::defer_lock);
    if (!rendersHeld_) lock.try_lock();
    if (!lock.owns_lock()) {
        // Another pass is using the buffers (a box of it is open), or renders are held: no
        // render from here.
        if (!dc) {
            raisePending(PendingRender);
            return state;
        }
        if (displayed().data()) drawBuffer(*dc, rect, displayed(), generation_);
        return StateOriginal;
    }
    try {
        renderPass(rect);
        if (showOriginal_) state = StateOriginal;
        if (dc && displayed().data()) drawBuffer(*dc, rect, displayed(), generation_);
    } catch (const std::exception& e) {
        renderFailed_ = true;
        state = StateFailed;
        showError(wxString::FromUTF8(e.what()));
    } catch (...) {
        renderFailed_ = true;
        state = StateFailed;
    }
    const std::string error = host_.takeError();
    if (!error.empty()) showError(wxString::FromUTF8(error));
    return state;
}

template <class Host> bool Viewer<Host>::samplePixel(double x, double y, float channels[4]) const {
    const double cs = contentScale();
    x *= cs;
    y *= cs;
    windowToImage(x, y, true);
    return viewer_detail::readPixel(displayed(), std::int32_t(std::floor(x)),
                                    std::int32_t(std::floor(y)), channels);
}

template <class Host> bool Viewer<Host>::sampleSource(int x, int y, float channels[4]) const {
    return viewer_detail::readPixel(source_, x, y, channels);
}

template <class Host> void Viewer<Host>::renderPass(const wxRect& rect) {
    using namespace viewer_detail;
    setZoom(zoomParam_.value.real() / 100);
    const VRect picture = host_.pictureBounds();
    if (picture.isEmpty() || rect.width <= 0 || rect.height <= 0) return;

    const bool fitted = fitToWindow_;
    if (fitted) {
        const double z = std::min({double(rect.width) / double(picture.width()),
                                   double(rect.height) / double(picture.height()), contentScale()});
        setZoom(z);
    }
    const double renderScale = std::min(zoom_, 1.0);
    const bool keep =
        cacheValid_ && ((!fitted && !zoomChanged_) || float(renderScale) == sourceScale_);
    if (!keep) {
        cacheValid_ = false;
        dropCaches();
    }
    fitToWindow_ = false;
    zoomChanged_ = false;
    host_.setScale(float(renderScale));

    // The picture at render scale, and where it sits in the draw rectangle.
    const VRect image{0, 0, std::int32_t(double(picture.width()) * renderScale),
                      std::int32_t(double(picture.height()) * renderScale)};
    const double z = zoom_ > 1 ? zoom_ : 1.0;
    const int shownW = int(std::lround(image.width() * z)),
              shownH = int(std::lround(image.height() * z));
    if (fitted) {
        panX_ = (rect.width - shownW) / 2;
        panY_ = (rect.height - shownH) / 2;
    } else {
        // At least one column and one row of the picture stay in view.
        panX_ = std::clamp(panX_, 1 - shownW, rect.width - 1);
        panY_ = std::clamp(panY_, 1 - shownH, rect.height - 1);
    }
    VRect visible{std::int32_t(std::floor(-panX_ / z)), std::int32_t(std::floor(-panY_ / z)),
                  std::int32_t(std::ceil((rect.width - panX_) / z)),
                  std::int32_t(std::ceil((rect.height - panY_) / z))};
    if (zoom_ > 1) visible = widen(visible, 5);
    visible = visible.intersect(image);
    if (visible.isEmpty()) return;

    if (!source_.data()) {
        ImageBuffer fetched;
        if (!host_.fillImage(fetched, float(renderScale))) return;
        source_.swap(fetched);
        sourceScale_ = float(renderScale);
        ++generation_;
    }

    // What to render: everything visible after a change, else only what a pan uncovered.
    std::vector<VRect> regions;
    if (needsRender_ || !output_.data() || !covers(output_.bounds(), visible)) {
        const VRect grown = output_.data() ? unite(output_.bounds(), visible) : visible;
        if (needsRender_ || !output_.data() || area(grown) > kMaxGrowth * area(visible)) {
            output_.reset();
            output_.allocate(visible, 8, 4, true);
            regions.push_back(visible);
        } else {
            const VRect old = output_.bounds();
            ImageBuffer bigger;
            bigger.allocate(grown, 8, 4, true);
            for (std::int32_t y = old.top; y < old.bottom; ++y)
                std::copy_n(output_.template pixel<std::uint8_t>(old.left, y),
                            std::size_t(old.width()) * 4,
                            bigger.template pixel<std::uint8_t>(old.left, y));
            output_.swap(bigger);
            const VRect strips[] = {{grown.left, grown.top, grown.right, old.top},
                                    {grown.left, old.bottom, grown.right, grown.bottom},
                                    {grown.left, old.top, old.left, old.bottom},
                                    {old.right, old.top, grown.right, old.bottom}};
            for (const VRect& s : strips)
                if (!s.isEmpty()) regions.push_back(s);
        }
    }
    if (!regions.empty()) renderRegions(image, regions);
    needsRender_ = false;
    cacheValid_ = true;
}

template <class Host>
void Viewer<Host>::renderRegions(const VRect& image, const std::vector<VRect>& regions) {
    using namespace viewer_detail;
    VRect all = regions.front();
    for (const VRect& r : regions)
        all = unite(all, r);
    if (!input_.data() || !covers(inputFor_, all)) {
        const VRect wanted = widen(all, kInputMargin).intersect(image);
        const VRect area = host_.inputRegion(hostSet_, wanted, image).intersect(source_.bounds());
        input_.reset();
        if (!area.isEmpty())
            input_.wrap(source_.template pixel<std::uint8_t>(area.left, area.top), area,
                        source_.rowBytes(), source_.bitsPerChannel(), source_.channels(),
                        source_.hasAlpha());
        inputFor_ = wanted;
    }
    const auto prepared = host_.beginRender(hostSet_, all);
    host_.prepareRender(hostSet_, all, prepared);
    for (const VRect& r : regions)
        host_.render(hostSet_, input_, output_, r, {});
    ++generation_;
}

} // namespace Nw::Host::Param
