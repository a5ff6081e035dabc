#pragma once
// A parameter window with one control of each kind bound to the effect's real parameter set,
// applying each change to the keying state as the main window does; a stand-in viewer that
// counts render requests and applies undo and redo as the viewer does; and expectations for
// the modal boxes the controls open.

#include <gtest/gtest.h>
#include <wx/colordlg.h>
#include <wx/listctrl.h>
#include <wx/testing.h>
#include <wx/tglbtn.h>
#include <wx/wx.h>

#include <algorithm>
#include <vector>

#include "framework/wx/color_button.h"
#include "framework/wx/list_box_validator.h"
#include "framework/wx/param_binding.h"
#include "framework/wx/param_dialog.h"
#include "framework/wx/param_events.h"
#include "framework/wx/param_viewer.h"
#include "framework/wx/radio_validator.h"
#include "plugin/parameters.h"

namespace wxtest {

using namespace Nw::Host::Param;
using VelkeySet = VelkeyParameters<Parameters>;

// Undo and redo as the viewer runs them: the parameter operation, then a render request and
// every control showing the values again.
class CountingViewer final : public ParamViewer {
  public:
    CountingViewer(Parameters& set, wxWindow& window) : set_(set), window_(window) {}
    void markNeedsRender() override { ++renders; }
    void refresh(bool) override {}
    void zoomIn() override {}
    void zoomOut() override {}
    void resetView() override {}
    void toggleOriginal() override {}
    void undo() override { after(set_.undo()); }
    void redo() override { after(set_.redo()); }
    void toggleFullScreen() override {}
    void setMark() override {}
    void revertToMark() override {}
    void resetAll() override {}

    int renders = 0;

  private:
    void after(bool changed) {
        if (!changed) return;
        markNeedsRender();
        window_.TransferDataToWindow();
    }
    Parameters& set_;
    wxWindow& window_;
};

// The parameter events that reached the window, by type.
struct EventLog {
    std::vector<wxEventType> types;
    int count(wxEventType type) const { return int(std::count(types.begin(), types.end(), type)); }
};

class ParamWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Sends a command event of type from control, as a click or a selection does.
    static void send(wxWindow* control, wxEventType type, int value = 0);
    // Types text into a text control and presses Enter.
    static void typeAndEnter(wxTextCtrl* text, const wxString& value);
    // A menu command to the window (undo, redo, ...).
    void command(int id);
    static void pump();

    CVelkeyBridge bridge;
    VelkeySet set{nullptr, bridge};
    ParamDialog* dialog = nullptr;
    CountingViewer* viewer = nullptr;
    EventLog log;

    wxTextCtrl* softenText = nullptr; // "Soften Matte": float 0-100 with a slider
    wxSlider* softenSlider = nullptr;
    wxTextCtrl* gridText = nullptr;    // "adjust lighting grid": integer 2-100
    wxTextCtrl* windowState = nullptr; // "automask window": no undo, no refresh
    wxCheckBox* softenEnable = nullptr;
    wxChoice* spillMode = nullptr;
    wxListCtrl* grainType = nullptr;
    wxToggleButton* transparency[3] = {}; // items 1 and 2 only; off gives 0
    wxToggleButton* background[3] = {};   // one always down
    ColorButton* bgColor = nullptr;
    wxListBox* backdrops = nullptr;
    ListBoxParamValidator* backdropList = nullptr;
};

// A message box: remembers its caption, text and style, and answers OK.
struct ShownMessage {
    wxString caption, message;
    long style = 0;
    int count = 0;
};
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
  public:
    explicit ExpectMessage(ShownMessage& shown) : shown_(&shown) {}

  protected:
    int OnInvoked(wxMessageDialog* box) const override {
        shown_->caption = box->GetCaption();
        shown_->message = box->GetMessage();
        shown_->style = box->GetMessageDialogStyle();
        ++shown_->count;
        return wxID_OK;
    }

  private:
    ShownMessage* shown_;
};

// The colour dialog: the user picks colour and presses OK.
class ExpectColour : public wxExpectModalBase<wxColourDialog, ExpectColour> {
  public:
    explicit ExpectColour(wxColour colour) : colour_(colour) {}

  protected:
    // Sets the colour in the toolkit's own dialog, which the dialog reads back on OK.
    int OnInvoked(wxColourDialog* dialog) const override;

  private:
    wxColour colour_;
};

} // namespace wxtest
