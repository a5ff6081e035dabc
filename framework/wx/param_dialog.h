#pragma once
// The windows bound to a parameter set (param_window.h): ParamDialog, the main window a viewer
// sits in, and ParamSubFrame, a secondary window on the same set. Both validate and transfer
// their child controls recursively: TransferDataToWindow shows every value, and
// TransferDataFromWindow stores every control's value.

#include <wx/dialog.h>
#include <wx/frame.h>

#include "framework/wx/param_window.h"

namespace Nw::Host::Param {

class ParamDialog : public wxDialog, public ParamWindow {
  public:
    ParamDialog(wxWindow* parent, wxWindowID id, const wxString& title, Parameters& set,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
};

class ParamSubFrame : public wxFrame, public ParamWindow {
  public:
    ParamSubFrame(wxWindow* parent, wxWindowID id, const wxString& title, Parameters& set,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = wxDEFAULT_FRAME_STYLE);

    // Showing first shows every value.
    bool Show(bool show = true) override;
};

} // namespace Nw::Host::Param
