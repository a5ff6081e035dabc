/*
 * Builds the editing window, answers its parameter events, applies its enabling rules and ends the
 * session on OK, Cancel or the close box. The constructor lays out the controls, installs the
 * viewer's keys, fills in a missing picture folder, binds the handlers and only then shows the
 * values. Event ids below the table's size are table parameters, sent on to parameterChanged; ids
 * from firstParamIndex() up are the preview's own parameters, which update the cursor. A change of
 * the backdrop transform also posts begin, changing and changed events for Scale To Fit, so both
 * changes form one undo step.
 */
#include "ui/main_window.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>
#include <wx/tglbtn.h>

#include <vector>

#include "framework/wx/color_button.h"
#include "framework/wx/param_events.h"
#include "framework/wx/param_viewer.h"
#include "framework/wx/viewer_panel.h"
#include "plugin/parameters.h"
#include "ui/fine_tune_window.h"
#include "ui/image_lists.h"

using namespace Nw::Host::Param;

void buildMainWindow(VelkeyUIBase& window); // main_window_layout.cpp

namespace {

constexpr long kMainWindowStyle =
    wxCAPTION | wxRESIZE_BORDER | wxMAXIMIZE_BOX | wxSYSTEM_MENU | wxCLOSE_BOX;
// A range test, so it relies on the transform parameters being numbered in one run from backdrop
// to overlay.
bool isTransform(Index index) {
    return index >= kParamBackdropTransform && index <= kParamOverlayTransform;
}

} // namespace

VelkeyUIBase::VelkeyUIBase(wxWindow* parent, Parameters& set, CVelkeyBridge& bridge,
                           const wxString& title)
    : ParamDialog(parent, wxID_ANY, title, set, wxDefaultPosition, wxDefaultSize, kMainWindowStyle),
      bridge_(bridge), tools_(*this, set) {
    buildMainWindow(*this);
    const std::vector<wxAcceleratorEntry> keys = ViewerPanel::acceleratorEntries();
    // The accelerator table gets at most the first 64 of the viewer's entries.
    SetAcceleratorTable(
        wxAcceleratorTable(int(std::min<std::size_t>(keys.size(), 64)), keys.data()));
    // An empty last-image path is filled with the user's Pictures folder plus a trailing slash, as
    // UTF-8.
    if (set.getText(kParamLastImagePath).empty())
        set.setText(
            (wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Pictures) + "/").utf8_string(),
            kParamLastImagePath);
    // Handlers are bound before TransferDataToWindow, which also fills the tool windows and runs
    // the enabling rules for the loaded values.
    bindHandlers();
    TransferDataToWindow();
}

VelkeyUIBase::~VelkeyUIBase() = default;

void VelkeyUIBase::post(wxEventType type, Index index, long flag) {
    // The event carries a pointer into the table, so index must be a table parameter, not one of
    // the preview's own.
    postParamEvent(this, type, index, &parameters().param(index), flag);
}

void VelkeyUIBase::bindHandlers() {
    Bind(EVT_PARAM_BEGIN_CHANGE, &VelkeyUIBase::onBeginChange, this);
    Bind(EVT_PARAM_CHANGING, &VelkeyUIBase::onChanging, this);
    Bind(EVT_PARAM_CHANGED, &VelkeyUIBase::onChanged, this);
    Bind(wxEVT_BUTTON, &VelkeyUIBase::onOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &VelkeyUIBase::onCancel, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &VelkeyUIBase::onClose, this);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { runAutomaticMask(); }, ID_AUTOMASK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { resetTransforms(); }, ID_RESET_TRANSFORMS);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { toggleScaleToFit(); }, ID_MENU_SCALE_TO_FIT);
    // Each list's buttons have consecutive ids: front, then add at +1 and remove at +2, e.g.
    // 10044, 10045 and 10046 for the backdrops. Front also answers its menu id. The lambdas hold
    // the raw list pointer, owned by this window's unique_ptr members.
    for (ImageList* list : {backdrops_.get(), overlays_.get()}) {
        const int front = list->isBackdrop() ? ID_BACKDROP_FRONT : ID_OVERLAY_FRONT;
        const int menu = list->isBackdrop() ? ID_MENU_BACKDROP_FRONT : ID_MENU_OVERLAY_FRONT;
        for (int id : {front, menu})
            Bind(
                id == menu ? wxEVT_MENU : wxEVT_BUTTON,
                [list](wxCommandEvent&) { list->moveSelectedToFront(); }, id);
        Bind(
            wxEVT_BUTTON, [list](wxCommandEvent&) { list->add(); }, front + 1);
        Bind(
            wxEVT_BUTTON, [list](wxCommandEvent&) { list->removeSelected(); }, front + 2);
        list->listBox()->Bind(wxEVT_LISTBOX_DCLICK,
                              [list](wxCommandEvent& e) { list->replace(e.GetInt()); });
        list->listBox()->Bind(wxEVT_CONTEXT_MENU, [list](wxContextMenuEvent& e) {
            // The menu position arrives in screen coordinates and is turned into the list box's
            // client coordinates.
            list->showContextMenu(list->listBox()->ScreenToClient(e.GetPosition()));
        });
    }

    // The tool windows' toggles; Fine Tune's is also the fine-tune tool of the palette.
    for (int k = 0; k < kToolKindCount; ++k) {
        const auto kind = ToolKind(k);
        windowToggles_[std::size_t(k)]->Bind(wxEVT_TOGGLEBUTTON, [this, kind](wxCommandEvent& e) {
            // Skip lets the toggle's own handling run too. Fine Tune's toggle also sets the tool
            // mode and always shows its window, even when clicked off; the other toggles follow
            // their checked state.
            e.Skip();
            if (kind == ToolKind::FineTune) {
                bridge_.toolMode = VelkeyWrapper::kFineTuneColor;
                showToolWindow(kind, true);
            } else {
                showToolWindow(kind, e.IsChecked());
            }
        });
    }
}

void VelkeyUIBase::refreshPreview() {
    if (!viewer()) return;
    viewer()->markNeedsRender();
    viewer()->refresh(false);
}

void VelkeyUIBase::onBeginChange(wxCommandEvent& event) {
    // Skipped so the default handling still opens the change group.
    event.Skip();
    // Moving the backdrop ends "Scale To Fit": both in the same undo step.
    if (event.GetId() == int(kParamBackdropTransform))
        post(EVT_PARAM_BEGIN_CHANGE, kParamScaleToFit);
}

void VelkeyUIBase::onChanging(wxCommandEvent& event) {
    const Index index = Index(event.GetId());
    // The negative id is rejected before the cast, and only transform events get further handling.
    if (event.GetId() < 0 || !isTransform(index)) return;
    if (index == kParamBackdropTransform) {
        // Scale To Fit is cleared and applied only when it was on, but the changing event is
        // posted every time to keep the group going.
        if (parameters().getBool(kParamScaleToFit)) {
            parameters().setBool(false, kParamScaleToFit);
            parameters().valueChanged(kParamScaleToFit);
        }
        post(EVT_PARAM_CHANGING, kParamScaleToFit);
    }
    // The event is not skipped here, so the preview refresh the generic handling would do is done
    // by hand.
    refreshPreview();
}

void VelkeyUIBase::onChanged(wxCommandEvent& event) {
    event.Skip();
    if (event.GetId() < 0) return;
    const Index index = Index(event.GetId());
    // With a table of N parameters the preview's own ones are N (tool), N+1 (selection) and N+2 to
    // N+4 (layer switches). The else branch below matches only those three switches.
    if (index < parameters().size()) {
        parameterChanged(index);
        return;
    }
    if (index == previewIndex(VekImagePreview::kCurrentControl)) {
        // Leaving the fine-tune tool closes its window if it is open.
        if (previewParam(VekImagePreview::kCurrentControl).value.integer() != kToolFineTune &&
            tools_.window(ToolKind::FineTune))
            tools_.close(ToolKind::FineTune);
        previewPanel_->updateCursor();
    } else if (index > previewIndex(VekImagePreview::kSelectionControl) &&
               index < previewIndex(VekImagePreview::kOwnParamCount)) {
        previewPanel_->updateCursor();
    }
}

void VelkeyUIBase::parameterChanged(Index index) {
    switch (index) {
    case kParamKeyData:
        if (FineTuneFrame* fineTune = tools_.fineTune()) fineTune->keyChanged();
        break;
    case kParamBackdropTransform:
        // Closes the Scale To Fit group opened in onBeginChange; the full transfer then shows its
        // cleared check box.
        post(EVT_PARAM_CHANGED, kParamScaleToFit);
        TransferDataToWindow();
        break;
    case kParamEdgeData:
    case kParamBodyData:
    case kParamForegroundTransform:
    case kParamOverlayTransform:
        // These skip valueChanged; every other index is applied through it.
        break; // the keying state already holds them
    default:
        parameters().valueChanged(index);
    }
}

bool VelkeyUIBase::TransferDataToWindow() {
    // The base transfer comes first; the result reported is the base's alone.
    const bool ok = ParamDialog::TransferDataToWindow();
    tools_.transferToWindows();
    updateControls();
    return ok;
}

void VelkeyUIBase::updateControls() {
    const Parameters& set = parameters();
    const bool lighting = set.getBool(kParamAdjustLighting);
    for (wxWindow* control : lightingControls_)
        control->Enable(lighting);
    // The colour button works only in background mode 0, the layer choice only in mode 2 and only
    // when it has entries.
    const int background = set.getInt(kParamBackgroundMode);
    colorButton_->Enable(background == 0);
    layerChoice_->Enable(background == 2 && layerChoice_->GetCount() > 0);
    tools_.updateControls();
}

void VelkeyUIBase::onOk(wxCommandEvent&) {
    // The keying state is stored before the tool windows close and before the adapter's hook runs.
    VelkeyWrapper::storeAll(parameters());
    tools_.closeAll();
    if (hooks_.accept) hooks_.accept();
}

void VelkeyUIBase::onCancel(wxCommandEvent&) {
    tools_.closeAll();
    if (hooks_.cancel) hooks_.cancel();
}

void VelkeyUIBase::onClose(wxCloseEvent&) {
    tools_.closeAll();
    // Without a cancel hook the window destroys itself.
    if (hooks_.cancel)
        hooks_.cancel();
    else
        Destroy();
}

void VelkeyUIBase::addVersionButtons() {
    // A second call adds nothing. The stretch spacer pushes the buttons to the right end of the
    // top row.
    if (previousVersion_) return;
    previousVersion_ =
        new wxButton(this, ID_PREVIOUS_VERSION, "<", wxDefaultPosition, wxSize(FromDIP(34), -1));
    nextVersion_ =
        new wxButton(this, ID_NEXT_VERSION, ">", wxDefaultPosition, wxSize(FromDIP(34), -1));
    previousVersion_->SetToolTip("Previous Picture");
    nextVersion_->SetToolTip("Next Picture");
    topRow_->AddStretchSpacer();
    topRow_->Add(previousVersion_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
    topRow_->Add(nextVersion_, 0, wxALIGN_CENTER_VERTICAL);
    Layout();
}

void VelkeyUIBase::addLayerChoices(bool transparent, bool newLayer) {
    // Only the first call adds anything. Selection 1 is the subject with its matte as alpha, which
    // transparentChosen reads.
    if (layerResult_) return;
    layerResult_ = new wxChoice(this, ID_LAYER_RESULT);
    layerResult_->Append("Composite");
    layerResult_->Append("Subject with Matte as Alpha");
    layerResult_->SetSelection(transparent ? 1 : 0);
    layerResult_->SetToolTip("What the layer gets");
    newLayer_ = new wxCheckBox(this, ID_NEW_LAYER, "New Layer");
    newLayer_->SetValue(newLayer);
    newLayer_->SetToolTip("Put the result into a new layer above the layer");
    topRow_->AddStretchSpacer();
    topRow_->Add(layerResult_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(8));
    topRow_->Add(newLayer_, 0, wxALIGN_CENTER_VERTICAL);
    Layout();
}

bool VelkeyUIBase::transparentChosen() const {
    // False when the choices were never added.
    return layerResult_ && layerResult_->GetSelection() == 1;
}

bool VelkeyUIBase::newLayerChosen() const {
    return newLayer_ && newLayer_->GetValue();
}

void VelkeyUIBase::enableVersionButtons(std::size_t index, std::size_t count) {
    // For index 0 of 3, "<" is off and ">" on; for index 2 ">" is off. A count of 0 turns both
    // off.
    if (!previousVersion_) return;
    previousVersion_->Enable(index > 0);
    nextVersion_->Enable(index + 1 < count);
}
