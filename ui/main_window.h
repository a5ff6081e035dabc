#pragma once
// VelkeyUIBase: the editing window. A tool palette and option sections at the left, the
// preview with its zoom row at the right, OK and Cancel below. Almost every control is bound
// to a parameter (a change records undo, applies to the keying state and refreshes the
// preview with no code of its own); the window handles what is more than a value change:
//
//   main_window.cpp          construction, the parameter events, enabling, OK / Cancel
//   main_window_layout.cpp   the controls, their ids, icons, sections and bindings
//   main_window_tools.cpp    tool strokes, the automatic mask, reset transforms, tool windows
//   image_lists.h            the backdrop and overlay lists
//
// The host adapter side (velkey_ui.h) gives it a viewer, the version buttons and what OK and
// Cancel do.

#include <array>
#include <functional>
#include <memory>

#include "framework/param/parameters.h"
#include "framework/wx/param_dialog.h"
#include "ui/image_preview.h"
#include "ui/tool_stroke.h"
#include "ui/tool_window_host.h"
#include "ui/tool_windows.h"

class CVelkeyBridge;
class ImageList;
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;
class wxToggleButtonBase;

namespace Nw::Host::Param {
class ColorButton;
}

// Control ids of the main window (5xxx are the toolkit's stock ids, 6xxx the viewer's).
enum MainWindowControl : int {
    ID_VIEW_COMPOSITE = 10000, // "mask mode" 0-3: 10000-10003
    ID_BG_COLOR_MODE = 10004,
    ID_BG_COLOR = 10005,
    ID_BG_LAYER_MODE = 10006,
    ID_TRANSPARENT = 10007,
    ID_SPLIT = 10008,
    ID_LAYER_CHOICE = 10009,
    ID_REMOVE_NOISE = 10010,
    ID_SOFTEN_ON = 10011,
    ID_MATTE_SETTINGS = 10012,
    ID_SPILL_MODE = 10013,
    ID_AUTOMASK = 10014,
    ID_AUTOMASK_SETTINGS = 10015,
    ID_TOOL_SELECT = 10016, // then clean background, clean foreground: 10017, 10018
    ID_SELECT_BOX = 10019,
    ID_SELECT_POINT = 10020,
    ID_TOOL_SPILL_MINUS = 10021,
    ID_TOOL_SPILL_SPONGE = 10022,
    ID_LIGHTWRAP_ON = 10023,
    ID_LIGHTWRAP_SETTINGS = 10024,
    ID_TOOL_FINE_TUNE = 10025,
    ID_TOOL_RESTORE_DETAIL = 10026,
    ID_TOOL_MAKE_TRANSPARENT = 10027,
    ID_TOOL_MATTE_SPONGE = 10028,
    ID_FIX_LIGHTING = 10029,
    ID_LIGHTING_GRID = 10030, // text, slider 10031
    ID_PREVIEW = 10032,
    ID_TOOL_PAN = 10033,
    ID_TOOL_ZOOM = 10034,
    ID_ZOOM_TEXT = 10035,
    ID_TOOL_POSITION = 10036,
    ID_TOOL_ROTATE = 10037,
    ID_TOOL_SCALE = 10038,
    ID_RESET_TRANSFORMS = 10039,
    ID_MOVE_OVERLAY = 10040,
    ID_MOVE_SUBJECT = 10041,
    ID_MOVE_BACKDROP = 10042,
    ID_RENDER_BACKDROP = 10043,
    ID_BACKDROP_FRONT = 10044, // add 10045, remove 10046, list 10047
    ID_OVERLAY_FRONT = 10048,  // add 10049, remove 10050, list 10051
    ID_SCALE_TO_FIT = 10052,
    ID_BACKDROP_BLUR = 10053, // label, text 10054, slider 10055
    ID_EDGE_COLOUR = 10097,   // label, choice 10098
    ID_LAYER_RESULT = 10099,  // the layer choices: result, then "New Layer" 10100
    ID_NEW_LAYER = 10100,
    ID_PREVIOUS_VERSION = 6006,
    ID_NEXT_VERSION = 6007,
    ID_MENU_BACKDROP_FRONT = 7000,
    ID_MENU_OVERLAY_FRONT = 7001,
    ID_MENU_SCALE_TO_FIT = 7002,
};

// What the host adapter does when the user is done. The window has already closed its tool
// windows (and, for accept, stored the keying state in the parameters); the adapter ends
// the session and closes the window.
struct EditSessionHooks {
    std::function<void()> accept; // OK: export every version
    std::function<void()> cancel; // Cancel, Escape, the close box: leave everything as it was
};

class VelkeyUIBase : public Nw::Host::Param::ParamDialog,
                     public ToolWindowHost,
                     public ToolStrokeSink {
  public:
    VelkeyUIBase(wxWindow* parent, Nw::Host::Param::Parameters& set, CVelkeyBridge& bridge,
                 const wxString& title = "Velkey");
    ~VelkeyUIBase() override;

    void setSessionHooks(EditSessionHooks hooks) { hooks_ = std::move(hooks); }

    // ToolWindowHost
    wxWindow& mainWindow() override { return *this; }
    CVelkeyBridge& keyingState() override { return bridge_; }
    Nw::Host::Param::ParamViewer* preview() override { return viewer(); }
    void parameterChanged(Nw::Host::Param::Index index) override;
    void toolWindowClosed(ToolKind kind) override;

    // ToolStrokeSink: one step of a preview tool's stroke, applied inside a change group.
    void applyToolStroke(const ToolStroke& stroke) override;

    // Button 10014: the automatic mask is built again at the next render, as one undo step.
    void runAutomaticMask();
    // Button 10039: the transforms of the layers whose move switch is on back to identity.
    void resetTransforms();
    // Toggles 10010, 10012, 10015, 10024, 10025: opens or closes a tool window.
    void showToolWindow(ToolKind kind, bool show);
    // Menu 7002: inverts "Scale To Fit" as one undo step.
    void toggleScaleToFit();

    // Shows every value in this window and in the open tool windows.
    bool TransferDataToWindow() override;
    // The enabling rules, then each open tool window's.
    void updateControls() override;

    // Adds "<" (6006) and ">" (6007) to the top row; the caller handles their clicks.
    void addVersionButtons();
    // Enables "<" unless index is the first of count, ">" unless it is the last.
    void enableVersionButtons(std::size_t index, std::size_t count);

    // Adds to the top row what a photo editor's layer is keyed into: the result (10099: the
    // composite, or the subject with its matte as alpha) and "New Layer" (10100).
    void addLayerChoices(bool transparent, bool newLayer);
    // Their states: whether the subject with its matte is chosen, and a new layer.
    bool transparentChosen() const;
    bool newLayerChosen() const;

    VekImagePreview* previewPanel() const { return previewPanel_; }
    wxTextCtrl* zoomText() const { return zoomText_; }
    ToolWindows& toolWindows() { return tools_; }
    ImageList& backdropList() const { return *backdrops_; }
    ImageList& overlayList() const { return *overlays_; }
    // The preview's own parameter and its index in the events.
    Nw::Host::Param::Param& previewParam(VekImagePreview::OwnParam which) {
        return previewPanel_->ownParam(which);
    }
    Nw::Host::Param::Index previewIndex(VekImagePreview::OwnParam which) const {
        return previewPanel_->firstParamIndex() + Nw::Host::Param::Index(which);
    }

    // Sends a parameter event of the table's parameter at index through this window.
    void post(wxEventType type, Nw::Host::Param::Index index, long flag = 0);

  private:
    friend class MainWindowLayout;

    void onBeginChange(wxCommandEvent& event);
    void onChanging(wxCommandEvent& event);
    void onChanged(wxCommandEvent& event);
    void onOk(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);
    void bindHandlers();
    // The generic changed handling (refresh) for an event this window consumed.
    void refreshPreview();
    wxToggleButtonBase* toolWindowToggle(ToolKind kind) const;

    CVelkeyBridge& bridge_;
    ToolWindows tools_;
    EditSessionHooks hooks_;

    // Controls the handlers reach.
    wxBoxSizer* topRow_ = nullptr;
    wxButton* previousVersion_ = nullptr;
    wxButton* nextVersion_ = nullptr;
    wxChoice* layerResult_ = nullptr;
    wxCheckBox* newLayer_ = nullptr;
    Nw::Host::Param::ColorButton* colorButton_ = nullptr;
    wxChoice* layerChoice_ = nullptr;
    std::vector<wxWindow*> lightingControls_;      // enabled by "adjust lighting"
    std::vector<wxToggleButtonBase*> toolToggles_; // by preview tool, 0-13
    std::array<wxToggleButtonBase*, kToolKindCount> windowToggles_{}; // by ToolKind
    VekImagePreview* previewPanel_ = nullptr;
    wxTextCtrl* zoomText_ = nullptr;
    std::unique_ptr<ImageList> backdrops_;
    std::unique_ptr<ImageList> overlays_;
};
