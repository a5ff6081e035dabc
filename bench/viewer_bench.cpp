// The viewer's redraw of a 1600 x 1067 view of the generated 24-megapixel green-screen picture,
// beside the bare preview render of the same region in the same run, so that the window's own
// share shows: fitted after a parameter change, at 200 % after a parameter change, and at
// 200 % panning inside what is already rendered. Real time: drawing goes through the X server.
// Needs an X display (xvfb-run -s "-screen 0 1920x1200x24" build/bench/viewer_bench).

#include <benchmark/benchmark.h>
#include <wx/wx.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "bench/bench_plugin.h"
#include "framework/host/host.h"
#include "framework/wx/host_viewer.h"
#include "framework/wx/viewer_panel.h"
#include "plugin/parameters.h"
#include "plugin/velkey_plugin.h"

namespace {

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;
using Plugin = VelkeyPlugin<Nw::Host::Aperture::Host>;

constexpr int kViewWidth = 1600, kViewHeight = 1067;

struct Scene {
    BenchPlugin plugin;
    std::unique_ptr<Nw::Host::Aperture::Parameters> set;
    wxFrame* frame = nullptr;
    Nw::Host::Param::ViewerPanel* panel = nullptr;
    Nw::Host::Aperture::Viewer* viewer = nullptr;
    const wxRect rect{2, 2, kViewWidth, kViewHeight};

    Scene() {
        set = plugin.newParameters();
        plugin.declareParameters(*set);
        set->setBool(true, kParamSoftenEnable);
        set->setFloat(5, kParamSoftenMatte);
        set->setBool(true, kParamLightWrapEnable);

        frame = new wxFrame(nullptr, wxID_ANY, "viewer bench");
        panel = new Nw::Host::Param::ViewerPanel(frame);
        auto owned = std::make_unique<Nw::Host::Aperture::Viewer>(panel, plugin, *set);
        viewer = owned.get();
        panel->setViewer(std::move(owned));
        frame->SetClientSize(kViewWidth + 4, kViewHeight + 4);
        frame->Show();
        for (int i = 0; i < 20; ++i)
            wxYield();
        draw(); // the first pass builds the automatic key
    }
    int draw() {
        wxClientDC dc(panel);
        return viewer->displayPreview(&dc, rect);
    }
    // The region a 200 % view shows around the picture's centre, at full size.
    void zoom200() {
        viewer->resetView();
        draw();
        viewer->setZoom(2);
        draw();
    }
};

Scene& scene() {
    static Scene* s = new Scene;
    return *s;
}

// The bare preview render of the viewer's current visible region from its current input.
void renderLikeTheViewer(Scene& s, const VRect& region, const ImageBuffer& input,
                         ImageBuffer& output) {
    const auto prepared = s.plugin.beginRender(*s.set, region);
    s.plugin.prepareRender(*s.set, region, prepared);
    s.plugin.render(*s.set, input, output, region, {});
}

void bareRender(benchmark::State& state, bool at200) {
    Scene& s = scene();
    if (at200)
        s.zoom200();
    else {
        s.viewer->resetView();
        s.draw();
    }
    const VRect region = s.viewer->outputBounds();
    ImageBuffer input;
    s.plugin.fillImage(input, s.plugin.scale());
    ImageBuffer output;
    output.allocate(region, 8, 4, true);
    for (auto _ : state) {
        renderLikeTheViewer(s, region, input, output);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(region.width()) + " x " + std::to_string(region.height()));
}

void viewerAfterChange(benchmark::State& state, bool at200) {
    Scene& s = scene();
    if (at200)
        s.zoom200();
    else {
        s.viewer->resetView();
        s.draw();
    }
    for (auto _ : state) {
        s.viewer->markNeedsRender();
        s.draw();
    }
    const VRect& r = s.viewer->outputBounds();
    state.SetLabel(std::to_string(r.width()) + " x " + std::to_string(r.height()));
}

void BM_BarePreviewRender_Fit(benchmark::State& state) {
    bareRender(state, false);
}
void BM_ViewerRedraw_FitAfterChange(benchmark::State& state) {
    viewerAfterChange(state, false);
}
void BM_BarePreviewRender_200(benchmark::State& state) {
    bareRender(state, true);
}
void BM_ViewerRedraw_200AfterChange(benchmark::State& state) {
    viewerAfterChange(state, true);
}

// Panning back and forth by 16 window pixels inside what is already rendered.
void BM_ViewerRedraw_200CachedPan(benchmark::State& state) {
    Scene& s = scene();
    s.zoom200();
    const int x = s.viewer->panX(), y = s.viewer->panY();
    s.viewer->setPan(x - 16, y - 16);
    s.draw(); // grows the output once
    bool left = false;
    for (auto _ : state) {
        s.viewer->setPan(left ? x - 16 : x, left ? y - 16 : y);
        left = !left;
        s.draw();
    }
}

BENCHMARK(BM_BarePreviewRender_Fit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewerRedraw_FitAfterChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BarePreviewRender_200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewerRedraw_200AfterChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewerRedraw_200CachedPan)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "viewer_bench: cannot open the X display (run it under xvfb-run)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
