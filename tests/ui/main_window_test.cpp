// The editing window on the real parameter set and a generated portrait: every kind of bound
// control changes its parameter and undo restores it, the enabling rules, the tool windows'
// toggles, the fine-tune tool, the automatic mask, a tool stroke, moving the backdrop, OK /
// Cancel / Escape, the viewer's shortcuts from a tool window, and a screen lower than the
// window.

#include <wx/scrolwin.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include <cmath>
#include <functional>

#include "framework/wx/color_button.h"
#include "main_window_fixture.h"
#include "plugin/parameters.h"
#include "ui/fine_tune_window.h"
#include "ui/tool_window.h"

namespace uitest {
namespace {

// Each case drives one kind of bound control through the fixture's helpers and reads the parameter
// as a double, whatever its type. It then checks the new value, exactly one new undo step, and
// that a single undo restores the value read before.
TEST_F(MainWindowTest, EveryKindOfControlChangesItsParameterAndUndoRestoresIt) {
    struct Case {
        const char* what;
        Index index;
        std::function<void()> edit;
        double expected; // the parameter's number afterwards
    };
    // A click with false releases a toggle that starts down, which is why the soften switch and
    // scale to fit end at 0. The number text is typed and entered, so the blur becomes 40.
    const Case cases[] = {
        {"view toggle", kParamMaskMode, [&] { click(ID_VIEW_COMPOSITE + 1); }, 1},
        {"background toggle", kParamBackgroundMode, [&] { click(ID_BG_LAYER_MODE); }, 2},
        {"transparency toggle", kParamTransparencyMode, [&] { click(ID_SPLIT); }, 2},
        {"bitmap switch", kParamSoftenEnable, [&] { click(ID_SOFTEN_ON, false); }, 0},
        {"spill choice", kParamSpillMode, [&] { choose(ID_SPILL_MODE, 2); }, 2},
        {"edge colour choice", kParamEdgeColour, [&] { choose(ID_EDGE_COLOUR + 1, 1); }, 1},
        {"check box", kParamLightWrapEnable, [&] { click(ID_LIGHTWRAP_ON); }, 1},
        {"text switch", kParamAdjustLighting, [&] { click(ID_FIX_LIGHTING); }, 1},
        {"number text", kParamBackdropBlur, [&] { typeAndEnter(ID_BACKDROP_BLUR + 1, "40"); }, 40},
        {"render backdrop", kParamRenderAgainstBackdrop, [&] { click(ID_RENDER_BACKDROP); }, 1},
        {"scale to fit", kParamScaleToFit, [&] { click(ID_SCALE_TO_FIT, false); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read per case, since each earlier case was undone and the window is back to its starting
        // values.
        const double before = set->getFloat(c.index);
        const std::size_t steps = set->undoList().size();
        c.edit();
        EXPECT_DOUBLE_EQ(set->getFloat(c.index), c.expected);
        EXPECT_EQ(set->undoList().size(), steps + 1);
        command(wxID_UNDO);
        EXPECT_DOUBLE_EQ(set->getFloat(c.index), before);
    }

    // Applied to the keying state on the way, and shown again after undo.
    click(ID_LIGHTWRAP_ON);
    // The check box also reaches the bridge's keying state. Undo resets both the bridge and the
    // box, not only the parameter.
    EXPECT_TRUE(plugin.bridge.lightWrapOn);
    command(wxID_UNDO);
    EXPECT_FALSE(plugin.bridge.lightWrapOn);
    EXPECT_FALSE(find<wxCheckBox>(ID_LIGHTWRAP_ON)->GetValue());

    // The colour button.
    auto* colour = find<Nw::Host::Param::ColorButton>(ID_BG_COLOR);
    // Only the red component is compared, so only it is saved before the change.
    const double red = set->getColor(kParamBgColor).red;
    // The colour is set on the button and its change event is sent by hand, as the end of a pick
    // would send it. The handler then writes red 1.0 into the parameter.
    colour->setColor({1.0, 0.0, 0.0});
    wxCommandEvent picked(Nw::Host::Param::EVT_COLOR_CHANGED, ID_BG_COLOR);
    picked.SetEventObject(colour);
    colour->HandleWindowEvent(picked);
    EXPECT_DOUBLE_EQ(set->getColor(kParamBgColor).red, 1.0);
    command(wxID_UNDO);
    EXPECT_NEAR(set->getColor(kParamBgColor).red, red, 1.0 / 65535); // as the key holds it

    // A released transparency toggle returns to opaque.
    click(ID_TRANSPARENT);
    // Pressing and then releasing the toggle leaves mode 0, not the value the press set.
    click(ID_TRANSPARENT, false);
    EXPECT_EQ(set->getInt(kParamTransparencyMode), 0);
}

TEST_F(MainWindowTest, ControlsCarryTheirIconsTooltipsAndTheViewerShortcuts) {
    // Each control is reached as a wxAnyButton. It must carry a valid bitmap and a non-empty
    // tooltip, and the id is printed on failure.
    for (int id : {int(wxID_RESET), int(ID_VIEW_COMPOSITE), int(ID_TOOL_SELECT),
                   int(ID_TOOL_FINE_TUNE), int(ID_RESET_TRANSFORMS), int(ID_BACKDROP_FRONT)}) {
        auto* control = find<wxAnyButton>(id);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->GetBitmap().IsOk()) << id;
        EXPECT_FALSE(control->GetToolTipText().empty()) << id;
    }
    EXPECT_FALSE(find<wxChoice>(ID_LAYER_CHOICE)->IsShown()); // the host has no layers
    EXPECT_TRUE(window->GetAcceleratorTable()->IsOk());

    // The zoom text follows the viewer's zoom.
    paint();
    // Zoom in after a paint. The zoom text shows the viewer's zoom as a percentage with two
    // decimals, so a zoom of 1.5 reads "150.00".
    command(wxID_ZOOM_IN);
    EXPECT_EQ(find<wxTextCtrl>(ID_ZOOM_TEXT)->GetValue(),
              wxString::Format("%.2f", window->hostViewer().zoom() * 100));
}

// updateControls is called by hand before each pair of checks. The lighting grid is disabled until
// fix lighting is on. The background colour is disabled once the background toggle chooses layer
// mode.
TEST_F(MainWindowTest, EnablingFollowsLightingAndBackgroundMode) {
    auto* grid = find<wxTextCtrl>(ID_LIGHTING_GRID);
    auto* colour = find<wxWindow>(ID_BG_COLOR);
    window->updateControls();
    EXPECT_FALSE(grid->IsEnabled());
    EXPECT_TRUE(colour->IsEnabled());
    click(ID_FIX_LIGHTING);
    click(ID_BG_LAYER_MODE);
    window->updateControls();
    EXPECT_TRUE(grid->IsEnabled());
    EXPECT_FALSE(colour->IsEnabled());
}

// Each toggle opens its tool window centred on the main window. Centring is checked by comparing
// the two screen centres, with a tolerance of 2 pixels for rounding.
TEST_F(MainWindowTest, ToolWindowTogglesOpenCentredAndTheCloseBoxReleasesThem) {
    const std::pair<int, ToolKind> toggles[] = {{ID_AUTOMASK_SETTINGS, ToolKind::AutoMask},
                                                {ID_LIGHTWRAP_SETTINGS, ToolKind::LightWrap},
                                                {ID_REMOVE_NOISE, ToolKind::RemoveNoise},
                                                {ID_MATTE_SETTINGS, ToolKind::SoftenMatte}};
    for (const auto& [id, kind] : toggles) {
        SCOPED_TRACE(id);
        click(id);
        // The event loop runs once so that the new window is shown and placed before its rectangle
        // is read.
        pump();
        ToolWindow* tool = window->toolWindows().window(kind);
        ASSERT_NE(tool, nullptr);
        const wxRect main = window->GetScreenRect(), own = tool->GetScreenRect();
        const wxPoint mid(main.x + main.width / 2, main.y + main.height / 2);
        EXPECT_LE(std::abs(own.x + own.width / 2 - mid.x), 2);
        EXPECT_LE(std::abs(own.y + own.height / 2 - mid.y), 2);

        // Releasing the toggle closes the window at once. Reopening it and closing through the
        // close box needs a pump before the toggle is also released.
        click(id, false); // the toggle closes it
        EXPECT_EQ(window->toolWindows().window(kind), nullptr);
        click(id);
        window->toolWindows().window(kind)->Close(); // the close box
        pump();
        EXPECT_EQ(window->toolWindows().window(kind), nullptr);
        EXPECT_FALSE(find<wxToggleButtonBase>(id)->GetValue());
    }
}

// The method choice lives in the tool window, not the main window, so it is looked up from the
// tool window. It first shows the stored method, and a choice event writes 1 back.
TEST_F(MainWindowTest, TheAutoMaskWindowChoosesTheMethod) {
    click(ID_AUTOMASK_SETTINGS);
    auto* method = dynamic_cast<wxChoice*>(
        window->toolWindows().window(ToolKind::AutoMask)->FindWindow(ID_AUTOMASK_METHOD + 1));
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->GetSelection(), set->getInt(kParamAutomaskMethod));
    method->SetSelection(1);
    wxCommandEvent e(wxEVT_CHOICE, method->GetId());
    e.SetEventObject(method);
    method->HandleWindowEvent(e);
    EXPECT_EQ(set->getInt(kParamAutomaskMethod), 1);
}

// Choosing fine tune sets the bridge's tool mode and the preview's current-tool value, and opens
// the fine-tune window. Choosing any other tool closes the window and releases the toggle.
TEST_F(MainWindowTest, FineTuneOpensWithItsToolAndClosesWhenAnotherToolIsChosen) {
    const Index tool = window->previewIndex(VekImagePreview::kCurrentControl);
    click(ID_TOOL_FINE_TUNE);
    EXPECT_EQ(plugin.bridge.toolMode, VelkeyWrapper::kFineTuneColor);
    EXPECT_EQ(window->previewParam(VekImagePreview::kCurrentControl).value.integer(),
              kToolFineTune);
    ASSERT_NE(window->toolWindows().fineTune(), nullptr);

    click(ID_TOOL_SELECT + 1); // clean background
    EXPECT_EQ(window->toolWindows().fineTune(), nullptr);
    EXPECT_EQ(window->previewParam(VekImagePreview::kCurrentControl).value.integer(), 1);
    EXPECT_FALSE(find<wxToggleButtonBase>(ID_TOOL_FINE_TUNE)->GetValue());
    // The preview's current-tool parameter sits at an index at or beyond the end of the effect's
    // own parameter set.
    EXPECT_GE(tool, set->size());

    // Its close box chooses the select tool.
    click(ID_TOOL_FINE_TUNE);
    // Closing through the close box chooses the select tool, so the toggles swap after the pump.
    window->toolWindows().fineTune()->Close();
    pump();
    EXPECT_EQ(window->toolWindows().fineTune(), nullptr);
    EXPECT_EQ(window->previewParam(VekImagePreview::kCurrentControl).value.integer(), kToolSelect);
    EXPECT_TRUE(find<wxToggleButtonBase>(ID_TOOL_SELECT)->GetValue());
    EXPECT_FALSE(find<wxToggleButtonBase>(ID_TOOL_FINE_TUNE)->GetValue());
}

// The first render builds the mask. Switching the automatic mask on is one undo step and marks it
// as just switched on. The next render clears that mark, and undo restores the key text stored
// before.
TEST_F(MainWindowTest, AutomaticMaskIsOneUndoStepAndTheRenderBuildsIt) {
    paint(); // the first render builds the mask the parameters ask for
    // storeAll writes the bridge's state into the set, so the captured key text reflects the first
    // render.
    VelkeyWrapper::storeAll(*set);
    const std::string key = set->getText(kParamKeyData);
    const std::size_t steps = set->undoList().size();
    click(ID_AUTOMASK);
    EXPECT_EQ(set->undoList().size(), steps + 1);
    EXPECT_TRUE(plugin.bridge.autoMaskOn);
    EXPECT_TRUE(plugin.bridge.autoMaskJustOn);
    paint();
    EXPECT_FALSE(plugin.bridge.autoMaskJustOn);
    command(wxID_UNDO);
    EXPECT_EQ(set->getText(kParamKeyData), key);
}

// A press, two drags and a release make one stroke. The stroke both switches the automatic mask
// off and changes the key, and the whole stroke is one undo step. Undo restores the key text and
// the automask switch together.
TEST_F(MainWindowTest, AStrokeEndsTheAutomaticMaskAndEditsTheKeyInOneUndoStep) {
    paint();
    ASSERT_TRUE(set->getBool(kParamAutomaskEnable));
    VelkeyWrapper::storeAll(*set);
    const std::string key = set->getText(kParamKeyData);
    const std::size_t steps = set->undoList().size();
    plugin.bridge.toolMode = VelkeyWrapper::kCleanBackground;
    ToolStroke stroke;
    // Three 16-bit RGBA samples, each with alpha at 65535, one per press or drag.
    const std::uint16_t shadow[][4] = {
        {6000, 30000, 9000, 65535}, {6500, 31000, 9500, 65535}, {5000, 28000, 8000, 65535}};
    for (int i = 0; i < 3; ++i) {
        stroke.phase = i == 0 ? ToolStroke::Press : ToolStroke::Drag;
        stroke.hasSample = true;
        std::copy(shadow[i], shadow[i] + 4, stroke.sample);
        window->applyToolStroke(stroke);
    }
    // The release carries no sample and ends the stroke.
    stroke.phase = ToolStroke::Release;
    stroke.hasSample = false;
    window->applyToolStroke(stroke);

    EXPECT_FALSE(set->getBool(kParamAutomaskEnable));
    EXPECT_FALSE(plugin.bridge.autoMaskOn);
    EXPECT_EQ(set->undoList().size(), steps + 1);
    // The set is stored again so its key text can be compared with the one captured before the
    // stroke.
    VelkeyWrapper::storeAll(*set);
    EXPECT_NE(set->getText(kParamKeyData), key);
    command(wxID_UNDO);
    EXPECT_EQ(set->getText(kParamKeyData), key);
    EXPECT_TRUE(set->getBool(kParamAutomaskEnable));
}

// A one-sample stroke with the fine-tune tool sets the bridge's average colour, which the window's
// swatch then shows.
TEST_F(MainWindowTest, AFineTuneStrokeRegistersItsColourForTheWindowsSliders) {
    paint();
    click(ID_TOOL_FINE_TUNE);
    FineTuneFrame* fineTune = window->toolWindows().fineTune();
    ASSERT_NE(fineTune, nullptr);
    const std::size_t steps = set->undoList().size();
    ToolStroke stroke;
    stroke.hasSample = true;
    const std::uint16_t skin[4] = {52000, 38000, 30000, 65535};
    std::copy(skin, skin + 4, stroke.sample);
    window->applyToolStroke(stroke);
    stroke.phase = ToolStroke::Release;
    stroke.hasSample = false;
    window->applyToolStroke(stroke);

    // With a single sample the average is that sample, so its red stays 52000.
    EXPECT_EQ(plugin.bridge.averageColor.r, 52000);
    EXPECT_EQ(fineTune->swatch().colour().a, plugin.bridge.keyedColor().a); // shown
    // Only "enable automask" going off is recorded: the key changes with the sliders.
    EXPECT_EQ(set->undoList().size(), steps + 1);
    EXPECT_FALSE(set->getBool(kParamAutomaskEnable));
}

TEST_F(MainWindowTest, MovingTheBackdropEndsScaleToFitInTheSameUndoStep) {
    ASSERT_TRUE(set->getBool(kParamScaleToFit));
    VelkeyWrapper::storeAll(*set);
    const std::string before = set->getText(kParamBackdropTransform);
    const std::size_t steps = set->undoList().size();
    // The move tool drags the backdrop 40 pixels to the right, with real mouse events.
    paint();
    // The position tool with the move-backdrop switch makes a drag on the preview move the
    // backdrop layer.
    click(ID_TOOL_POSITION);
    click(ID_MOVE_BACKDROP);
    VekImagePreview* preview = window->previewPanel();
    const wxPoint centre = preview->ClientToScreen(
        wxPoint(preview->GetClientSize().x / 2, preview->GetClientSize().y / 2));
    wxUIActionSimulator mouse;
    mouse.MouseMove(centre);
    pump();
    mouse.MouseDown();
    pump();
    // The capture keeps the following moves going to the preview. The assertion stops the test if
    // the press did not start a drag.
    ASSERT_TRUE(preview->HasCapture());
    // The pointer moves in four steps of 10 pixels to 40 pixels right, and the loop is pumped
    // after each step so that every move is handled.
    for (int dx = 10; dx <= 40; dx += 10) {
        mouse.MouseMove(centre + wxPoint(dx, 0));
        pump();
    }
    EXPECT_FALSE(set->getBool(kParamScaleToFit)); // already while dragging
    EXPECT_FALSE(plugin.bridge.fitOn);
    mouse.MouseUp();
    pump();
    // Entry 2 is the horizontal offset, as moveDrag lays out a move in the geometry tests, so a
    // positive value means a move to the right.
    EXPECT_GT(plugin.bridge.transforms[kBackdropLayer][2], 0);
    EXPECT_FALSE(find<wxToggleButtonBase>(ID_SCALE_TO_FIT)->GetValue());
    // Ending scale to fit and the move share this one step, and undo restores both the switch and
    // the stored transform.
    EXPECT_EQ(set->undoList().size(), steps + 1);

    command(wxID_UNDO);
    EXPECT_TRUE(set->getBool(kParamScaleToFit));
    EXPECT_EQ(set->getText(kParamBackdropTransform), before);
    EXPECT_TRUE(find<wxToggleButtonBase>(ID_SCALE_TO_FIT)->GetValue());
}

TEST_F(MainWindowTest, ResetTransformsResetsTheSwitchedOnLayers) {
    // Both layers are offset in the bridge and stored, so that undo has a nonzero state to come
    // back to.
    plugin.bridge.transforms[kBackdropLayer][2] = 25;
    plugin.bridge.transforms[kOverlayLayer][2] = 30;
    VelkeyWrapper::storeAll(*set);
    // Only the backdrop's move switch is on, so reset returns that layer to identity and leaves
    // the overlay offset.
    click(ID_MOVE_BACKDROP);
    click(ID_RESET_TRANSFORMS);
    EXPECT_EQ(plugin.bridge.transforms[kBackdropLayer], kIdentityTransform);
    EXPECT_NE(plugin.bridge.transforms[kOverlayLayer], kIdentityTransform);
    command(wxID_UNDO);
    EXPECT_EQ(plugin.bridge.transforms[kBackdropLayer][2], 25);
}

TEST_F(MainWindowTest, OkStoresTheKeyAndClosesTheToolWindowsCancelAndCloseCancel) {
    paint();
    click(ID_LIGHTWRAP_SETTINGS);
    // The key text is cleared, so a non-empty value after OK shows that OK wrote the window's key.
    set->setText("", kParamKeyData);
    click(wxID_OK);
    EXPECT_EQ(accepted, 1);
    // OK also closes the open tool window and stores where it stood in its own parameter.
    EXPECT_FALSE(set->getText(kParamKeyData).empty()); // the key the window edited
    EXPECT_EQ(window->toolWindows().window(ToolKind::LightWrap), nullptr);
    EXPECT_FALSE(set->getText(kParamLightWrapWindow).empty()); // where it was

    click(ID_MATTE_SETTINGS);
    click(wxID_CANCEL);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(window->toolWindows().window(ToolKind::SoftenMatte), nullptr);
    // Closing the window counts as a cancel, so cancelled reaches 2 while accepted stays 1.
    window->Close();
    EXPECT_EQ(cancelled, 2);
    EXPECT_EQ(accepted, 1);
}

// Real key presses through the X server while a tool window's text has the focus.
TEST_F(MainWindowTest, ViewerShortcutsWorkWhileAToolWindowHasTheFocus) {
    paint();
    // Switching light wrap on leaves an undo step for Ctrl+Z to take back later.
    click(ID_LIGHTWRAP_ON);
    click(ID_LIGHTWRAP_SETTINGS);
    ToolWindow* tool = window->toolWindows().window(ToolKind::LightWrap);
    ASSERT_NE(tool, nullptr);
    auto* radius = dynamic_cast<wxTextCtrl*>(tool->FindWindow(ID_LIGHTWRAP_RADIUS + 1));
    ASSERT_NE(radius, nullptr);
    // The tool window is raised and its radius text focused. The assertion ensures the simulated
    // keys go to that text and not the main window.
    tool->Raise();
    radius->SetFocus();
    pump();
    ASSERT_EQ(wxWindow::FindFocus(), radius);

    wxUIActionSimulator keys;
    const double zoom = window->hostViewer().zoom();
    keys.Char('i', wxMOD_CONTROL);
    pump();
    EXPECT_GT(window->hostViewer().zoom(), zoom);

    keys.Char('z', wxMOD_CONTROL); // undoes "Light Wrap" on
    pump();
    EXPECT_FALSE(set->getBool(kParamLightWrapEnable));
}

TEST_F(MainWindowTest, EscapeEndsAStrokeFirstAndThenCancelsTheSession) {
    paint();
    click(ID_TOOL_POSITION);
    click(ID_MOVE_BACKDROP);
    VekImagePreview* preview = window->previewPanel();
    const wxPoint centre = preview->ClientToScreen(
        wxPoint(preview->GetClientSize().x / 2, preview->GetClientSize().y / 2));
    wxUIActionSimulator input;
    input.MouseMove(centre);
    pump();
    input.MouseDown();
    pump();
    input.MouseMove(centre + wxPoint(30, 0));
    pump();
    // The drag must have moved the layer, so identity after Escape shows the stroke was reverted.
    ASSERT_NE(plugin.bridge.transforms[kBackdropLayer], kIdentityTransform);

    // The first Escape ends the stroke in progress and puts the backdrop back, without cancelling
    // the session.
    input.Char(WXK_ESCAPE);
    pump();
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(plugin.bridge.transforms[kBackdropLayer], kIdentityTransform);
    input.MouseUp();
    pump();

    // With no stroke in progress, Escape cancels the session.
    input.Char(WXK_ESCAPE);
    pump();
    EXPECT_EQ(cancelled, 1);
}

TEST_F(MainWindowTest, OnALowScreenTheSectionsScrollAndOkStaysInView) {
    // A window only 600 pixels high forces the sections to scroll while OK stays within the client
    // area.
    window->SetSize(1180, 600);
    window->Layout();
    pump();
    const wxWindow* ok = find<wxWindow>(wxID_OK);
    EXPECT_LE(ok->GetRect().GetBottom(), window->GetClientSize().y);
    auto* blur = find<wxWindow>(ID_BACKDROP_BLUR + 2); // the last control of the last section
    // The cast succeeds only when the blur control's grandparent is the scrolled sections window.
    // A virtual height above the client height means that window scrolls.
    auto* sections = dynamic_cast<wxScrolledWindow*>(blur->GetParent()->GetParent());
    ASSERT_NE(sections, nullptr);
    EXPECT_GT(sections->GetVirtualSize().y, sections->GetClientSize().y);
}

} // namespace
} // namespace uitest
