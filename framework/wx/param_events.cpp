/*
 * Defines the three parameter event types, and a helper that sends one at once through
 * HandleWindowEvent, so its handlers have run when it returns.
 */
#include "framework/wx/param_events.h"

namespace Nw::Host::Param {

wxDEFINE_EVENT(EVT_PARAM_BEGIN_CHANGE, wxCommandEvent);
wxDEFINE_EVENT(EVT_PARAM_CHANGING, wxCommandEvent);
wxDEFINE_EVENT(EVT_PARAM_CHANGED, wxCommandEvent);

void postParamEvent(wxWindow* window, wxEventType type, Index index, Param* param, long flag) {
    wxCommandEvent event(type, int(index));
    event.SetEventObject(window);
    event.SetClientData(param);
    event.SetExtraLong(flag);
    window->HandleWindowEvent(event);
}

} // namespace Nw::Host::Param
