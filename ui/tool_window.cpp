/*
 * Supplies the frame shared by the tool windows: the constructor makes a floating window on the
 * main window's parameter set and hands its parameter events to the host. Subclass constructors
 * call makeRows, addSetting and enableWhile to build rows and rules, then finish last to size the
 * window. Rules are only stored in rules_ and take effect when updateControls runs.
 */
#include "ui/tool_window.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "framework/wx/param_binding.h"
#include "framework/wx/param_events.h"

using namespace Nw::Host::Param;

namespace {

constexpr long kToolWindowStyle =
    wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxFRAME_TOOL_WINDOW | wxSTAY_ON_TOP | wxCLIP_CHILDREN;

} // namespace

ToolWindow::ToolWindow(ToolWindowHost& host, Parameters& set, ToolKind kind, const wxString& title)
    : ParamSubFrame(&host.mainWindow(), wxID_ANY, title, set, wxDefaultPosition, wxDefaultSize,
                    kToolWindowStyle),
      host_(host), kind_(kind), panel_(new wxPanel(this)) {
    // Stops command events from propagating to the parent main window, so they are not handled
    // there a second time.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    setViewer(host.preview());
    // Copying the main window's accelerators keeps its shortcuts working while a tool window has
    // focus; a missing or invalid table is not copied.
    if (const wxAcceleratorTable* keys = host.mainWindow().GetAcceleratorTable();
        keys && keys->IsOk())
        SetAcceleratorTable(*keys);
    Bind(EVT_PARAM_CHANGED, [this](wxCommandEvent& event) {
        // Skip lets other handlers still see the event; only ids inside the parameter set reach
        // the host, so negative or out-of-range ids are dropped.
        event.Skip();
        if (event.GetId() >= 0 && Index(event.GetId()) < parameters().size())
            host_.parameterChanged(Index(event.GetId()));
    });
}

void ToolWindow::updateControls() {
    for (const Rule& rule : rules_) {
        const bool on = rule.holds();
        for (wxWindow* control : rule.controls)
            control->Enable(on);
    }
}

wxFlexGridSizer* ToolWindow::makeRows() {
    // Three columns, 8 px apart with 6 px between rows; column 2, the slider, takes all the extra
    // width.
    auto* rows = new wxFlexGridSizer(3, wxSize(8, 6));
    rows->AddGrowableCol(2, 1);
    return rows;
}

ToolWindow::Setting ToolWindow::addSetting(wxFlexGridSizer& rows, const wxString& label,
                                           int labelId, int textId, int sliderId, Param& param,
                                           Index index) {
    Setting row{
        new wxStaticText(panel_, labelId, label),
        new wxTextCtrl(panel_, textId, wxEmptyString, wxDefaultPosition, wxSize(FromDIP(64), -1),
                       wxTE_PROCESS_ENTER | wxTE_RIGHT),
        new wxSlider(panel_, sliderId, 0, 0, 100, wxDefaultPosition, wxSize(FromDIP(180), -1))};
    row.text->SetToolTip(label);
    row.slider->SetToolTip(label);
    rows.Add(row.label, 0, wxALIGN_CENTER_VERTICAL);
    rows.Add(row.text, 0, wxALIGN_CENTER_VERTICAL);
    rows.Add(row.slider, 1, wxEXPAND);
    bindControl(param, index, row.text, row.slider);
    return row;
}

void ToolWindow::enableWhile(std::vector<wxWindow*> controls, std::function<bool()> rule) {
    rules_.push_back({std::move(controls), std::move(rule)});
}

void ToolWindow::finish(wxSizer* content) {
    auto* border = new wxBoxSizer(wxVERTICAL);
    border->Add(content, 1, wxEXPAND | wxALL, FromDIP(10));
    panel_->SetSizer(border);
    auto* whole = new wxBoxSizer(wxVERTICAL);
    whole->Add(panel_, 1, wxEXPAND);
    // Fits the frame to the panel's minimum size, so the window opens no larger than its content.
    SetSizerAndFit(whole);
}
