// The viewer in a parameter window on a generated green-screen portrait, bound to the effect's
// real parameter set: fit, zoom steps, panning with the mouse and the render cache, a
// parameter change, show original, Caps Lock and a failing render.

#include <gtest/gtest.h>
#include <wx/testing.h>
#include <wx/wx.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "framework/host/host.h"
#include "framework/wx/host_viewer.h"
#include "framework/wx/param_dialog.h"
#include "framework/wx/param_events.h"
#include "framework/wx/viewer_panel.h"
#include "plugin/parameters.h"
#include "plugin/velkey_plugin.h"
#include "support/portrait_plugin.h"

namespace {

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;
using Nw::Host::Param::ParamDialog;
using Nw::Host::Param::ViewerBase;
using Nw::Host::Param::ViewerPanel;
using Plugin = VelkeyPlugin<Nw::Host::Aperture::Host>;

// The effect over a generated 8-bit portrait, counting its renders and the pixels rendered.
class PortraitPlugin : public support::PortraitPlugin {
  public:
    void render(Parameters& set, const ImageBuffer& source, ImageBuffer& output,
                const VRect& region, const Nw::Host::Aperture::Layers& layers) override {
        if (fail) throw std::runtime_error("the render broke");
        if (nested) std::exchange(nested, nullptr)();
        ++renders;
        pixels += std::int64_t(region.width()) * region.height();
        Plugin::render(set, source, output, region, layers);
    }

    int renders = 0;
    std::int64_t pixels = 0;
    bool fail = false;
    std::function<void()> nested; // runs once inside the next render
};

class ViewerTest : public testing::Test {
  protected:
    void SetUp() override {
        set = plugin.newParameters();
        plugin.declareParameters(*set);
        plugin.loadEngineState(*set);
        dialog = new ParamDialog(nullptr, wxID_ANY, "viewer", *set);
        panel = new ViewerPanel(dialog);
        panel->setViewer(std::make_unique<Nw::Host::Aperture::Viewer>(panel, plugin, *set));
        viewer = panel->viewer();
        dialog->setViewer(viewer);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        dialog->SetSizer(sizer);
        dialog->SetClientSize(kWidth + 4, kHeight + 4); // a draw rectangle of kWidth x kHeight
        dialog->Layout();
        panel->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
            ++paints;
            e.Skip();
        });
        dialog->Show();
        paint();
    }
    void TearDown() override {
        dialog->Destroy();
        wxYield();
    }

    // Repaints the panel and waits for the paint to happen.
    void paint() {
        const int before = paints;
        panel->Refresh(false);
        panel->Update();
        for (int i = 0; i < 200 && paints == before; ++i) {
            wxYield();
            wxMilliSleep(5);
        }
        ASSERT_GT(paints, before) << "no paint arrived";
    }
    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(panel);
        panel->HandleWindowEvent(event);
    }
    void mouse(wxEventType type, int x, int y, bool down) {
        wxMouseEvent event(type);
        event.SetPosition({x, y});
        event.SetLeftDown(down);
        event.SetEventObject(panel);
        panel->HandleWindowEvent(event);
    }
    // A drag with the left button from one point to another.
    void drag(wxPoint from, wxPoint to) {
        mouse(wxEVT_LEFT_DOWN, from.x, from.y, true);
        mouse(wxEVT_MOTION, (from.x + to.x) / 2, (from.y + to.y) / 2, true);
        mouse(wxEVT_MOTION, to.x, to.y, true);
        mouse(wxEVT_LEFT_UP, to.x, to.y, false);
    }

    static constexpr int kWidth = 200, kHeight = 150; // the portrait is 300 x 200
    PortraitPlugin plugin;
    std::unique_ptr<Nw::Host::Aperture::Parameters> set;
    ParamDialog* dialog = nullptr;
    ViewerPanel* panel = nullptr;
    ViewerBase* viewer = nullptr;
    int paints = 0;
};

TEST_F(ViewerTest, FitsThePictureAndStepsTheZoom) {
    // 200 / 300 and 150 / 200: the width decides; the picture is centred.
    EXPECT_DOUBLE_EQ(viewer->zoom(), 200.0 / 300.0);
    EXPECT_EQ(viewer->panX(), 0);
    EXPECT_EQ(viewer->panY(), (150 - 133) / 2);
    EXPECT_EQ(viewer->imageWidth(), 200);
    EXPECT_EQ(panel->lastState(), ViewerBase::StateCurrent);
    EXPECT_EQ(plugin.renders, 1);
    EXPECT_DOUBLE_EQ(viewer->zoomParam().value.real(), 100 * 200.0 / 300.0);

    const std::pair<int, double> steps[] = {
        {wxID_ZOOM_IN, 1},  {wxID_ZOOM_IN, 2},    {wxID_ZOOM_IN, 3},        {wxID_ZOOM_OUT, 2},
        {wxID_ZOOM_OUT, 1}, {wxID_ZOOM_OUT, 0.5}, {wxID_ZOOM_OUT, 1.0 / 3}, {wxID_ZOOM_IN, 0.5}};
    for (const auto& [id, want] : steps) {
        command(id);
        EXPECT_DOUBLE_EQ(viewer->zoom(), want);
    }
    paint();
    EXPECT_EQ(viewer->imageWidth(), 150); // rendered at half size
    EXPECT_FLOAT_EQ(plugin.scale(), 0.5f);

    viewer->setZoom(20);
    EXPECT_DOUBLE_EQ(viewer->zoom(), 8);
    EXPECT_DOUBLE_EQ(viewer->zoomParam().value.real(), 800);
    command(wxID_ZOOM_FIT);
    paint();
    EXPECT_DOUBLE_EQ(viewer->zoom(), 200.0 / 300.0);
}

TEST_F(ViewerTest, APanRendersOnlyWhatItUncovers) {
    command(wxID_ZOOM_IN);
    command(wxID_ZOOM_IN); // 200 %: a 100 x 75 part of the picture, rendered at full size
    paint();
    const int renders = plugin.renders;
    const std::int64_t pixels = plugin.pixels;
    const VRect before = static_cast<Nw::Host::Aperture::Viewer*>(viewer)->outputBounds();

    const int panX = viewer->panX(), panY = viewer->panY();
    drag({100, 80}, {80, 70}); // the picture moves 20 x 10 window pixels left and up
    EXPECT_EQ(viewer->panX(), panX - 20);
    EXPECT_EQ(viewer->panY(), panY - 10);
    paint();
    EXPECT_GT(plugin.renders, renders);
    // Only the strips the pan uncovered: far less than the visible part.
    EXPECT_LT(plugin.pixels - pixels, before.width() * before.height() / 2);

    // Back where it was: the kept output covers it, nothing renders.
    const int afterPan = plugin.renders;
    drag({80, 70}, {100, 80});
    paint();
    EXPECT_EQ(plugin.renders, afterPan);
}

TEST_F(ViewerTest, SamplesThePixelShownAtAWindowPoint) {
    command(Nw::Host::Param::ID_SHOW_ORIGINAL); // the source: the backing at the top left
    paint();
    float c[4];
    // The picture starts at the draw rectangle's origin, 2 pixels in, plus the pan.
    ASSERT_TRUE(viewer->samplePixel(viewer->panX() + 2, viewer->panY() + 2, c));
    EXPECT_GT(c[1], c[0]); // green backing
    EXPECT_GT(c[1], c[2]);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
    EXPECT_FALSE(viewer->samplePixel(viewer->panX() + 1, viewer->panY() + 1, c));
    EXPECT_EQ(c[1], 0.0f);
}

TEST_F(ViewerTest, APanCannotMoveThePictureOutOfView) {
    drag({100, 80}, {900, 900});
    paint();
    EXPECT_EQ(viewer->panX(), kWidth - 1); // one column stays in view
    EXPECT_EQ(viewer->panY(), kHeight - 1);
}

TEST_F(ViewerTest, AParameterChangeRendersAgain) {
    const int renders = plugin.renders;
    set->setFloat(3, kParamSoftenMatte);
    Nw::Host::Param::postParamEvent(dialog, Nw::Host::Param::EVT_PARAM_CHANGED, kParamSoftenMatte,
                                    &set->param(kParamSoftenMatte));
    EXPECT_TRUE(viewer->needsRender());
    paint();
    EXPECT_EQ(plugin.renders, renders + 1);
    paint(); // nothing changed: no render
    EXPECT_EQ(plugin.renders, renders + 1);
    // Undo with an empty history renders nothing.
    command(wxID_UNDO);
    EXPECT_FALSE(viewer->needsRender());
}

TEST_F(ViewerTest, APassThatFindsTheBuffersBusyLeavesItsRenderToIdleTime) {
    // A layout pass requested while a render runs (as from a box the render opened).
    plugin.nested = [this] { viewer->displayPreview(nullptr, {2, 2, kWidth, kHeight}); };
    viewer->markNeedsRender();
    paint();
    EXPECT_EQ(viewer->pendingLevel(), ViewerBase::PendingRender);
    const int renders = plugin.renders;
    viewer->markNeedsRender();
    for (int i = 0; i < 100 && viewer->pendingLevel() != ViewerBase::PendingNone; ++i) {
        wxWakeUpIdle();
        wxYield();
        wxMilliSleep(5);
    }
    EXPECT_EQ(viewer->pendingLevel(), ViewerBase::PendingNone);
    EXPECT_EQ(plugin.renders, renders + 1);
    EXPECT_FALSE(viewer->needsRender());
}

TEST_F(ViewerTest, ShowOriginalDrawsTheSourceWithoutRendering) {
    const int renders = plugin.renders;
    command(Nw::Host::Param::ID_SHOW_ORIGINAL);
    paint();
    EXPECT_EQ(panel->lastState(), ViewerBase::StateOriginal);
    EXPECT_TRUE(panel->contextMenu()->IsChecked(Nw::Host::Param::ID_SHOW_ORIGINAL));
    EXPECT_EQ(plugin.renders, renders);
    command(Nw::Host::Param::ID_SHOW_ORIGINAL);
    paint();
    EXPECT_EQ(panel->lastState(), ViewerBase::StateCurrent);
}

TEST_F(ViewerTest, AFailingRenderShowsRenderFailedUntilTheNextChange) {
    plugin.fail = true;
    viewer->markNeedsRender();
    wxTEST_DIALOG(paint(), wxExpectModal<wxMessageDialog>(wxID_OK).Describe("Viewer Error"));
    EXPECT_TRUE(viewer->renderFailed());
    EXPECT_EQ(panel->lastState(), ViewerBase::StateFailed);
    paint(); // the message in place of the picture, no render tried
    EXPECT_EQ(panel->lastState(), -1);

    plugin.fail = false;
    viewer->markNeedsRender();
    EXPECT_FALSE(viewer->renderFailed());
    paint();
    EXPECT_EQ(panel->lastState(), ViewerBase::StateCurrent);
}

// Caps Lock through the X server, as a user presses it.
class CapsLock {
  public:
    static bool available() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }
    CapsLock() { press(); }
    ~CapsLock() {
        if (wxGetKeyState(WXK_CAPITAL)) press();
    }
    static void press() {
        ASSERT_EQ(std::system("xdotool key Caps_Lock"), 0);
        for (int i = 0; i < 20; ++i) {
            wxYield();
            wxMilliSleep(5);
        }
    }
};

TEST_F(ViewerTest, CapsLockHoldsBackRefreshesUntilReleased) {
    if (!CapsLock::available()) GTEST_SKIP() << "xdotool is not installed";
    const int renders = plugin.renders;
    {
        CapsLock held;
        ASSERT_TRUE(wxGetKeyState(WXK_CAPITAL));
        viewer->markNeedsRender();
        paint();
        EXPECT_TRUE(panel->refreshDisabled());
        EXPECT_EQ(plugin.renders, renders);
    }
    // Released: the idle handler repaints, and that paint renders.
    for (int i = 0; i < 100 && plugin.renders == renders; ++i) {
        wxWakeUpIdle();
        wxYield();
        wxMilliSleep(5);
    }
    EXPECT_FALSE(panel->refreshDisabled());
    EXPECT_EQ(plugin.renders, renders + 1);
}

} // namespace
