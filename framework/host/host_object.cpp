/*
 * Gives the host object's default behaviour: rendering hooks do nothing and renderRegion chains
 * them; messages go to the session view on the main thread or to standard error; error text
 * gathers under a mutex until taken; and checkInterrupt and progress either forward to the preview
 * proxy or throw Interrupted once cancelled.
 */
#include "framework/host/host_object.h"

#include "framework/host/scale_image.h"
#include "framework/system/exceptions.h"

#include <algorithm>
#include <cstdio>

namespace Nw::Host::Aperture {

std::unique_ptr<Parameters> Host::newParameters() {
    return std::make_unique<Parameters>(*this);
}

std::unique_ptr<Parameters> Host::cloneParameters(const Parameters& source) {
    return std::make_unique<Parameters>(source);
}

std::pair<double, double> Host::beginRender(Parameters&, const VRect&) {
    return {0.0, 0.0};
}

void Host::prepareRender(Parameters&, const VRect&, std::pair<double, double>) {}

void Host::render(Parameters&, const ImageBuffer&, ImageBuffer&, const VRect&, const Layers&) {}

void Host::renderRegion(Parameters& set, const ImageBuffer& source, ImageBuffer& output,
                        const VRect& region, const Layers& layers) {
    const auto prepared = beginRender(set, region);
    prepareRender(set, region, prepared);
    render(set, source, output, region, layers);
}

VRect Host::inputRegion(Parameters&, const VRect& outputRegion, const VRect&) {
    return outputRegion;
}

void Host::tileSize(const VRect& region, std::int32_t& width, std::int32_t& height) {
    // Tiled exports keep the proposed size unchanged.
    if (tiledExport()) return;
    width = static_cast<std::int32_t>(region.width());
    height = static_cast<std::int32_t>(region.height());
}

bool Host::needsRebuild(const Param::Parameters&) const {
    return false;
}

void Host::rebuild(Param::Parameters&, Param::Index) {}

int Host::messageBox(std::string_view text, std::string_view title, std::uint32_t style) {
    if ((style & (MsgOk | MsgYesNo)) == 0) return MsgOther;
    if (view_ != nullptr) {
        int result = MsgOther;
        // The panel is shown through performOnMain; result stays MsgOther unless the call sets it.
        performOnMain([&] { result = view_->messageBox(text, title, style); });
        return result;
    }
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
    return MsgOther;
}

void Host::addError(std::string_view text) {
    std::lock_guard<std::mutex> hold(errorLock_);
    if (!error_.empty()) error_ += '\n';
    error_ += text;
}

std::string Host::takeError() {
    std::lock_guard<std::mutex> hold(errorLock_);
    std::string taken;
    // Swapping takes and empties the text in one locked step, so a concurrent addError lands
    // either in this text or the next.
    taken.swap(error_);
    return taken;
}

void Host::reportError() {
    const std::string text = takeError();
    if (!text.empty()) messageBox(text, "Error", MsgOk);
}

void Host::checkInterrupt(std::size_t token) {
    // While interactive, a cancel is ignored here; without a proxy both calls do nothing.
    if (interactive_) {
        if (proxy_ != nullptr) proxy_->checkInterrupt(token);
        return;
    }
    if (cancelled_) throw Interrupted();
}

void Host::progress(std::size_t token, std::size_t i, std::size_t n) {
    // Stages are mapped before either branch, so the proxy and the progress bar see the same
    // nested position; min keeps i at most n.
    const Progress p = progressor_.map(i, n);
    if (interactive_) {
        if (proxy_ != nullptr) proxy_->progress(token, std::min(p.i, p.n), p.n);
        return;
    }
    if (cancelled_) throw Interrupted();
    // Other tokens still throw on cancel but show nothing.
    if (token != 0) return;
    showProgress(std::min(p.i, p.n), p.n);
}

void Host::showProgress(std::size_t i, std::size_t n) {
    if (view_ != nullptr) view_->showProgress(i, n);
}

void Host::scaleImage(ImageBuffer& destination, const ImageBuffer& source, const VRect& region,
                      double factor) const {
    Nw::Host::scaleImage(destination, source, region, factor);
}

} // namespace Nw::Host::Aperture
