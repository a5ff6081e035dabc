/*
 * Connects a parameter window to its set and viewer. Begin-change events record undo, and changed
 * events rebuild the set when needed and ask the viewer to render. Value events from choices,
 * check boxes, lists and similar controls run that control's validator directly. Updates of the
 * controls are deferred and merged through scheduleUpdate.
 */
#include "framework/wx/param_window.h"

#include <wx/bookctrl.h>
#include <wx/listctrl.h>
#include <wx/tglbtn.h>
#include <wx/window.h>

#include <initializer_list>

#include "framework/wx/color_button.h"
#include "framework/wx/param_events.h"
#include "framework/wx/param_viewer.h"

namespace Nw::Host::Param {

ParamWindow::ParamWindow(wxWindow& window, Parameters& set) : window_(window), set_(&set) {
    window.Bind(EVT_PARAM_BEGIN_CHANGE, &ParamWindow::onBeginChange, this);
    window.Bind(EVT_PARAM_CHANGED, &ParamWindow::onChanged, this);
    for (wxEventType type : std::initializer_list<wxEventType>{
             wxEVT_CHECKBOX, wxEVT_CHOICE, wxEVT_COMBOBOX, wxEVT_LISTBOX, wxEVT_RADIOBOX,
             wxEVT_RADIOBUTTON, wxEVT_TOGGLEBUTTON, wxEVT_BOOKCTRL_PAGE_CHANGED,
             wxEVT_LIST_ITEM_SELECTED, EVT_COLOR_CHANGED})
        window.Bind(wxEventTypeTag<wxCommandEvent>(type), &ParamWindow::onValueChanged, this);
    // These commands come from menus and buttons; showing the original and full screen, bound
    // below, come only from menus.
    for (int id : {int(wxID_ZOOM_IN), int(wxID_ZOOM_OUT), int(wxID_ZOOM_FIT), int(wxID_UNDO),
                   int(wxID_REDO), int(ID_STORE_MARK), int(ID_RECALL_MARK), int(wxID_RESET)}) {
        window.Bind(wxEVT_MENU, &ParamWindow::onCommand, this, id);
        window.Bind(wxEVT_BUTTON, &ParamWindow::onCommand, this, id);
    }
    window.Bind(wxEVT_MENU, &ParamWindow::onCommand, this, ID_SHOW_ORIGINAL);
    window.Bind(wxEVT_MENU, &ParamWindow::onCommand, this, ID_FULL_SCREEN);
}

void ParamWindow::onBeginChange(wxCommandEvent& event) {
    event.Skip();
    const Index index = Index(event.GetId());
    if (event.GetId() < 0 || index >= set_->size()) return;
    // A Flag_AffectsAll parameter in a set awaiting rebuild records the whole set instead of one
    // entry.
    if (set_->needsRebuild() && set_->param(index).has(Param::Flag_AffectsAll))
        set_->recordAll();
    else
        set_->recordChange(index);
}

void ParamWindow::onChanged(wxCommandEvent& event) {
    event.Skip();
    const bool inTable = event.GetId() >= 0 && Index(event.GetId()) < set_->size();
    const Index index = Index(event.GetId());
    const Param* param =
        inTable ? &set_->param(index) : static_cast<const Param*>(event.GetClientData());
    if (inTable && set_->needsRebuild() && param->has(Param::Flag_AffectsAll)) {
        set_->rebuild(index);
        // After a rebuild every control shows its new value, and the layout is redone.
        window_.TransferDataToWindow();
        window_.Layout();
    }
    if (viewer_ && param && !param->has(Param::Flag_NoRefresh)) {
        viewer_->markNeedsRender();
        viewer_->refresh(false);
    }
    scheduleUpdate();
}

void ParamWindow::onValueChanged(wxCommandEvent& event) {
    event.Skip();
    auto* control = dynamic_cast<wxWindow*>(event.GetEventObject());
    wxValidator* validator = control ? control->GetValidator() : nullptr;
    // Validate may correct and report first, and the transfer runs only when it passes.
    if (validator && validator->Validate(&window_)) validator->TransferFromWindow();
    scheduleUpdate();
}

void ParamWindow::onCommand(wxCommandEvent& event) {
    if (!viewer_) {
        event.Skip();
        return;
    }
    // With no viewer, and for any id the viewer does not know, the event is skipped so that other
    // handlers see it.
    if (!runViewerCommand(*viewer_, event.GetId())) event.Skip();
}

void ParamWindow::scheduleUpdate() {
    // Several changes before the queued call runs cause one updateControls; the flag is cleared
    // first, so that call may schedule again.
    if (updatePending_) return;
    updatePending_ = true;
    window_.CallAfter([this] {
        updatePending_ = false;
        updateControls();
    });
}

} // namespace Nw::Host::Param
