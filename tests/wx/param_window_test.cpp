// Controls bound to the effect's parameters through real wx events: typing, dragging, pressing
// toggles, picking a colour, editing a list; undo and redo bring back both the parameters and
// what the controls show; invalid numbers are corrected with the user told.

#include "param_window_fixture.h"

#include <cmath>
#include <functional>
#include <string>

#include <wx/uiaction.h>

namespace wxtest {
namespace {

// Colours pass through the keying state's 16 bits on their way to the undo history.
bool near(Color a, Color b) {
    // One step of a 16-bit channel: 0.5 cannot be held exactly and comes back within one step.
    const double d = 1.0 / 65535;
    return std::abs(a.red - b.red) <= d && std::abs(a.green - b.green) <= d &&
           std::abs(a.blue - b.blue) <= d;
}

// Typing records one step and sends only begin and changed, with no changing event, and asks for
// one render. The slider with step 1 rounds 37.5 to 38.
TEST_F(ParamWindowTest, TypingANumberStoresItAsOneStepAndMovesTheSlider) {
    const auto steps = set.undoList().size();
    typeAndEnter(softenText, "37.5");
    EXPECT_DOUBLE_EQ(set.getFloat(kParamSoftenMatte), 37.5);
    EXPECT_EQ(softenSlider->GetValue(), 38); // step 1
    EXPECT_EQ(set.undoList().size(), steps + 1);
    EXPECT_EQ(log.types, (std::vector<wxEventType>{EVT_PARAM_BEGIN_CHANGE, EVT_PARAM_CHANGED}));
    EXPECT_EQ(viewer->renders, 1);

    // The same number again is no change; a number written otherwise is left as typed.
    typeAndEnter(softenText, "37.50");
    // Neither "37.50" nor a second "37.5" records anything, because the value is already 37.5.
    typeAndEnter(softenText, "37.5");
    dialog->TransferDataToWindow();
    EXPECT_EQ(softenText->GetValue(), "37.5");
    EXPECT_EQ(set.undoList().size(), steps + 1);
}

// Real keystrokes arrive through the display, so the text must be focused first. The loop waits up
// to 20 rounds of 10 ms for the entry to show up in the undo history.
TEST_F(ParamWindowTest, RealKeystrokesTypeOnlyTheNumberAndEnterStoresIt) {
    dialog->Raise();
    softenText->SetFocus();
    pump();
    wxUIActionSimulator keyboard;
    keyboard.Text("4x2.5"); // the x is swallowed
    keyboard.Char(WXK_RETURN);
    for (int i = 0; i < 20 && set.undoList().empty(); ++i) {
        pump();
        wxMilliSleep(10);
    }
    EXPECT_EQ(softenText->GetValue(), "42.5");
    EXPECT_DOUBLE_EQ(set.getFloat(kParamSoftenMatte), 42.5);
    // With step 1, the slider rounds 42.5 to 43.
    EXPECT_EQ(softenSlider->GetValue(), 43);
}

// The float text takes digits, point, exponent, sign and editing keys. The integer text refuses
// point and exponent but takes a comma, and the window-state text takes anything.
TEST_F(ParamWindowTest, NumericTextsTakeOnlyTheKeysOfANumber) {
    const struct {
        wxTextCtrl* text;
        int key;
        bool passes;
    } cases[] = {
        {softenText, '7', true},  {softenText, '.', true},      {softenText, 'e', true},
        {softenText, '-', true},  {softenText, WXK_BACK, true}, {softenText, WXK_LEFT, true},
        {softenText, 'a', false}, {softenText, ' ', false},     {gridText, '.', false},
        {gridText, 'e', false},   {gridText, ',', true},        {windowState, 'a', true},
    };
    for (const auto& c : cases) {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = c.key;
        key.SetEventObject(c.text);
        // A swallowed key is handled by the validator and goes no further.
        EXPECT_EQ(c.text->HandleWindowEvent(key), !c.passes) << c.key;
    }
}

// "abc" takes Soften Matte's default and shows it as "0.00". 250 is clamped to the grid's maximum
// of 100, and "1e3" is no integer, so it takes the default of 12.
TEST_F(ParamWindowTest, AnInvalidNumberIsCorrectedAndTheUserTold) {
    const struct {
        wxTextCtrl* text;
        const char* typed;
        const char* message;
        const char* shown;
        Index index;
        double stored;
    } cases[] = {
        {softenText, "abc",
         "\"Soften Matte\": Invalid numeric entry.  A number between 0.00 and 100.00 is "
         "required.  Default value inserted.",
         "0.00", kParamSoftenMatte, 0},
        {gridText, "250",
         "\"adjust lighting grid\": A number between 2 and 100 is required.  Closest value "
         "inserted.",
         "100", kParamAdjustLightingGrid, 100},
        {gridText, "1e3",
         "\"adjust lighting grid\": Invalid numeric entry.  A number between 2 and 100 is "
         "required.  Default value inserted.",
         "12", kParamAdjustLightingGrid, 12},
    };
    for (const auto& c : cases) {
        ShownMessage shown;
        // wxTEST_DIALOG runs the entry and answers the modal box it opens with ExpectMessage,
        // which records the box.
        wxTEST_DIALOG(typeAndEnter(c.text, c.typed), ExpectMessage(shown));
        EXPECT_EQ(shown.count, 1) << c.typed;
        EXPECT_EQ(shown.caption, "Input error");
        EXPECT_EQ(shown.message, c.message);
        EXPECT_TRUE(shown.style & wxICON_EXCLAMATION);
        EXPECT_EQ(c.text->GetValue(), c.shown);
        EXPECT_DOUBLE_EQ(set.param(c.index).value.real(), c.stored);
    }
    // "abc" met the default, which Soften Matte already held: nothing was recorded for it.
    EXPECT_EQ(set.undoList().size(), 2u);
}

// Tracking sends one changing event per position and no changed event. The first track begins the
// change, and the release plus the toolkit's second event make a single changed event, so the drag
// is one undo step.
TEST_F(ParamWindowTest, ADragIsOneUndoStepAndUndoRedoMoveTheControls) {
    const auto scroll = [&](wxEventType type, int position) {
        softenSlider->SetValue(position);
        wxScrollEvent e(type, softenSlider->GetId(), position);
        e.SetEventObject(softenSlider);
        softenSlider->HandleWindowEvent(e);
    };
    for (int p : {10, 20, 30})
        scroll(wxEVT_SCROLL_THUMBTRACK, p);
    EXPECT_EQ(log.count(EVT_PARAM_CHANGED), 0);
    scroll(wxEVT_SCROLL_THUMBRELEASE, 30);
    scroll(wxEVT_SCROLL_CHANGED, 30); // the toolkit's second event for the same release

    EXPECT_EQ(log.count(EVT_PARAM_BEGIN_CHANGE), 1);
    EXPECT_EQ(log.count(EVT_PARAM_CHANGING), 3);
    EXPECT_EQ(log.count(EVT_PARAM_CHANGED), 1);
    EXPECT_EQ(set.undoList().size(), 1u);
    EXPECT_DOUBLE_EQ(set.getFloat(kParamSoftenMatte), 30);
    // Slider step 1 maps position 30 to 30, shown with two decimals.
    EXPECT_EQ(softenText->GetValue(), "30.00");

    // Undo must move both the text and the slider back to 0; redo moves them to 30 again.
    command(wxID_UNDO);
    EXPECT_DOUBLE_EQ(set.getFloat(kParamSoftenMatte), 0);
    EXPECT_EQ(softenText->GetValue(), "0.00");
    EXPECT_EQ(softenSlider->GetValue(), 0);
    command(wxID_REDO);
    EXPECT_DOUBLE_EQ(set.getFloat(kParamSoftenMatte), 30);
    EXPECT_EQ(softenSlider->GetValue(), 30);

    // A line step away and back: a change each.
    scroll(wxEVT_SCROLL_LINEDOWN, 31);
    // The line step records a second step, on top of the drag.
    EXPECT_EQ(set.undoList().size(), 2u);
}

// Background: pressing the down button again keeps it down and records nothing. Transparency:
// pressing 1, then 2, then 2 again stores 1, 2 and 0. That is one background step plus three
// transparency steps, 4 in all.
TEST_F(ParamWindowTest, ARadioGroupKeepsOneButtonDownUnlessItMayBeReleased) {
    const auto click = [&](wxToggleButton* b) {
        b->SetValue(!b->GetValue()); // as the toolkit does before telling
        send(b, wxEVT_TOGGLEBUTTON, b->GetValue());
    };
    // Background mode: every item has a button and one stays down.
    EXPECT_TRUE(background[0]->GetValue());
    click(background[2]);
    EXPECT_EQ(set.getInt(kParamBackgroundMode), 2);
    EXPECT_FALSE(background[0]->GetValue());
    click(background[2]);
    EXPECT_TRUE(background[2]->GetValue());
    EXPECT_EQ(set.getInt(kParamBackgroundMode), 2);

    // Transparency: items 1 and 2 have buttons; releasing the pressed one stores 0.
    click(transparency[1]);
    click(transparency[2]);
    EXPECT_EQ(set.getInt(kParamTransparencyMode), 2);
    EXPECT_FALSE(transparency[1]->GetValue());
    click(transparency[2]);
    EXPECT_EQ(set.getInt(kParamTransparencyMode), 0);
    EXPECT_FALSE(transparency[2]->GetValue());
    EXPECT_EQ(set.undoList().size(), 4u);

    // Undoing the release stores 2 again and presses button 2 back down.
    command(wxID_UNDO);
    EXPECT_EQ(set.getInt(kParamTransparencyMode), 2);
    EXPECT_TRUE(transparency[2]->GetValue());
}

// Each kind of control changes its parameter as one step with one render. Undoing in reverse order
// restores each parameter and control, and redoing in order brings every change back.
TEST_F(ParamWindowTest, EveryKindOfControlIsUndoneAndRedoneWithWhatItShows) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<bool()> changed; // parameter and control both show the change
        std::function<bool()> original;
    };
    const std::vector<Case> cases = {
        {"check box",
         [&] {
             softenEnable->SetValue(false);
             send(softenEnable, wxEVT_CHECKBOX);
         },
         [&] { return !set.getBool(kParamSoftenEnable) && !softenEnable->GetValue(); },
         [&] { return set.getBool(kParamSoftenEnable) && softenEnable->GetValue(); }},
        {"choice",
         [&] {
             spillMode->SetSelection(2);
             send(spillMode, wxEVT_CHOICE, 2);
         },
         [&] { return set.getInt(kParamSpillMode) == 2 && spillMode->GetSelection() == 2; },
         [&] { return set.getInt(kParamSpillMode) == 0 && spillMode->GetSelection() == 0; }},
        {"list control",
         [&] {
             grainType->SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
             wxListEvent e(wxEVT_LIST_ITEM_SELECTED, grainType->GetId());
             e.SetEventObject(grainType);
             grainType->HandleWindowEvent(e);
         },
         [&] {
             return set.getInt(kParamGrainType) == 3 &&
                    grainType->GetItemState(3, wxLIST_STATE_SELECTED);
         },
         [&] {
             return set.getInt(kParamGrainType) == 0 &&
                    grainType->GetItemState(0, wxLIST_STATE_SELECTED) &&
                    !grainType->GetItemState(3, wxLIST_STATE_SELECTED);
         }},
        {"colour button",
         [&] { wxTEST_DIALOG(send(bgColor, wxEVT_BUTTON), ExpectColour(wxColour(255, 51, 0))); },
         [&] {
             // 255, 51, 0 out of 255 is exactly 1.0, 0.2, 0.0.
             return set.getColor(kParamBgColor) == Color{1.0, 0.2, 0.0} &&
                    bgColor->color() == Color{1.0, 0.2, 0.0};
         },
         [&] {
             // The starting grey has passed through 16 bits, so it is compared within one step.
             return near(set.getColor(kParamBgColor), {0.5, 0.5, 0.5}) &&
                    near(bgColor->color(), {0.5, 0.5, 0.5});
         }},
        {"list box",
         [&] {
             backdropList->setStrings({"/pics/a b/sky \"blue\".png", "/pics/sea.jpg"});
         },
         [&] {
             // The stored text quotes every path and escapes the quotes inside it, while the list
             // shows only file names.
             return set.getText(kParamBackdropFiles) ==
                        R"("/pics/a b/sky \"blue\".png" "/pics/sea.jpg")" &&
                    backdrops->GetCount() == 2 && backdrops->GetString(0) == "sky \"blue\".png" &&
                    backdropList->strings()[0] == "/pics/a b/sky \"blue\".png";
         },
         [&] { return set.getText(kParamBackdropFiles).empty() && backdrops->IsEmpty(); }},
        {"integer text", [&] { typeAndEnter(gridText, "40"); },
         [&] { return set.getInt(kParamAdjustLightingGrid) == 40 && gridText->GetValue() == "40"; },
         [&] {
             // 12 is the grid's default, as the corrections above also use.
             return set.getInt(kParamAdjustLightingGrid) == 12 && gridText->GetValue() == "12";
         }},
    };

    for (const Case& c : cases) {
        ASSERT_TRUE(c.original()) << c.what;
        c.change();
        EXPECT_TRUE(c.changed()) << c.what;
    }
    // One undo step and one render per case, six each.
    EXPECT_EQ(set.undoList().size(), cases.size());
    EXPECT_EQ(viewer->renders, int(cases.size()));
    for (auto c = cases.rbegin(); c != cases.rend(); ++c) {
        command(wxID_UNDO);
        EXPECT_TRUE(c->original()) << "undo " << c->what;
    }
    for (const Case& c : cases) {
        command(wxID_REDO);
        EXPECT_TRUE(c.changed()) << "redo " << c.what;
    }
}

// The window-state text stores what is typed, but records no undo step and asks for no render.
TEST_F(ParamWindowTest, AWindowStateTextIsNeitherRecordedNorRendered) {
    typeAndEnter(windowState, "x=10 y=20");
    EXPECT_EQ(set.getText(kParamAutomaskWindow), "x=10 y=20");
    EXPECT_TRUE(set.undoList().empty());
    EXPECT_EQ(viewer->renders, 0);
}

// A host that rebuilds on changes of Flag_AffectsAll parameters.
class RebuildingSet : public Parameters {
  public:
    // Every change asks for a rebuild, and each rebuild sets the second parameter to 7, so the
    // test can see it was shown.
    bool needsRebuild() const override { return true; }
    void rebuild(Index index) override {
        rebuilt.push_back(index);
        setInt(7, 1); // the rebuild changes another parameter
    }
    std::vector<Index> rebuilt;
};

// Changing a Flag_AffectsAll parameter records all parameters as a single step and rebuilds once
// for index 0. The window then shows the 7 the rebuild wrote.
TEST(ParamWindow, AParameterAffectingAllIsRecordedWholeAndRebuildsTheWindow) {
    RebuildingSet set;
    set.add(Param::integer("layout", fourCC("pLay"), 0, 0, 3, Param::Flag_AffectsAll));
    set.add(Param::integer("count", fourCC("pCnt"), 0, 0, 9));
    auto* frame = new ParamSubFrame(nullptr, wxID_ANY, "tool", set);
    auto* layout = new wxTextCtrl(frame, wxID_ANY);
    auto* count = new wxTextCtrl(frame, wxID_ANY);
    bindControl(set.param(0), 0, layout);
    bindControl(set.param(1), 1, count);
    frame->Show();

    layout->SetValue("2");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, layout->GetId());
    enter.SetEventObject(layout);
    layout->HandleWindowEvent(enter);

    ASSERT_EQ(set.undoList().size(), 1u);
    EXPECT_EQ(set.undoList()[0].size(), 2u); // every parameter, as one step
    EXPECT_EQ(set.rebuilt, std::vector<Index>{0});
    EXPECT_EQ(count->GetValue(), "7"); // the window shows what the rebuild changed
    frame->Destroy();
    wxYield();
}

// Events with ids past the table record nothing. Zoom's Flag_ImagePixels asks for a render, while
// the state's Flag_NoRefresh does not, so exactly one render results.
TEST_F(ParamWindowTest, AParameterOutsideTheTableRefreshesByItsOwnFlags) {
    // The viewer's zoom text sends events with an id past the table and the Param attached.
    Param zoom = Param::real("Zoom", fourCC("zoom"), 100, 1, 800, Param::Flag_ImagePixels);
    Param state = Param("panel state", fourCC("pSta"), "", Param::Flag_NoRefresh);
    postParamEvent(gridText, EVT_PARAM_BEGIN_CHANGE, 1000000, &zoom);
    postParamEvent(gridText, EVT_PARAM_CHANGED, 1000000, &zoom);
    postParamEvent(gridText, EVT_PARAM_CHANGED, 1000001, &state);
    EXPECT_TRUE(set.undoList().empty());
    EXPECT_EQ(viewer->renders, 1);
}

// A change does not update the controls right away; the update runs once, after pending events are
// pumped.
TEST_F(ParamWindowTest, ControlsAreUpdatedOnceAfterAChange) {
    struct Counting : ParamSubFrame {
        using ParamSubFrame::ParamSubFrame;
        void updateControls() override { ++updates; }
        int updates = 0;
    };
    auto* frame = new Counting(nullptr, wxID_ANY, "tool", set);
    auto* check = new wxCheckBox(frame, wxID_ANY, "soften");
    bindControl(set.param(kParamSoftenEnable), kParamSoftenEnable, check);
    set.setBool(false, kParamSoftenEnable);
    frame->Show(); // shows the values first
    EXPECT_FALSE(check->GetValue());

    check->SetValue(true);
    send(check, wxEVT_CHECKBOX);
    EXPECT_TRUE(set.getBool(kParamSoftenEnable));
    EXPECT_EQ(frame->updates, 0);
    pump();
    EXPECT_EQ(frame->updates, 1);
    frame->Destroy();
    pump();
}

} // namespace
} // namespace wxtest
