#pragma once
// What ParamDialog and ParamSubFrame share: a window bound to a parameter set, turning the
// parameter events of its controls into undo records and preview refreshes.
//
//   begin-change  records the parameter for undo (all parameters as one step when the host
//                 says a Flag_AffectsAll parameter needs a rebuild)
//   changed       rebuilds and shows every value again when the host asks for it; refreshes
//                 the preview unless the parameter has Flag_NoRefresh
//   a control's value event (check box, choice, list, toggle, colour, ...)
//                 the control's validator stores the new value
// After any change the window's updateControls runs once, when the events are done.
// The viewer commands (zoom, undo, redo, show original, ...) go to the viewer.

#include <wx/event.h>

#include "framework/param/parameters.h"

class wxWindow;

namespace Nw::Host::Param {

class ParamViewer;

class ParamWindow {
  public:
    Parameters& parameters() const { return *set_; }
    ParamViewer* viewer() const { return viewer_; }
    void setViewer(ParamViewer* viewer) { viewer_ = viewer; }

    // Enables and disables controls after changes; empty here.
    virtual void updateControls() {}

  protected:
    // window is the wx window this object is part of.
    ParamWindow(wxWindow& window, Parameters& set);
    virtual ~ParamWindow() = default;

  private:
    void onBeginChange(wxCommandEvent& event);
    void onChanged(wxCommandEvent& event);
    void onValueChanged(wxCommandEvent& event);
    void onCommand(wxCommandEvent& event);
    void scheduleUpdate();

    wxWindow& window_;
    Parameters* set_;
    ParamViewer* viewer_ = nullptr;
    bool updatePending_ = false;
};

} // namespace Nw::Host::Param
