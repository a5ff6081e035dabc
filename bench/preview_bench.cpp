// What a person feels in the editing window: on the generated 24-megapixel green-screen
// picture in a 1600 x 1067 preview with soften matte and light wrap on, the time from a tool
// stroke's release to the refreshed preview, and from a slider step to the refreshed preview.
// The real main window does the work (its stroke handling, its parameter events, the viewer's
// drawing pass through the X server); counters split each time into the part before the
// preview's repaint (stroke or change handling) and the repaint (render and draw). Fitted (the
// picture reduced to the view) and at 100 % (a full-size region of the picture). Real time.
// Needs an X display big enough for the window:
//   xvfb-run -s "-screen 0 2560x1600x24" build/bench/preview_bench

#include <benchmark/benchmark.h>
#include <wx/slider.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "bench/bench_plugin.h"
#include "framework/wx/viewer_panel.h"
#include "plugin/parameters.h"
#include "ui/tool_window.h"
#include "ui/velkey_ui.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kViewWidth = 1600, kViewHeight = 1067;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

struct Window {
    BenchPlugin plugin;
    std::unique_ptr<BenchPlugin::Parameters> set;
    VelkeyUIAperture* window = nullptr;
    Nw::Host::Param::ViewerPanel* panel = nullptr;

    Window() {
        set = plugin.newParameters();
        plugin.declareParameters(*set);
        set->setBool(true, kParamSoftenEnable);
        set->setFloat(5, kParamSoftenMatte);
        set->setBool(true, kParamLightWrapEnable);
        set->allChanged();
        window = new VelkeyUIAperture(nullptr, plugin, *set);
        panel = window->previewPanel();
        window->Show();
        // The preview's client area: the view and its 2-pixel frame.
        const wxSize grow = wxSize(kViewWidth + 4, kViewHeight + 4) - panel->GetClientSize();
        window->SetClientSize(window->GetClientSize() + grow);
        window->Layout();
        settle();
        if (panel->GetClientSize() != wxSize(kViewWidth + 4, kViewHeight + 4))
            std::fprintf(stderr, "preview_bench: the preview is %d x %d, not %d x %d\n",
                         panel->GetClientSize().x - 4, panel->GetClientSize().y - 4, kViewWidth,
                         kViewHeight);
        repaint(); // the first pass builds the automatic key
    }
    static void settle() {
        for (int i = 0; i < 20; ++i) {
            wxYield();
            wxMilliSleep(5);
        }
    }
    // The repaint the change asked for, now: the drawing pass renders what is out of date.
    void repaint() {
        panel->Refresh(false);
        panel->Update();
    }
    void fit() {
        window->hostViewer().resetView();
        repaint();
    }
    void at100() {
        fit();
        window->hostViewer().setZoom(1);
        repaint();
    }
};

Window& scene() {
    static Window* w = new Window;
    return *w;
}

void label(benchmark::State& state) {
    const Nw::Host::VRect& r = scene().window->hostViewer().outputBounds();
    state.SetLabel(std::to_string(r.width()) + " x " + std::to_string(r.height()) + " rendered");
}

void report(benchmark::State& state, double before, double refresh) {
    const double n = double(state.iterations());
    state.counters["handling_ms"] = before / n * 1000;
    state.counters["refresh_ms"] = refresh / n * 1000;
    label(state);
}

// A clean-background stroke of three picks on the backing; the clock runs from the release.
void strokeToRefresh(benchmark::State& state, bool full) {
    Window& w = scene();
    full ? w.at100() : w.fit();
    w.plugin.bridge.toolMode = VelkeyWrapper::kCleanBackground;
    ToolStroke stroke;
    stroke.hasSample = true;
    double before = 0, refresh = 0;
    int k = 0;
    for (auto _ : state) {
        for (int phase : {ToolStroke::Press, ToolStroke::Drag, ToolStroke::Drag}) {
            stroke.phase = phase;
            for (int c = 0; c < 3; ++c)
                stroke.sample[c] = std::uint16_t(w.plugin.backing[c] + float((k++ % 7) * 40));
            stroke.sample[3] = 65535;
            w.window->applyToolStroke(stroke);
        }
        stroke.phase = ToolStroke::Release;
        stroke.hasSample = false;
        const Clock::time_point t0 = Clock::now();
        w.window->applyToolStroke(stroke);
        const Clock::time_point t1 = Clock::now();
        w.repaint();
        const Clock::time_point t2 = Clock::now();
        stroke.hasSample = true;
        before += seconds(t0, t1);
        refresh += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t2));
    }
    report(state, before, refresh);
}

// One step of the Soften Matte window's slider, back and forth.
void sliderToRefresh(benchmark::State& state, bool full) {
    Window& w = scene();
    full ? w.at100() : w.fit();
    w.window->showToolWindow(ToolKind::SoftenMatte, true);
    auto* slider = wxDynamicCast(wxWindow::FindWindowById(ID_SOFTEN + 2), wxSlider);
    if (slider == nullptr) {
        state.SkipWithError("no Soften Matte slider");
        return;
    }
    const int from = slider->GetValue();
    const double soften = w.set->getFloat(kParamSoftenMatte);
    double before = 0, refresh = 0;
    bool up = true;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        // An arrow key on the slider: it moves, then reports the step.
        slider->SetValue(up ? from + 1 : from);
        wxScrollEvent step(up ? wxEVT_SCROLL_LINEUP : wxEVT_SCROLL_LINEDOWN, slider->GetId(),
                           slider->GetValue());
        step.SetEventObject(slider);
        slider->HandleWindowEvent(step);
        const Clock::time_point t1 = Clock::now();
        if (up && w.set->getFloat(kParamSoftenMatte) == soften) {
            state.SkipWithError("the slider step changed nothing");
            break;
        }
        w.repaint();
        const Clock::time_point t2 = Clock::now();
        up = !up;
        before += seconds(t0, t1);
        refresh += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t2));
    }
    w.window->showToolWindow(ToolKind::SoftenMatte, false);
    report(state, before, refresh);
}

// The same repaint with nothing changed but the render asked for: what the window's drawing
// pass costs by itself.
void renderToRefresh(benchmark::State& state, bool full) {
    Window& w = scene();
    full ? w.at100() : w.fit();
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        w.window->hostViewer().markNeedsRender();
        w.repaint();
        state.SetIterationTime(seconds(t0, Clock::now()));
    }
    label(state);
}

void BM_StrokeReleaseToPreview_Fit(benchmark::State& state) {
    strokeToRefresh(state, false);
}
void BM_StrokeReleaseToPreview_100(benchmark::State& state) {
    strokeToRefresh(state, true);
}
void BM_SliderStepToPreview_Fit(benchmark::State& state) {
    sliderToRefresh(state, false);
}
void BM_SliderStepToPreview_100(benchmark::State& state) {
    sliderToRefresh(state, true);
}

void BM_RenderOnlyToPreview_Fit(benchmark::State& state) {
    renderToRefresh(state, false);
}
void BM_RenderOnlyToPreview_100(benchmark::State& state) {
    renderToRefresh(state, true);
}

BENCHMARK(BM_RenderOnlyToPreview_Fit)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RenderOnlyToPreview_100)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StrokeReleaseToPreview_Fit)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StrokeReleaseToPreview_100)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SliderStepToPreview_Fit)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SliderStepToPreview_100)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "preview_bench: cannot open the X display (run it under xvfb-run)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
