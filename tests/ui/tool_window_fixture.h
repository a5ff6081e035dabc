#pragma once
// A stand-in main window for the tool windows: a parameter dialog on the effect's real
// parameter set that applies each change to the keying state, counts preview refreshes, runs
// undo and redo as the viewer does, and notes which windows the user closed.

#include <gtest/gtest.h>
#include <wx/tglbtn.h>
#include <wx/wx.h>

#include <vector>

#include "framework/wx/param_dialog.h"
#include "framework/wx/param_events.h"
#include "framework/wx/param_viewer.h"
#include "plugin/parameters.h"
#include "ui/tool_window.h"
#include "ui/tool_windows.h"

namespace uitest {

using namespace Nw::Host::Param;
using VelkeySet = VelkeyParameters<Parameters>;

class MainWindow final : public ParamDialog, public ToolWindowHost, public ParamViewer {
  public:
    MainWindow(VelkeySet& set, CVelkeyBridge& bridge);

    wxWindow& mainWindow() override { return *this; }
    CVelkeyBridge& keyingState() override { return bridge_; }
    ParamViewer* preview() override { return this; }
    void parameterChanged(Index index) override;
    void toolWindowClosed(ToolKind kind) override { closedByUser.push_back(kind); }

    void markNeedsRender() override { ++renders; }
    void refresh(bool) override {}
    void zoomIn() override {}
    void zoomOut() override {}
    void resetView() override {}
    void toggleOriginal() override {}
    void undo() override { after(parameters().undo()); }
    void redo() override { after(parameters().redo()); }
    void toggleFullScreen() override {}
    void setMark() override {}
    void revertToMark() override {}
    void resetAll() override {}

    ToolWindows tools;
    int renders = 0;
    std::vector<ToolKind> closedByUser;
    std::vector<Index> applied; // table parameters applied from the tool windows

  private:
    void after(bool changed);
    CVelkeyBridge& bridge_;
};

class ToolWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A control of the open window of kind, by id.
    template <class Control> Control* control(ToolKind kind, int id) {
        wxWindow* found = main->tools.window(kind)->FindWindow(id);
        EXPECT_NE(found, nullptr) << "no control " << id;
        return dynamic_cast<Control*>(found);
    }
    // Types value into a number text and presses Enter.
    static void typeAndEnter(wxTextCtrl* text, const wxString& value);
    // Drags a slider through positions and releases it at the last (the toolkit then sends
    // the release and a change at that position).
    static void drag(wxSlider* slider, std::initializer_list<int> positions);
    // A click on a toggle or check box, as the toolkit reports it.
    static void click(wxWindow* control, wxEventType type, bool down);
    static void pump();

    CVelkeyBridge bridge;
    VelkeySet set{nullptr, bridge};
    MainWindow* main = nullptr;
};

} // namespace uitest
