/*
 * A button whose bitmap is a flat swatch of its colour. Clicking opens the colour dialog seeded
 * with the current colour, and a confirmed pick is stored through setColor, which repaints, before
 * EVT_COLOR_CHANGED goes to the button's handlers. Each resize redraws the swatch to the new
 * client area.
 */
#include "framework/wx/color_button.h"

#include <wx/colordlg.h>
#include <wx/dcmemory.h>

#include <algorithm>

namespace Nw::Host::Param {

wxDEFINE_EVENT(EVT_COLOR_CHANGED, wxCommandEvent);

wxIMPLEMENT_DYNAMIC_CLASS(ColorButton, wxBitmapButton);

namespace {

// A component 0..1 as the 0..255 the swatch and the dialog show (truncated).
unsigned char byte(double component) {
    // Out-of-range components are clamped first; 0.5 gives 127.5, which is truncated to 127.
    return (unsigned char)(std::clamp(component, 0.0, 1.0) * 255);
}

} // namespace

ColorButton::ColorButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         long style, const wxValidator& validator, const wxString& name) {
    Create(parent, id, pos, size, style, validator, name);
}

bool ColorButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         long style, const wxValidator& validator, const wxString& name) {
    // The base Create needs a bitmap; it is at least 1x1 so a zero size still gives a valid one,
    // and redraw replaces it straight after.
    const wxBitmap placeholder(std::max(size.x, 1), std::max(size.y, 1));
    if (!wxBitmapButton::Create(parent, id, placeholder, pos, size, style, validator, name))
        return false;
    Bind(wxEVT_BUTTON, &ColorButton::onClick, this);
    Bind(wxEVT_SIZE, &ColorButton::onSize, this);
    redraw();
    return true;
}

void ColorButton::setColor(Color color) {
    color_ = color;
    redraw();
}

void ColorButton::redraw() {
    const wxSize size = GetClientSize();
    wxBitmap swatch(std::max(size.x, 1), std::max(size.y, 1));
    {
        wxMemoryDC dc(swatch);
        dc.SetBackground(
            wxBrush(wxColour(byte(color_.red), byte(color_.green), byte(color_.blue))));
        dc.Clear();
    }
    SetBitmapLabel(swatch);
    SetBitmapPressed(swatch);
    SetBitmapCurrent(swatch);
    SetBitmapFocus(swatch);
    SetBitmapDisabled(swatch);
}

void ColorButton::onSize(wxSizeEvent& event) {
    // Skip lets the default size handling run as well as the redraw.
    event.Skip();
    redraw();
}

void ColorButton::onClick(wxCommandEvent&) {
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(wxColour(byte(color_.red), byte(color_.green), byte(color_.blue)));
    wxColourDialog dialog(wxGetTopLevelParent(this), &data);
    if (dialog.ShowModal() != wxID_OK) return;
    const wxColour picked = dialog.GetColourData().GetColour();
    // The dialog returns bytes, so a colour first set to 0.5 comes back as 127/255, about 0.498.
    setColor({picked.Red() / 255.0, picked.Green() / 255.0, picked.Blue() / 255.0});
    wxCommandEvent changed(EVT_COLOR_CHANGED, GetId());
    changed.SetEventObject(this);
    // HandleWindowEvent delivers the event at once, so handlers already see the stored colour.
    HandleWindowEvent(changed);
}

} // namespace Nw::Host::Param
