#pragma once
// The viewer's host-independent state: the zoom and its "Zoom" parameter, the pan, the flags,
// the pending-refresh level and the parameter set shown, with the operations behind the viewer
// commands. Viewer<Host> (viewer.h) renders and caches; ViewerPanel (viewer_panel.h) shows it.
//
// Coordinates: pan, centre and the draw rectangle are in device pixels (window units times the
// window's content scale factor). The zoom maps image pixels at render scale min(zoom, 1) to
// device pixels: 1:1 up to 100 %, enlarged by zoom above it.

#include <wx/window.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "framework/param/parameters.h"
#include "framework/wx/param_viewer.h"

namespace Nw::Host::Param {

class ViewerBase : public ParamViewer {
  public:
    // What a drawing pass showed.
    enum DrawState : int { StateCurrent = 0, StateOriginal = 1, StateFailed = 3 };
    // Pending refresh levels, raised by a drawing pass that found the render lock held.
    enum PendingLevel : int {
        PendingNone = 0,
        PendingRepaint = 1,
        PendingRender = 2,
        PendingFull = 3
    };
    // The id a zoom text's events carry in place of a parameter index.
    static constexpr int kZoomEventId = 1000000;

    ViewerBase(wxWindow* window, Parameters& set);
    virtual ~ViewerBase();
    ViewerBase(const ViewerBase&) = delete;
    ViewerBase& operator=(const ViewerBase&) = delete;

    // Renders what is out of date for the draw rectangle (device pixels) and, with a dc, draws
    // it; without one only renders (a layout pass). Returns a DrawState.
    virtual int displayPreview(wxDC* dc, const wxRect& rect) = 0;
    // Size of the buffer currently displayed.
    virtual int imageWidth() const = 0;
    virtual int imageHeight() const = 0;
    // Drops the rendered and fetched buffers.
    virtual void dropCaches() = 0;
    // Runs at the end of every idle event of the panel; the host reports its pending error.
    virtual void idle() {}

    // --- Commands (ParamViewer) -------------------------------------------------------------
    void markNeedsRender() override;
    void refresh(bool zoomOnly) override;
    void zoomIn() override;
    void zoomOut() override;
    void resetView() override;
    void toggleOriginal() override;
    void undo() override;
    void redo() override;
    void toggleFullScreen() override;
    void setMark() override;
    void revertToMark() override;
    void resetAll() override;

    // Clamps z to the Zoom parameter's bounds / 100 and, when it differs, rescales the pan
    // about the centre, stores it and refreshes.
    void setZoom(double z);
    // Window units; stored in device pixels.
    void setPan(int x, int y);
    // A point of the window in device pixels to image pixels at render scale (toImage), or
    // back: the picture's origin lies at the draw rectangle's origin plus the pan.
    void windowToImage(double& x, double& y, bool toImage) const;
    // The displayed buffer's channels at a window point, as floats (8-bit / 255, 16-bit /
    // 32768, float as stored; no alpha reads 1); false and zeros outside the buffer.
    virtual bool samplePixel(double x, double y, float channels[4]) const;
    // The unprocessed picture the render reads, at render scale: its channels at an image
    // pixel, read as samplePixel reads them; false and zeros outside it or before a render.
    virtual bool sampleSource(int x, int y, float channels[4]) const;
    // That picture's size; 0 x 0 before the first render.
    virtual wxSize sourceSize() const { return {0, 0}; }
    double renderScale() const { return std::min(zoom_, 1.0); }

    double zoom() const { return zoom_; }
    int panX() const { return panX_; }
    int panY() const { return panY_; }
    double contentScale() const;
    Param& zoomParam() { return zoomParam_; }
    Parameters& parameters() const { return *set_; }
    wxWindow* window() const { return window_; }
    bool renderFailed() const { return renderFailed_; }
    bool showOriginal() const { return showOriginal_; }
    bool needsRender() const { return needsRender_; }

    int pendingLevel() const;
    void setPendingLevel(int level);
    // True when the render lock is free (no drawing pass is running) and renders are not held.
    bool renderLockFree();
    // While held, drawing passes render nothing and show what they have, and idle work reports
    // no host errors: the host object is busy on another thread (an export run). Main thread.
    void holdRenders(bool held) { rendersHeld_ = held; }
    bool rendersHeld() const { return rendersHeld_; }
    // The next drawing pass fetches and renders everything again.
    void invalidateCache() { cacheValid_ = false; }

    // Controls showing the zoom; their validators transfer after every zoom change.
    void setZoomControls(wxWindow* first, wxWindow* second = nullptr);
    // Called by resetAll after the reset, before the controls show the values again.
    std::function<void()> resetHook;
    // Enters or leaves full screen; set by the panel.
    std::function<void()> fullScreenHandler;

  protected:
    // Shows a render error; default: a "Viewer Error" box with an OK button.
    virtual void showError(const wxString& text);
    void raisePending(int level);
    // Every control of the top-level window shows its parameter's value again.
    void transferAll();
    void afterHistoryStep(bool changed);

    wxWindow* window_;
    Parameters* set_;
    wxWindow* zoomControls_[2] = {nullptr, nullptr};
    Param zoomParam_;
    double zoom_ = 1.0;
    int panX_ = 0, panY_ = 0;
    int centerX_ = 0, centerY_ = 0;
    int originX_ = 0, originY_ = 0; // of the last draw rectangle
    std::mutex renderLock_;         // held by a drawing pass while it uses the buffers
    mutable std::mutex stateLock_;
    int pendingLevel_ = PendingNone; // guarded by stateLock_
    bool needsRender_ = true;        // the set changed since the last render
    bool renderFailed_ = false;
    bool rendersHeld_ = false;
    bool zoomChanged_ = false;
    bool fitToWindow_ = true;
    bool cacheValid_ = false;
    bool showOriginal_ = false;
    bool painting_ = false;
    bool useContentScale_ = true;
};

} // namespace Nw::Host::Param
