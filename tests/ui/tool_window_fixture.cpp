#include "tool_window_fixture.h"

namespace uitest {

MainWindow::MainWindow(VelkeySet& set, CVelkeyBridge& bridge)
    : ParamDialog(nullptr, wxID_ANY, "main", set, wxPoint(100, 100), wxSize(800, 600)),
      tools(*this, set), bridge_(bridge) {
    // The dialog is given itself as viewer, so its undo and redo run MainWindow::undo and redo,
    // which refresh the tool windows as well.
    setViewer(this);
    // The main window applies each change of its own controls to the keying state.
    Bind(EVT_PARAM_CHANGED, [this](wxCommandEvent& e) {
        // Skip lets the event go on to the other handlers after this one.
        e.Skip();
        // Only ids from kParamSpillMode up to the end of the table are applied to the keying
        // state; ids past the table are ignored.
        if (e.GetId() >= int(kParamSpillMode) && Index(e.GetId()) < parameters().size())
            parameters().valueChanged(Index(e.GetId()));
    });
}

void MainWindow::parameterChanged(Index index) {
    // Tests read the last entry of applied to see that a change made in a tool window reached the
    // main window.
    applied.push_back(index);
    parameters().valueChanged(index);
}

void MainWindow::after(bool changed) {
    // undo and redo return false when there was nothing to restore; then nothing is rendered or
    // shown again.
    if (!changed) return;
    markNeedsRender();
    TransferDataToWindow();
    // After a real undo or redo, the main window's controls and every open tool window show the
    // restored values, and then the tool windows' enabled states follow them.
    tools.transferToWindows();
    tools.updateControls();
}

void ToolWindowTest::SetUp() {
    declareVelkeyParameters(set);
    set.allChanged();
    main = new MainWindow(set, bridge);
    main->Show();
    pump();
}

void ToolWindowTest::TearDown() {
    // Tool windows are closed first, while the main window they belong to still exists.
    main->tools.closeAll();
    main->Destroy();
    pump();
}

void ToolWindowTest::typeAndEnter(wxTextCtrl* text, const wxString& value) {
    text->SetValue(value);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, text->GetId());
    enter.SetEventObject(text);
    text->HandleWindowEvent(enter);
}

void ToolWindowTest::drag(wxSlider* slider, std::initializer_list<int> positions) {
    const auto scroll = [&](wxEventType type, int position) {
        // Only the tracking steps move the slider; the release and the change are sent at the
        // position it already has.
        if (type == wxEVT_SCROLL_THUMBTRACK) slider->SetValue(position);
        wxScrollEvent e(type, slider->GetId(), position);
        e.SetEventObject(slider);
        slider->HandleWindowEvent(e);
    };
    for (int p : positions)
        scroll(wxEVT_SCROLL_THUMBTRACK, p);
    // positions must not be empty, because the release and the change both read its last element.
    scroll(wxEVT_SCROLL_THUMBRELEASE, *(positions.end() - 1));
    scroll(wxEVT_SCROLL_CHANGED, *(positions.end() - 1));
}

void ToolWindowTest::click(wxWindow* control, wxEventType type, bool down) {
    // The control's state is set first, as the toolkit does before it reports the click.
    if (auto* toggle = dynamic_cast<wxToggleButtonBase*>(control)) toggle->SetValue(down);
    if (auto* box = dynamic_cast<wxCheckBox*>(control)) box->SetValue(down);
    wxCommandEvent e(type, control->GetId());
    e.SetEventObject(control);
    // The event's int carries the new state: 1 for pressed or checked, 0 for released.
    e.SetInt(down ? 1 : 0);
    control->HandleWindowEvent(e);
}

void ToolWindowTest::pump() {
    for (int i = 0; i < 5; ++i) {
        wxYield();
        wxMilliSleep(5);
    }
}

} // namespace uitest
