/*
 * Tests the fine-tune tool window through the shared tool-window fixture. SetUp gives the bridge a
 * one-sample stroke in fine-tune colour mode, opens the window and reports the stroke as applied,
 * so the sliders act on that colour. Each test drags a slider, then reads back the accumulated
 * amount, the key-data text, the undo list and the swatch.
 */
#include "tool_window_fixture.h"
#include "ui/fine_tune_window.h"
#include "ui/settings_windows.h"

namespace uitest {
namespace {

class FineTuneTest : public ToolWindowTest {
  protected:
    void SetUp() override {
        ToolWindowTest::SetUp();
        // A fine-tune stroke on a half-keyed green registers the colour the sliders move.
        bridge.toolMode = CVelkeyBridge::kFineTuneColor;
        // The press carries the picked colour; the end carries none and closes the stroke.
        bridge.addSample(CVelkeyBridge::kStrokeStart, {22000, 42000, 21000, 65535});
        bridge.addSample(CVelkeyBridge::kStrokeEnd);
        main->tools.open(ToolKind::FineTune);
        frame = main->tools.fineTune();
        // Called once the frame exists so that the frame takes up the stroke; it also zeroes the
        // accumulated amounts, as the second test shows.
        frame->strokeApplied();
    }
    std::string key() {
        // Capturing first writes the bridge's current key into the parameter, so the text reflects
        // the latest slider change.
        captureVelkeyParam(set, bridge, kParamKeyData);
        return set.getText(kParamKeyData);
    }
    FineTuneFrame* frame = nullptr;
};

TEST_F(FineTuneTest, ADragMovesTheKeyAsOneUndoStepAndTheSliderSpringsBack) {
    const std::string before = key();
    auto* slider = control<wxSlider>(ToolKind::FineTune, ID_FINETUNE_TRANSPARENCY + 1);
    auto* text = control<wxTextCtrl>(ToolKind::FineTune, ID_FINETUNE_TRANSPARENCY);

    // The expected 0.5 is the slider's final position, 50, read as hundredths.
    drag(slider, {20, 50});
    EXPECT_FLOAT_EQ(frame->accumulated(CVelkeyBridge::kTransparency), 0.5f);
    EXPECT_FLOAT_EQ(frame->accumulated(CVelkeyBridge::kRemoveSpill), 0);
    // The slider and its text are back at zero, so each drag adds to the amount rather than
    // setting it.
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_EQ(text->GetValue(), "0.00");
    const std::string moved = key();
    EXPECT_NE(moved, before);
    ASSERT_EQ(set.undoList().size(), 1u);
    EXPECT_EQ(set.undoList()[0].size(), 3u); // the three key texts
    const pixeli shown = frame->swatch().colour(), keyed = bridge.keyedColor();
    EXPECT_EQ(shown.a, keyed.a);
    EXPECT_EQ(shown.g, keyed.g);

    // A second half step reaches the end; a third is refused, though the amount moves on.
    drag(slider, {50});
    EXPECT_FLOAT_EQ(frame->accumulated(CVelkeyBridge::kTransparency), 1.0f);
    const std::string full = key();
    drag(slider, {50});
    EXPECT_FLOAT_EQ(frame->accumulated(CVelkeyBridge::kTransparency), 1.5f);
    EXPECT_EQ(key(), full);

    // The check below reads the set directly, because calling key() would capture again and write
    // the bridge's state over what undo restored.
    main->undo();
    main->undo();
    main->undo();
    EXPECT_EQ(set.getText(kParamKeyData), before); // as recorded before the first drag
}

TEST_F(FineTuneTest, ClosingTellsTheMainWindowAndANewStrokeStartsFromZero) {
    drag(control<wxSlider>(ToolKind::FineTune, ID_FINETUNE_SPILL + 1), {30});
    EXPECT_FLOAT_EQ(frame->accumulated(CVelkeyBridge::kRemoveSpill), 0.3f);
    frame->strokeApplied();
    EXPECT_FLOAT_EQ(frame->accumulated(CVelkeyBridge::kRemoveSpill), 0);

    // The close is handled through the event loop, so the frame leaves the tool list only after
    // pumping.
    frame->Close();
    pump();
    EXPECT_EQ(main->tools.fineTune(), nullptr);
    EXPECT_EQ(main->closedByUser, std::vector<ToolKind>{ToolKind::FineTune});
}

} // namespace
} // namespace uitest
