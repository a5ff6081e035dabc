#pragma once
// ColorButton: a swatch of one colour that opens the system colour dialog when clicked and
// posts EVT_COLOR_CHANGED (a command event with the button's id) after the user picks one.

#include <wx/bmpbuttn.h>

#include "framework/param/param.h"

namespace Nw::Host::Param {

wxDECLARE_EVENT(EVT_COLOR_CHANGED, wxCommandEvent);

class ColorButton : public wxBitmapButton {
  public:
    ColorButton() = default;
    ColorButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxSize(32, 20), long style = 0,
                const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "colorButton");
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxSize(32, 20), long style = 0,
                const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "colorButton");

    // Red, green and blue, each 0..1; white at first.
    Color color() const { return color_; }
    // Shows the colour; posts nothing.
    void setColor(Color color);

  private:
    // The swatch: the client area filled with the colour, in every state of the button.
    void redraw();
    void onClick(wxCommandEvent& event);
    void onSize(wxSizeEvent& event);

    Color color_{1, 1, 1};

    wxDECLARE_DYNAMIC_CLASS(ColorButton);
};

} // namespace Nw::Host::Param
