/*
 * Builds the parameter window the wx tests share, and sends events to it. SetUp declares the real
 * set and pushes it to the keying state, then makes the dialog with a CountingViewer and binds two
 * handlers. One applies each changed table parameter to the keying state; the other logs the type
 * of every parameter event. Then it lays out one control of each kind, binds each to its parameter
 * and shows the values. The helpers deliver events with HandleWindowEvent, so they act
 * synchronously. ExpectColour fills the GTK colour dialog by looking up GTK functions at run time.
 */
#include "param_window_fixture.h"

#include <dlfcn.h>

namespace wxtest {

void ParamWindowTest::SetUp() {
    declareVelkeyParameters(set);
    set.allChanged(); // the keying state starts from the values, as the host makes it
    dialog = new ParamDialog(nullptr, wxID_ANY, "parameters", set);
    viewer = new CountingViewer(set, *dialog);
    // Undo and redo commands to the dialog now reach the CountingViewer, which re-shows the
    // dialog's controls.
    dialog->setViewer(viewer);
    // The main window applies each changed value to the keying state; recording a change
    // later reads it back from there.
    dialog->Bind(EVT_PARAM_CHANGED, [this](wxCommandEvent& e) {
        // Ids past the table are not applied; Skip lets the dialog's own handling go on.
        if (Index(e.GetId()) < set.size()) set.valueChanged(Index(e.GetId()));
        e.Skip();
    });
    for (wxEventType type : {EVT_PARAM_BEGIN_CHANGE, EVT_PARAM_CHANGING, EVT_PARAM_CHANGED})
        dialog->Bind(wxEventTypeTag<wxCommandEvent>(type), [this](wxCommandEvent& e) {
            log.types.push_back(e.GetEventType());
            // Skip keeps logging from stopping the event.
            e.Skip();
        });

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const auto add = [&](wxWindow* w) {
        sizer->Add(w, 0, wxEXPAND | wxALL, 2);
        return w;
    };
    softenText = static_cast<wxTextCtrl*>(add(new wxTextCtrl(dialog, wxID_ANY)));
    softenSlider = static_cast<wxSlider*>(add(new wxSlider(dialog, wxID_ANY, 0, 0, 1)));
    gridText = static_cast<wxTextCtrl*>(add(new wxTextCtrl(dialog, wxID_ANY)));
    windowState = static_cast<wxTextCtrl*>(add(new wxTextCtrl(dialog, wxID_ANY)));
    softenEnable = static_cast<wxCheckBox*>(add(new wxCheckBox(dialog, wxID_ANY, "soften")));
    spillMode = static_cast<wxChoice*>(add(new wxChoice(dialog, wxID_ANY)));
    grainType = static_cast<wxListCtrl*>(add(new wxListCtrl(
        dialog, wxID_ANY, wxDefaultPosition, wxSize(300, 80), wxLC_LIST | wxLC_SINGLE_SEL)));
    // Rows are inserted in the order of the parameter's item names, so row i is item i.
    for (const std::string& name : set.param(kParamGrainType).itemNames)
        grainType->InsertItem(grainType->GetItemCount(), wxString::FromUTF8(name));
    // transparency[0] stays null, because item 0 has no button.
    for (int i = 1; i < 3; ++i)
        transparency[i] =
            static_cast<wxToggleButton*>(add(new wxToggleButton(dialog, wxID_ANY, "T")));
    for (int i = 0; i < 3; ++i)
        background[i] =
            static_cast<wxToggleButton*>(add(new wxToggleButton(dialog, wxID_ANY, "B")));
    bgColor = static_cast<ColorButton*>(add(new ColorButton(dialog, wxID_ANY)));
    backdrops = static_cast<wxListBox*>(add(new wxListBox(dialog, wxID_ANY)));
    dialog->SetSizerAndFit(sizer);

    bindControl(set.param(kParamSoftenMatte), kParamSoftenMatte, softenText, softenSlider);
    bindControl(set.param(kParamAdjustLightingGrid), kParamAdjustLightingGrid, gridText);
    bindControl(set.param(kParamAutomaskWindow), kParamAutomaskWindow, windowState);
    bindControl(set.param(kParamSoftenEnable), kParamSoftenEnable, softenEnable);
    bindControl(set.param(kParamSpillMode), kParamSpillMode, spillMode);
    bindControl(set.param(kParamGrainType), kParamGrainType, grainType);
    bindControl(set.param(kParamBgColor), kParamBgColor, bgColor);
    // The null entry gives item 0 no button, so 0 can only be reached by releasing a pressed
    // button.
    const auto group = bindRadioGroup(set.param(kParamTransparencyMode), kParamTransparencyMode,
                                      {nullptr, transparency[1], transparency[2]});
    setAllowOff(*group[1], 0, true);
    bindRadioGroup(set.param(kParamBackgroundMode), kParamBackgroundMode,
                   {background[0], background[1], background[2]});
    // The validator is kept so tests can set and read the list's strings directly.
    backdropList = &bindListBox(set.param(kParamBackdropFiles), kParamBackdropFiles, backdrops);

    // Every bound control shows the parameter values before the dialog appears.
    dialog->TransferDataToWindow();
    dialog->Show();
    pump();
}

void ParamWindowTest::TearDown() {
    // The viewer is deleted only after the dialog is destroyed and its deletion has run, because
    // the dialog was handed the viewer and may still use it until then.
    dialog->Destroy();
    pump();
    delete viewer;
}

void ParamWindowTest::send(wxWindow* control, wxEventType type, int value) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    // The int carries the value the toolkit would report, such as a selection or a toggle state.
    event.SetInt(value);
    control->HandleWindowEvent(event);
}

void ParamWindowTest::typeAndEnter(wxTextCtrl* text, const wxString& value) {
    text->SetValue(value); // sends the text event, as typing does
    send(text, wxEVT_TEXT_ENTER);
}

void ParamWindowTest::command(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    // A menu command to the dialog, as an accelerator would send it.
    event.SetEventObject(dialog);
    dialog->HandleWindowEvent(event);
}

int ExpectColour::OnInvoked(wxColourDialog* dialog) const {
    // wxGTK's dialog is GTK's colour selection dialog; its functions are found by name in the
    // toolkit already loaded (the machine has no GTK headers).
    struct Rgba {
        double red, green, blue, alpha;
    };
    using GetSelection = void* (*)(void* dialog);
    using SetRgba = void (*)(void* selection, const Rgba* colour);
    // RTLD_DEFAULT searches every library already loaded into the process.
    const auto getSelection = reinterpret_cast<GetSelection>(
        dlsym(RTLD_DEFAULT, "gtk_color_selection_dialog_get_color_selection"));
    const auto setRgba =
        reinterpret_cast<SetRgba>(dlsym(RTLD_DEFAULT, "gtk_color_selection_set_current_rgba"));
    // If either function is missing, the dialog is answered with Cancel, so no colour is picked.
    if (!getSelection || !setRgba) return wxID_CANCEL;
    // GTK takes channels from 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2; alpha is fully
    // opaque.
    const Rgba rgba{colour_.Red() / 255.0, colour_.Green() / 255.0, colour_.Blue() / 255.0, 1};
    // GetHandle is the dialog's own GTK widget, from which the colour selection is taken.
    setRgba(getSelection(dialog->GetHandle()), &rgba);
    return wxID_OK;
}

void ParamWindowTest::pump() {
    // Three yields with no sleep are enough for the events these tests queue.
    for (int i = 0; i < 3; ++i)
        wxYield();
}

} // namespace wxtest
