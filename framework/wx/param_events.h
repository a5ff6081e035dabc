#pragma once
// The events around every change a control makes to a parameter. Each is sent to the
// control's own handler and propagates to its window; its id is the parameter's index, its
// client data the Param, and its extra long 1 when code sent it for a whole group, else 0.
//   begin-change  before the first store of a change (the window records undo)
//   changing      after a store while the change goes on (a slider being dragged)
//   changed       after the last store (the window applies the value and refreshes)

#include <wx/event.h>
#include <wx/window.h>

#include "framework/param/param.h"

namespace Nw::Host::Param {

wxDECLARE_EVENT(EVT_PARAM_BEGIN_CHANGE, wxCommandEvent);
wxDECLARE_EVENT(EVT_PARAM_CHANGING, wxCommandEvent);
wxDECLARE_EVENT(EVT_PARAM_CHANGED, wxCommandEvent);

// Builds the event of type for param at index and sends it through window at once.
void postParamEvent(wxWindow* window, wxEventType type, Index index, Param* param, long flag = 0);

} // namespace Nw::Host::Param
