#pragma once
// The window that shows a viewer: painting with its border and messages, the pending work at
// idle time, panning with the left button, the context menu, the viewer's accelerators, full
// screen, and Caps Lock holding back every refresh while it is down.

#include <wx/accel.h>
#include <wx/panel.h>

#include <memory>
#include <vector>

#include "framework/wx/viewer_base.h"

namespace Nw::Host::Param {

class ViewerPanel : public wxPanel {
  public:
    explicit ViewerPanel(wxWindow* parent, wxWindowID id = wxID_ANY,
                         const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize);
    ~ViewerPanel() override;

    // The panel owns its viewer, which draws into this panel.
    void setViewer(std::unique_ptr<ViewerBase> viewer);
    ViewerBase* viewer() const { return viewer_.get(); }

    // The fourteen accelerators the top-level window installs (Ctrl is the Command key).
    static std::vector<wxAcceleratorEntry> acceleratorEntries();
    // The context menu: zoom in, zoom out, reset, show original, undo, redo, full screen.
    std::unique_ptr<wxMenu> contextMenu() const;

    // Set while Caps Lock holds back refreshes.
    bool refreshDisabled() const { return refreshDisabled_; }
    // Messages drawn in the view.
    static constexpr const char* kRefreshDisabledText =
        "Refresh Disabled (release Caps Lock to refresh)";
    static constexpr const char* kRenderFailedText = "Render Failed";
    // What the last paint showed: a ViewerBase::DrawState, or -1 for a message or nothing.
    int lastState() const { return lastState_; }

    // Runs the pending work as the idle handler does; true when something ran.
    bool runPending();

    void toggleFullScreen();
    bool isFullScreen() const;

  protected:
    // Whether Caps Lock is down.
    virtual bool capsLockDown() const;
    // Draws over the viewer's picture after it has been painted; nothing here.
    virtual void paintOverlay(wxDC&) {}
    // The left button pans the picture; a derived panel may give it other work.
    virtual void onLeftDown(wxMouseEvent& event);
    virtual void onMotion(wxMouseEvent& event);
    virtual void onLeftUp(wxMouseEvent& event);
    virtual void onCaptureLost(wxMouseCaptureLostEvent& event);

  private:
    void onPaint(wxPaintEvent& event);
    void onIdle(wxIdleEvent& event);
    void onRightDown(wxMouseEvent& event);
    void onCommand(wxCommandEvent& event);
    void onCharHook(wxKeyEvent& event);
    // A drawing pass that renders without drawing.
    void layoutPass();
    wxRect drawRect() const;

    std::unique_ptr<ViewerBase> viewer_;
    bool refreshDisabled_ = false;
    bool painting_ = false;
    int lastState_ = -1;
    wxPoint anchor_;
    struct FullScreenState;
    std::unique_ptr<FullScreenState> fullScreen_;
};

} // namespace Nw::Host::Param
