#include <wx/tglbtn.h>

#include "tool_window_fixture.h"
#include "ui/settings_windows.h"
#include "ui/tool_window.h"

namespace uitest {
namespace {

TEST_F(ToolWindowTest, EachSettingsWindowOpensBindsUndoesAndCloses) {
    struct Case {
        ToolKind kind;
        const char* title;
        int textId;
        Index index;
        const char* typed;
        double stored;
    };
    // Each number text has its group's id plus one, and its label sits at the group's id itself.
    const Case cases[] = {
        {ToolKind::AutoMask, "Auto Mask", ID_AUTOMASK_RADIUS + 1, kParamAutomaskRadius, "12", 12},
        {ToolKind::LightWrap, "Light Wrap", ID_LIGHTWRAP_RADIUS + 1, kParamLightWrapRadius, "30",
         30},
        {ToolKind::SoftenMatte, "Soften Matte", ID_SOFTEN + 1, kParamSoftenMatte, "7", 7},
        {ToolKind::RemoveNoise, "Remove Noise", ID_NOISE_TOLERANCE + 1, kParamGrainTolerance, "25",
         25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        main->tools.open(c.kind);
        ToolWindow* window = main->tools.window(c.kind);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->IsShown());
        EXPECT_EQ(window->GetTitle(), c.title);
        auto* text = control<wxTextCtrl>(c.kind, c.textId);
        ASSERT_NE(text, nullptr);
        const double before = set.getFloat(c.index);
        const wxString shown = text->GetValue();
        // The text's tool tip repeats the label beside it.
        EXPECT_EQ(text->GetToolTipText(), control<wxStaticText>(c.kind, c.textId - 1)->GetLabel());

        const std::size_t steps = set.undoList().size();
        typeAndEnter(text, c.typed);
        EXPECT_DOUBLE_EQ(set.getFloat(c.index), c.stored);
        EXPECT_EQ(set.undoList().size(), steps + 1); // recorded once, not again by the main window
        EXPECT_EQ(main->applied.back(), c.index);    // the main window applied it
        EXPECT_GT(main->renders, 0);

        // Undo goes through MainWindow::after, so the text must show its earlier value again
        // without being typed into.
        main->undo();
        EXPECT_DOUBLE_EQ(set.getFloat(c.index), before);
        EXPECT_EQ(text->GetValue(), shown);

        // Close runs the same path as the user's close box: the window is gone after the pump,
        // toolWindowClosed has been called, and a position has been written.
        window->Close(); // the close box
        pump();
        EXPECT_EQ(main->tools.window(c.kind), nullptr);
        ASSERT_FALSE(main->closedByUser.empty());
        EXPECT_EQ(main->closedByUser.back(), c.kind);
        EXPECT_FALSE(set.getText(ToolWindows::positionParam(c.kind)).empty());
    }
}

TEST_F(ToolWindowTest, AWindowOpensCentredThenWhereItWasClosed) {
    const Index where = ToolWindows::positionParam(ToolKind::AutoMask);
    // Both an empty place and an unreadable one like "12 x" fall back to centring on the main
    // window. The 2-pixel tolerance covers the halving of widths in integers: a 301-wide window at
    // x 100 has its centre at 250.
    for (const char* stored : {"", "12 x"}) {
        set.setText(stored, where);
        main->tools.open(ToolKind::AutoMask);
        pump();
        const wxRect window = main->tools.window(ToolKind::AutoMask)->GetScreenRect();
        const wxRect parent = main->GetScreenRect();
        EXPECT_NEAR(window.GetX() + window.GetWidth() / 2, parent.GetX() + parent.GetWidth() / 2,
                    2);
        main->tools.close(ToolKind::AutoMask);
        pump();
    }

    // The stored place is read as "x y", so this opens the window at 230, 170.
    set.setText("230 170", where);
    main->tools.open(ToolKind::AutoMask);
    pump();
    EXPECT_EQ(main->tools.window(ToolKind::AutoMask)->GetPosition(), wxPoint(230, 170));
    main->tools.window(ToolKind::AutoMask)->Move(260, 190);
    pump();
    main->tools.close(ToolKind::AutoMask);
    // Closing writes the window's current place at once, before any idle time.
    EXPECT_EQ(set.getText(where), "260 190");
    pump();
    main->tools.open(ToolKind::AutoMask);
    pump();
    EXPECT_EQ(main->tools.window(ToolKind::AutoMask)->GetPosition(), wxPoint(260, 190));

    // A final store keeps the open window's place and forgets the closed ones'.
    set.setText("5 5", ToolWindows::positionParam(ToolKind::LightWrap));
    main->tools.closeAll();
    EXPECT_EQ(set.getText(where), "260 190");
    // Light Wrap was closed, so closeAll clears the "5 5" stored for it.
    EXPECT_EQ(set.getText(ToolWindows::positionParam(ToolKind::LightWrap)), "");
    EXPECT_EQ(main->tools.window(ToolKind::AutoMask), nullptr);
}

TEST_F(ToolWindowTest, ControlsAreEnabledOnlyWhileTheirSwitchIsOn) {
    struct Case {
        ToolKind kind;
        Index enable;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {ToolKind::LightWrap,
         kParamLightWrapEnable,
         {ID_LIGHTWRAP_RADIUS + 1, ID_LIGHTWRAP_RADIUS + 2, ID_LIGHTWRAP_BRIGHTNESS + 1,
          ID_LIGHTWRAP_BLEND + 1}},
        {ToolKind::SoftenMatte,
         kParamSoftenEnable,
         {ID_SOFTEN + 1, ID_SOFTEN + 2, ID_SHRINK + 1, ID_SHRINK + 2, ID_SOFTEN_IN_ONLY}},
    };
    for (const Case& c : cases) {
        main->tools.open(c.kind);
        // Off, on, off again proves the controls are disabled, then enabled, then disabled again
        // by the switch alone.
        for (bool on : {false, true, false}) {
            set.setBool(on, c.enable);
            // setBool bypasses the windows, so their enabled states are refreshed by hand.
            main->tools.updateControls();
            for (int id : c.ids)
                EXPECT_EQ(control<wxWindow>(c.kind, id)->IsEnabled(), on) << id;
        }
    }

    // The grain sizes: pressing one enables the tolerance, "Off" disables it again.
    main->tools.open(ToolKind::RemoveNoise);
    pump();
    auto* tolerance = control<wxTextCtrl>(ToolKind::RemoveNoise, ID_NOISE_TOLERANCE + 1);
    EXPECT_FALSE(tolerance->IsEnabled());
    // The first size button sits just after Off; pressing it stores grain type 1, enables the
    // tolerance and releases Off.
    click(control<wxWindow>(ToolKind::RemoveNoise, ID_NOISE_OFF + 1), wxEVT_TOGGLEBUTTON, true);
    pump();
    EXPECT_EQ(set.getInt(kParamGrainType), 1);
    EXPECT_TRUE(tolerance->IsEnabled());
    EXPECT_FALSE(control<wxToggleButtonBase>(ToolKind::RemoveNoise, ID_NOISE_OFF)->GetValue());
    // Pressing Off stores 0 and disables the tolerance again.
    click(control<wxWindow>(ToolKind::RemoveNoise, ID_NOISE_OFF), wxEVT_TOGGLEBUTTON, true);
    pump();
    EXPECT_EQ(set.getInt(kParamGrainType), 0);
    EXPECT_FALSE(tolerance->IsEnabled());
}

TEST_F(ToolWindowTest, TheViewerShortcutsWorkInAToolWindow) {
    wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, 'Z', wxID_UNDO}, {wxACCEL_CTRL, 'Y', wxID_REDO}};
    main->SetAcceleratorTable(wxAcceleratorTable(2, keys));
    main->tools.open(ToolKind::SoftenMatte);
    ToolWindow* window = main->tools.window(ToolKind::SoftenMatte);
    // The main window's Ctrl+Z and Ctrl+Y table is also in force in the tool window.
    ASSERT_TRUE(window->GetAcceleratorTable()->IsOk());

    // Unchecking stores false, so Blur Inward was true before and undo must bring true back.
    click(control<wxWindow>(ToolKind::SoftenMatte, ID_SOFTEN_IN_ONLY), wxEVT_CHECKBOX, false);
    EXPECT_FALSE(set.getBool(kParamBlurInward));
    wxCommandEvent undo(wxEVT_MENU, wxID_UNDO); // what Ctrl+Z sends
    // The command goes to the tool window, not the main one, so passing the test shows undo is
    // routed from it.
    window->HandleWindowEvent(undo);
    EXPECT_TRUE(set.getBool(kParamBlurInward));
    EXPECT_TRUE(control<wxCheckBox>(ToolKind::SoftenMatte, ID_SOFTEN_IN_ONLY)->GetValue());
}

} // namespace
} // namespace uitest
