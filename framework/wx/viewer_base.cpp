/*
 * Holds the zoom, pan and flags that Viewer<Host>'s render pass reads, plus the history commands.
 * setZoom keeps the point at centerX_/centerY_ fixed on screen. It flags zoomChanged_ when either
 * zoom is below 1, because the render scale is the zoom capped at 1. Undo, redo and revert-to-mark
 * re-render and reload every control only when the parameter set reports a change. stateLock_
 * guards pendingLevel_, and renderLock_ is held by a render pass.
 */
#include "framework/wx/viewer_base.h"

#include <wx/msgdlg.h>
#include <wx/toplevel.h>
#include <wx/validate.h>

#include <algorithm>
#include <cmath>

namespace Nw::Host::Param {

namespace {

double roundHalfUp(double x) {
    // Halves round up: 2.5 gives 3 and 1.49 gives 1.
    return std::floor(x + 0.5);
}

} // namespace

ViewerBase::ViewerBase(wxWindow* window, Parameters& set)
    : window_(window), set_(&set), zoomParam_(Param::real("Zoom", 0, 100, 1, 400, 0x1)) {
    // Bounds of 1 to 800 percent limit setZoom to factors from 0.01 to 8.
    zoomParam_.minValue = Param::Value::ofFloat(1);
    zoomParam_.maxValue = Param::Value::ofFloat(800);
    zoomParam_.step = 1;
}

ViewerBase::~ViewerBase() = default;

double ViewerBase::contentScale() const {
    return useContentScale_ && window_ ? window_->GetContentScaleFactor() : 1.0;
}

void ViewerBase::markNeedsRender() {
    renderFailed_ = false;
    needsRender_ = true;
}

void ViewerBase::refresh(bool) {
    if (window_) window_->Refresh(false);
}

void ViewerBase::zoomIn() {
    // At zoom 2.4 the next zoom is 3. Below 1 the divisor steps down: 1/4 becomes 1/3. At 0.9 the
    // divisor 1 minus 1 is raised to 0.5, so the next zoom is 2.
    if (zoom_ >= 1)
        setZoom(roundHalfUp(zoom_) + 1);
    else
        setZoom(1 / std::max(roundHalfUp(1 / zoom_) - 1, 0.5));
}

void ViewerBase::zoomOut() {
    // Zoom 3 becomes 2, and 1.2 becomes 0.5. At or below 1 the divisor grows: 1 becomes 1/2 and
    // 1/2 becomes 1/3.
    if (zoom_ > 1)
        setZoom(std::max(roundHalfUp(zoom_) - 1, 0.5));
    else
        setZoom(1 / (roundHalfUp(1 / zoom_) + 1));
}

void ViewerBase::setZoom(double z) {
    z = std::clamp(z, zoomParam_.minValue.real() / 100, zoomParam_.maxValue.real() / 100);
    // Near-equal zooms return early, so the pan does not move and nothing is refreshed.
    if (std::abs(z - zoom_) <= zoom_ * 0x1p-23) return;
    const double old = zoom_;
    // The pan scales about the centre. With the centre at 400, the pan at 100 and the zoom going
    // from 1 to 2, the pan becomes 400 - 300 * 2 = -200.
    panX_ = int(std::lround(centerX_ + (panX_ - centerX_) / old * z));
    panY_ = int(std::lround(centerY_ + (panY_ - centerY_) / old * z));
    // When both zooms are 1 or more, the render scale stays 1 and the cached buffers remain
    // usable.
    if (old < 1 || z < 1) {
        // The input must be fetched again at the new scale.
        renderFailed_ = false;
        zoomChanged_ = true;
    }
    zoom_ = z;
    zoomParam_.value = Param::Value::ofFloat(z * 100);
    refresh(true);
    for (wxWindow* control : zoomControls_)
        if (control && control->GetValidator()) control->GetValidator()->TransferToWindow();
}

void ViewerBase::setPan(int x, int y) {
    const double cs = contentScale();
    // Window units are converted to device pixels, the units the pan is kept in.
    const int px = int(std::lround(x * cs)), py = int(std::lround(y * cs));
    if (px == panX_ && py == panY_) return;
    panX_ = px;
    panY_ = py;
    refresh(true);
}

void ViewerBase::windowToImage(double& x, double& y, bool toImage) const {
    // A zoom below 1 is applied by rendering at a smaller scale, so only magnification above 1
    // enters the mapping.
    const double z = zoom_ > 1 ? zoom_ : 1;
    if (toImage) {
        x = (x - originX_ - panX_) / z;
        y = (y - originY_ - panY_) / z;
    } else {
        x = x * z + originX_ + panX_;
        y = y * z + originY_ + panY_;
    }
}

bool ViewerBase::samplePixel(double, double, float channels[4]) const {
    std::fill_n(channels, 4, 0.0f);
    return false;
}

bool ViewerBase::sampleSource(int, int, float channels[4]) const {
    std::fill_n(channels, 4, 0.0f);
    return false;
}

void ViewerBase::resetView() {
    renderFailed_ = false;
    showOriginal_ = false;
    fitToWindow_ = true;
    refresh(false);
    // A cleared cacheValid_ makes the next render pass drop its buffers and fetch the picture
    // again.
    cacheValid_ = false;
}

void ViewerBase::toggleOriginal() {
    showOriginal_ = !showOriginal_;
    refresh(false);
}

void ViewerBase::afterHistoryStep(bool changed) {
    // A history step that changed nothing causes no re-render and no reload of the controls.
    if (!changed) return;
    markNeedsRender();
    refresh(false);
    transferAll();
}

void ViewerBase::undo() {
    afterHistoryStep(set_->undo());
}

void ViewerBase::redo() {
    afterHistoryStep(set_->redo());
}

void ViewerBase::revertToMark() {
    afterHistoryStep(set_->revertToMark());
}

void ViewerBase::setMark() {
    set_->setMark();
}

void ViewerBase::resetAll() {
    // All parameters are recorded before the reset, so the reset undoes as one step.
    set_->recordAll();
    set_->resetToDefaults();
    resetView();
    markNeedsRender();
    refresh(false);
    if (resetHook) resetHook();
    transferAll();
}

void ViewerBase::toggleFullScreen() {
    if (fullScreenHandler) fullScreenHandler();
}

void ViewerBase::transferAll() {
    if (!window_) return;
    // The top-level window's transfer makes each validator-bound control in it show its parameter
    // again.
    if (wxWindow* top = wxGetTopLevelParent(window_)) top->TransferDataToWindow();
}

int ViewerBase::pendingLevel() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return pendingLevel_;
}

void ViewerBase::setPendingLevel(int level) {
    std::lock_guard<std::mutex> lock(stateLock_);
    pendingLevel_ = level;
}

void ViewerBase::raisePending(int level) {
    std::lock_guard<std::mutex> lock(stateLock_);
    // The level never drops here: raising to 2 and then to 1 leaves 2.
    pendingLevel_ = std::max(pendingLevel_, level);
}

bool ViewerBase::renderLockFree() {
    // The result is true only if renders are not held and the lock was free at that instant; a
    // pass may take it right after.
    if (rendersHeld_ || !renderLock_.try_lock()) return false;
    renderLock_.unlock();
    return true;
}

void ViewerBase::setZoomControls(wxWindow* first, wxWindow* second) {
    zoomControls_[0] = first;
    zoomControls_[1] = second;
}

void ViewerBase::showError(const wxString& text) {
    wxMessageDialog box(window_, text, "Viewer Error", wxOK);
    box.ShowModal();
}

} // namespace Nw::Host::Param
