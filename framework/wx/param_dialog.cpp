/*
 * A dialog and a frame that are each also a ParamWindow over a parameter set. The wx base is
 * listed first, so it exists by the time ParamWindow binds its handlers.
 */
#include "framework/wx/param_dialog.h"

namespace Nw::Host::Param {

ParamDialog::ParamDialog(wxWindow* parent, wxWindowID id, const wxString& title, Parameters& set,
                         const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style), ParamWindow(*this, set) {
    // Lets validation and transfers reach controls inside nested panels.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
}

ParamSubFrame::ParamSubFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                             Parameters& set, const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style), ParamWindow(*this, set) {
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
}

bool ParamSubFrame::Show(bool show) {
    if (show) TransferDataToWindow();
    return wxFrame::Show(show);
}

} // namespace Nw::Host::Param
