// The preview's tools under real mouse and keyboard events (XTest through wxUIActionSimulator)
// on a viewer over a generated picture whose every pixel is known: point and box strokes and
// their samples, Space to pan, the zoom drag, the layer tools with their undo step and Ctrl
// snapping, and the cursor each tool shows.

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/host/host.h"
#include "framework/wx/host_viewer.h"
#include "framework/wx/param_dialog.h"
#include "plugin/parameters.h"
#include "plugin/velkey_plugin.h"
#include "ui/image_preview.h"
#include "ui/preview_cursors.h"

namespace {

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;
using Nw::Host::Param::ParamDialog;
using Plugin = VelkeyPlugin<Nw::Host::Aperture::Host>;

// 200 x 150 pixels: red = x, green = y, blue = 100, except a white square at the top right
// (x >= 150, y < 50).
constexpr int kPictureWidth = 200, kPictureHeight = 150;

// The 8-bit value times 257 spans 0 to 65535 exactly (255 × 257 = 65535); x stays below 200 and y
// below 150, so neither overflows a byte before scaling.
std::array<std::uint16_t, 4> pictureSample(int x, int y) {
    if (x >= 150 && y < 50) return {65535, 65535, 65535, 65535};
    // For example, pixel (10, 20) gives {2570, 5140, 25700, 65535}.
    return {std::uint16_t(x * 257), std::uint16_t(y * 257), 100 * 257, 65535};
}

class PicturePlugin : public Plugin {
  public:
    PicturePlugin() {
        // Eight bits per channel and four channels, filled below from the 16-bit samples.
        picture.allocate({0, 0, kPictureWidth, kPictureHeight}, 8, 4, true);
        for (int y = 0; y < kPictureHeight; ++y)
            for (int x = 0; x < kPictureWidth; ++x) {
                const auto s = pictureSample(x, y);
                auto* d = picture.pixel<std::uint8_t>(x, y);
                for (int k = 0; k < 4; ++k)
                    d[k] = std::uint8_t(s[std::size_t(k)] >> 8);
            }
        setInteractive(true);
    }
    VRect pictureBounds() override { return picture.bounds(); }
    // Renders the stored picture at scale s into a rectangle of the picture's scaled size; this
    // test source never fails.
    bool fillImage(ImageBuffer& destination, float s) override {
        Nw::Host::scaleImage(
            destination, picture,
            {0, 0, std::int32_t(kPictureWidth * s), std::int32_t(kPictureHeight * s)}, s);
        return true;
    }
    ImageBuffer picture;
};

// Owns copies of a stroke's sample and block so that they can be checked after applyToolStroke
// returns.
struct SentStroke {
    int phase;
    bool hasSample;
    std::array<std::uint16_t, 4> sample;
    int blockWidth, blockHeight;
    std::vector<std::uint16_t> block;
};

// The main window as far as the preview sees it: records undo and refreshes for the
// parameter events, keeps every tool stroke.
class MainWindow : public ParamDialog, public ToolStrokeSink {
  public:
    explicit MainWindow(Nw::Host::Param::Parameters& set)
        : ParamDialog(nullptr, wxID_ANY, "preview", set) {}
    void applyToolStroke(const ToolStroke& s) override {
        SentStroke sent{s.phase, s.hasSample, {}, s.blockWidth, s.blockHeight, {}};
        std::copy_n(s.sample, 4, sent.sample.begin());
        if (s.block)
            sent.block.assign(s.block, s.block + std::size_t(s.blockWidth) * s.blockHeight * 4);
        strokes.push_back(std::move(sent));
    }
    std::vector<SentStroke> strokes;
};

// Builds a real window holding the preview and its viewer, and drives it with the toolkit's input
// simulator, so the tests depend on the pointer and keyboard focus reaching this window.
class ImagePreviewTest : public testing::Test {
  protected:
    void SetUp() override {
        set = plugin.newParameters();
        plugin.declareParameters(*set);
        set->setBool(false, kParamAutomaskEnable);
        set->setBool(false, kParamScaleToFit); // else a render fits the backdrop again
        plugin.loadEngineState(*set);
        main = new MainWindow(*set);
        // The preview sends its tool strokes to main, which records them in strokes.
        preview = new VekImagePreview(main, 10032, *set, plugin.bridge, *main);
        preview->setViewer(std::make_unique<Nw::Host::Aperture::Viewer>(preview, plugin, *set));
        // The main window is given the same viewer as the preview.
        main->setViewer(preview->viewer());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(preview, 1, wxEXPAND);
        main->SetSizer(sizer);
        // A 296 x 246 draw rectangle: the picture at 100 %, centred with a 48-pixel margin.
        main->SetClientSize(300, 250);
        main->Layout();
        main->Show();
        main->Raise();
        // The first render arrives through the event loop, so the zoom and pan checks below wait
        // until the viewer knows the source size.
        waitFor([&] { return preview->viewer()->sourceSize().x == kPictureWidth; });
        ASSERT_EQ(preview->viewer()->zoom(), 1.0);
        // The 296-pixel draw area less the 200-pixel picture leaves 96, so the margin is 48 on
        // each side; with the draw area's own 2-pixel offset, the picture starts at window point
        // 50, which at() relies on.
        ASSERT_EQ(preview->viewer()->panX(), 48);
    }
    void TearDown() override {
        // A test that fails between press and release would otherwise leave the button held for
        // the next test.
        ui.MouseUp();
        main->Destroy();
        pump();
    }

    template <class Done> static void waitFor(Done done) {
        // Gives up after 300 rounds of 5 ms, about 1.5 s, without failing; the caller's own check
        // afterwards reports a timeout.
        for (int i = 0; i < 300 && !done(); ++i) {
            wxYield();
            wxMilliSleep(5);
        }
    }
    // Runs a fixed number of rounds so that follow-up events, such as repaints after a move, are
    // handled before the test reads state.
    static void pump() {
        for (int i = 0; i < 20; ++i) {
            wxYield();
            wxMilliSleep(2);
        }
    }
    // Writes the preview's own control value directly, which sends no event, so the cursor is
    // updated by hand.
    void setOwn(VekImagePreview::OwnParam which, int value) {
        preview->ownParam(which).value.slots[0] = value;
        preview->updateCursor();
    }

    // The window point over the picture's pixel (x, y): its origin is at (50, 50).
    static wxPoint at(int x, int y) { return {50 + x, 50 + y}; }
    void moveTo(wxPoint p) {
        // The simulator moves the real pointer in screen coordinates, and the move takes effect
        // only once the server reports the pointer at the target.
        const wxPoint screen = preview->ClientToScreen(p);
        ui.MouseMove(screen);
        waitFor([&] { return wxGetMousePosition() == screen; });
        pump();
    }
    void press() {
        ui.MouseDown();
        // Waiting for capture shows that the preview received the button press before the next
        // move is sent.
        waitFor([&] { return preview->HasCapture(); });
    }
    void release() {
        ui.MouseUp();
        waitFor([&] { return !preview->HasCapture(); });
        pump();
    }
    // The first point is where the button goes down and each later point is reached with it held,
    // so a single point makes a click.
    void drag(std::initializer_list<wxPoint> points) {
        auto it = points.begin();
        moveTo(*it);
        press();
        for (++it; it != points.end(); ++it)
            moveTo(*it);
        release();
    }
    std::vector<SentStroke>& strokes() { return main->strokes; }

    PicturePlugin plugin;
    std::unique_ptr<Nw::Host::Aperture::Parameters> set;
    MainWindow* main = nullptr;
    VekImagePreview* preview = nullptr;
    wxUIActionSimulator ui;
};

TEST_F(ImagePreviewTest, APointStrokeSendsPressDragAndReleaseWithThePixelsUnderIt) {
    setOwn(VekImagePreview::kCurrentControl, kToolCleanBG);
    // Three points give one Press, two Drags and a Release: four strokes, each move sampling the
    // pixel it lands on.
    drag({at(10, 20), at(20, 21), at(30, 22)});
    EXPECT_EQ(plugin.bridge.toolMode, VelkeyWrapper::kCleanBackground);
    ASSERT_EQ(strokes().size(), 4u);
    const std::array<wxPoint, 3> picked{wxPoint(10, 20), wxPoint(20, 21), wxPoint(30, 22)};
    for (std::size_t i = 0; i < picked.size(); ++i) {
        EXPECT_EQ(strokes()[i].phase, i == 0 ? ToolStroke::Press : ToolStroke::Drag);
        EXPECT_TRUE(strokes()[i].hasSample);
        EXPECT_EQ(strokes()[i].sample, pictureSample(picked[i].x, picked[i].y)) << i;
        EXPECT_TRUE(strokes()[i].block.empty());
    }
    EXPECT_EQ(strokes()[3].phase, ToolStroke::Release);
    EXPECT_FALSE(strokes()[3].hasSample);

    // Pure white is 65535 in every channel; a press beside the picture has no sample.
    strokes().clear();
    setOwn(VekImagePreview::kCurrentControl, kToolFineTune);
    // Picture point (170, 10) lies inside the white square.
    drag({at(170, 10)});
    // Twenty pixels left of the picture, so the press finds no pixel to sample.
    drag({at(-20, 10)});
    EXPECT_EQ(plugin.bridge.toolMode, VelkeyWrapper::kFineTuneColor);
    ASSERT_EQ(strokes().size(), 4u);
    EXPECT_TRUE(strokes()[0].hasSample);
    EXPECT_EQ(strokes()[0].sample, (std::array<std::uint16_t, 4>{65535, 65535, 65535, 65535}));
    EXPECT_EQ(strokes()[2].phase, ToolStroke::Press);
    EXPECT_FALSE(strokes()[2].hasSample);
    EXPECT_EQ(strokes()[3].phase, ToolStroke::Release);
}

TEST_F(ImagePreviewTest, ABoxSendsTheBlockOfItsPixelsOnThePictureAndNothingBesideIt) {
    setOwn(VekImagePreview::kCurrentControl, kToolSelect);
    setOwn(VekImagePreview::kSelectionControl, VekImagePreview::kSelectBox);
    // Every point lies above and to the left of the picture, so the box never touches it and
    // nothing is sent.
    drag({at(-45, -45), at(-30, -20), at(-10, -5)});
    EXPECT_TRUE(strokes().empty());

    // From beside the picture's corner into it: the block holds the 10 x 5 pixels it covers.
    drag({at(10, 5), at(3, 1), at(-10, -4)});
    ASSERT_EQ(strokes().size(), 3u);
    EXPECT_EQ(strokes()[0].phase, ToolStroke::Press);
    EXPECT_FALSE(strokes()[0].hasSample);
    const SentStroke& box = strokes()[1];
    EXPECT_EQ(box.phase, ToolStroke::Drag);
    EXPECT_TRUE(box.hasSample);
    // The box from (10, 5) to (-10, -4), clipped to the picture, spans x 0 to 9 and y 0 to 4.
    ASSERT_EQ(box.blockWidth, 10);
    ASSERT_EQ(box.blockHeight, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
            for (std::size_t k = 0; k < 4; ++k)
                ASSERT_EQ(box.block[(std::size_t(y) * 10 + x) * 4 + k], pictureSample(x, y)[k])
                    << x << "," << y;
    EXPECT_EQ(strokes()[2].phase, ToolStroke::Release);
    EXPECT_TRUE(strokes()[2].block.empty());
}

TEST_F(ImagePreviewTest, TheStrokeShowsInvertedOverThePictureUntilItsRelease) {
    // The colour the window shows at a point, read back from the window once it shows want
    // (a repaint comes when the toolkit gets to it).
    const auto shown = [&](wxPoint p, const char* want) {
        std::string colour;
        // Copies the single window pixel at p into a 1 × 1 bitmap and retries until it matches
        // want or time runs out. The last reading is returned so a failure shows the colour
        // actually seen.
        waitFor([&] {
            wxWindowDC window(preview);
            wxBitmap bitmap(1, 1);
            wxMemoryDC memory(bitmap);
            memory.Blit(0, 0, 1, 1, &window, p.x, p.y);
            // The bitmap is taken out of the memory DC before being converted to an image.
            memory.SelectObject(wxNullBitmap);
            const wxImage image = bitmap.ConvertToImage();
            colour = wxColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0))
                         .GetAsString(wxC2S_CSS_SYNTAX)
                         .utf8_string();
            return colour == want;
        });
        return colour;
    };
    // Pixel (50, 60) is red 50, green 60, blue 100; inverted, each channel becomes 255 minus its
    // value.
    const char *picture = "rgb(50, 60, 100)", *inverted = "rgb(205, 195, 155)";
    setOwn(VekImagePreview::kCurrentControl, kToolRestoreDetail);
    EXPECT_EQ(shown(at(50, 60), picture), picture);
    moveTo(at(10, 60));
    press();
    moveTo(at(90, 60));
    EXPECT_EQ(shown(at(50, 60), inverted), inverted); // on the line, ends included
    // The line's start at x = 10 is inverted as well: 255 − 10 = 245.
    EXPECT_EQ(shown(at(10, 60), "rgb(245, 195, 155)"), "rgb(245, 195, 155)");
    release();
    EXPECT_EQ(shown(at(50, 60), picture), picture);

    setOwn(VekImagePreview::kSelectionControl, VekImagePreview::kSelectBox);
    moveTo(at(50, 60));
    press();
    moveTo(at(120, 100));
    EXPECT_EQ(shown(at(50, 60), inverted), inverted);                     // the corner
    // The box is drawn as an outline, so a point inside it keeps the picture's colour.
    EXPECT_EQ(shown(at(80, 80), "rgb(80, 80, 100)"), "rgb(80, 80, 100)"); // inside
    release();
    EXPECT_EQ(shown(at(50, 60), picture), picture);
}

TEST_F(ImagePreviewTest, SamplingReadsThePictureBeforeTheSubjectWasMoved) {
    // Moves the foreground 10 pixels right.
    plugin.bridge.transforms[kForegroundLayer] = {1, 0, 10, 0, 1, 0, 0, 0, 1};
    setOwn(VekImagePreview::kCurrentControl, kToolSelect);
    drag({at(30, 20)});
    ASSERT_FALSE(strokes().empty());
    // The press lands on picture x = 30, and the sample is taken 10 to the left, where that pixel
    // was before the move.
    EXPECT_EQ(strokes()[0].sample, pictureSample(20, 20));
}

TEST_F(ImagePreviewTest, SpaceDuringASamplingStrokePansInsteadOfSampling) {
    setOwn(VekImagePreview::kCurrentControl, kToolCleanFG);
    moveTo(at(40, 40));
    press();
    ui.KeyDown(WXK_SPACE);
    waitFor([&] { return preview->spaceHeld(); });
    ASSERT_TRUE(preview->spaceHeld());
    const int panX = preview->viewer()->panX(), panY = preview->viewer()->panY();
    moveTo(at(60, 30));
    // The pointer moved 20 right and 10 up while Space was held, and the pan follows it exactly.
    EXPECT_EQ(preview->viewer()->panX(), panX + 20);
    EXPECT_EQ(preview->viewer()->panY(), panY - 10);
    ui.KeyUp(WXK_SPACE);
    waitFor([&] { return !preview->spaceHeld(); });
    release();
    // Only a Press and a Release are expected; while Space is held, the pointer moves send no
    // Drag.
    ASSERT_EQ(strokes().size(), 2u); // the press and the release; nothing while panning
    EXPECT_EQ(strokes()[0].phase, ToolStroke::Press);
    EXPECT_EQ(strokes()[1].phase, ToolStroke::Release);
    EXPECT_EQ(preview->cursorShown(), PreviewCursor::Crosshair);
}

TEST_F(ImagePreviewTest, AZoomDragOf80PixelsRightMultipliesTheZoomBy081) {
    setOwn(VekImagePreview::kCurrentControl, kToolZoom);
    drag({at(60, 60), at(100, 60), at(140, 60)});
    // Two 40-pixel steps each multiply the zoom by 0.9, giving 0.81.
    EXPECT_NEAR(preview->viewer()->zoom(), 0.81, 1e-9);
    EXPECT_TRUE(strokes().empty());
    // The single 80-pixel move back multiplies by (1 / 0.9)², so the factor depends on distance,
    // not on the number of steps.
    drag({at(140, 60), at(60, 60)}); // back: 0.81 x (1 / 0.9)^2
    EXPECT_NEAR(preview->viewer()->zoom(), 1.0, 1e-9);
}

TEST_F(ImagePreviewTest, AMoveChangesTheSwitchedOnLayersAsOneUndoStep) {
    setOwn(VekImagePreview::kCurrentControl, kToolMove);
    setOwn(VekImagePreview::kTransformBackdrop, 1);
    setOwn(VekImagePreview::kTransformOverlay, 1);
    EXPECT_EQ(preview->cursorShown(), PreviewCursor::OpenHand);
    drag({at(100, 100), at(110, 95), at(130, 90)});

    // The drag from (100, 100) to (130, 90) gives a shift of (30, −10) in the translation entries.
    const Transform moved{1, 0, 30, 0, 1, -10, 0, 0, 1};
    EXPECT_EQ(plugin.bridge.transforms[kBackdropLayer], moved);
    EXPECT_EQ(plugin.bridge.transforms[kOverlayLayer], moved);
    EXPECT_EQ(plugin.bridge.transforms[kForegroundLayer], kIdentityTransform);
    EXPECT_EQ(set->getText(kParamBackdropTransform), "[ 1 0 30 0 1 -10 0 0 1 ]");
    EXPECT_EQ(set->getText(kParamOverlayTransform), "[ 1 0 30 0 1 -10 0 0 1 ]");
    // A layer that is not switched on keeps its parameter text unset.
    EXPECT_EQ(set->getText(kParamForegroundTransform), ""); // untouched
    ASSERT_EQ(set->undoList().size(), 1u);
    // The two changed transform texts are one entry, and a group depth of 0 shows the group was
    // closed.
    EXPECT_EQ(set->undoList()[0].size(), 2u);
    EXPECT_EQ(set->groupDepth(), 0);
    EXPECT_EQ(preview->cursorShown(), PreviewCursor::OpenHand);

    // Undo and redo act on the bridge's transforms as well as on the parameter texts.
    preview->viewer()->undo();
    EXPECT_EQ(plugin.bridge.transforms[kBackdropLayer], kIdentityTransform);
    EXPECT_EQ(plugin.bridge.transforms[kOverlayLayer], kIdentityTransform);
    preview->viewer()->redo();
    EXPECT_EQ(plugin.bridge.transforms[kBackdropLayer], moved);
}

TEST_F(ImagePreviewTest, EscapeCancelsTheStrokeUnderWayAndNotTheWindow) {
    setOwn(VekImagePreview::kCurrentControl, kToolScale);
    setOwn(VekImagePreview::kTransformSubject, 1);
    moveTo(at(150, 100));
    press();
    moveTo(at(180, 120));
    EXPECT_NE(plugin.bridge.transforms[kForegroundLayer], kIdentityTransform);
    // Escape goes to the preview while the button is still down; the later release then has no
    // stroke left to finish.
    ui.Char(WXK_ESCAPE);
    waitFor([&] { return !preview->HasCapture(); });
    release();
    EXPECT_EQ(plugin.bridge.transforms[kForegroundLayer], kIdentityTransform);
    EXPECT_TRUE(main->IsShown());
    // The cancelled stroke still leaves no undo group open.
    EXPECT_EQ(set->groupDepth(), 0);

    // A sampling stroke is dropped before its release applies it.
    setOwn(VekImagePreview::kCurrentControl, kToolCleanBG);
    moveTo(at(10, 10));
    press();
    moveTo(at(20, 10));
    ui.Char(WXK_ESCAPE);
    waitFor([&] { return !preview->HasCapture(); });
    release();
    // Only the Press and one Drag were sent; Escape dropped the stroke, so no Release follows.
    ASSERT_EQ(strokes().size(), 2u);
    EXPECT_EQ(strokes()[1].phase, ToolStroke::Drag);
    EXPECT_TRUE(main->IsShown());
}

TEST_F(ImagePreviewTest, RotatingWithCtrlSnapsTo45Degrees) {
    setOwn(VekImagePreview::kCurrentControl, kToolRotate);
    setOwn(VekImagePreview::kTransformSubject, 1);
    // The picture's centre is at (100, 75); the drag turns the pointer 30° up from the right.
    const double r = 30 * M_PI / 180;
    moveTo(at(200, 75));
    press();
    ui.KeyDown(WXK_CONTROL);
    // The target lies 100 pixels from the centre at 30°, rounded to the pixel (187, 25). With Ctrl
    // held, the 30° turn snaps to the nearer multiple of 45°, which is 45 rather than 0.
    moveTo(at(int(std::lround(100 + 100 * std::cos(r))), int(std::lround(75 - 100 * std::sin(r)))));
    release();
    ui.KeyUp(WXK_CONTROL);
    pump();
    const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);
    const Transform& turned = plugin.bridge.transforms[kForegroundLayer];
    const Transform want{c, s, 0, -s, c, 0, 0, 0, 1};
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(turned[i], want[i], 1e-12) << i;
    // The rotation moves only the subject layer switched on above.
    EXPECT_EQ(plugin.bridge.transforms[kBackdropLayer], kIdentityTransform);
}

TEST_F(ImagePreviewTest, TheCursorFollowsTheToolTheSwitchesAndSpace) {
    const auto space = [&](bool down) {
        // Space is sent straight to the preview's handlers rather than through the simulator, so
        // no real key stays held between cases.
        wxKeyEvent key(down ? wxEVT_KEY_DOWN : wxEVT_KEY_UP);
        key.m_keyCode = WXK_SPACE;
        key.SetEventObject(preview);
        preview->HandleWindowEvent(key);
    };
    const struct {
        int tool;
        bool layerOn, space;
        PreviewCursor want;
    } cases[] = {
        {kToolSelect, false, false, PreviewCursor::Crosshair},
        {kToolSelect, false, true, PreviewCursor::OpenHand},
        {kToolPan, false, false, PreviewCursor::OpenHand},
        {kToolZoom, true, true, PreviewCursor::OpenHand},
        {kToolMove, false, false, PreviewCursor::Crosshair},
        {kToolMove, true, false, PreviewCursor::OpenHand},
        {kToolMove, false, true, PreviewCursor::Crosshair},
        {kToolRotate, true, false, PreviewCursor::Crosshair},
    };
    for (const auto& c : cases) {
        // The subject switch is set before the tool so that the cursor update from selecting the
        // tool sees both values.
        setOwn(VekImagePreview::kTransformSubject, c.layerOn);
        setOwn(VekImagePreview::kCurrentControl, c.tool);
        space(c.space);
        EXPECT_EQ(preview->cursorShown(), c.want) << "tool " << c.tool;
        // Space is released before the next case, so each case starts without it held.
        space(false);
    }
    // The hands are drawn: opaque at their centre, clear at their corner.
    for (PreviewCursor hand : {PreviewCursor::OpenHand, PreviewCursor::ClosedHand}) {
        const wxImage image = previewCursorImage(hand);
        ASSERT_TRUE(image.IsOk());
        ASSERT_TRUE(image.HasAlpha());
        // Alpha is checked at (12, 14), taken as the hand's centre, and at the top-left corner.
        EXPECT_EQ(image.GetAlpha(12, 14), 255);
        EXPECT_EQ(image.GetAlpha(0, 0), 0);
    }
}

} // namespace
