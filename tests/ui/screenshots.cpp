// Screenshots of the tool windows as the real code draws them, for the documentation:
//   ui_screenshots DIR NAME   writes DIR/NAME.png of the tool window NAME (auto-mask,
//                             light-wrap, soften-matte, remove-noise, fine-tune); needs an X
//                             display, scripts/screenshots starts one and runs each window
// Each window is shown with its switch on, so its controls are enabled.

#include <wx/dcscreen.h>
#include <wx/wx.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "framework/wx/param_dialog.h"
#include "plugin/parameters.h"
#include "ui/fine_tune_window.h"
#include "ui/tool_window.h"
#include "ui/tool_windows.h"

namespace {

using namespace Nw::Host::Param;

// The main window's part, without a main window: changes go straight to the keying state.
class Host final : public ToolWindowHost {
  public:
    Host(wxWindow& main, Parameters& set, CVelkeyBridge& key) : main_(main), set_(set), key_(key) {}
    wxWindow& mainWindow() override { return main_; }
    CVelkeyBridge& keyingState() override { return key_; }
    ParamViewer* preview() override { return nullptr; }
    void parameterChanged(Index index) override { set_.valueChanged(index); }
    void toolWindowClosed(ToolKind) override {}

  private:
    wxWindow& main_;
    Parameters& set_;
    CVelkeyBridge& key_;
};

void settle() {
    for (int i = 0; i < 50; ++i) {
        wxYield();
        wxTheApp->ProcessIdle(); // closed windows are destroyed in idle time
        wxMilliSleep(10);
    }
}

bool capture(const wxWindow& window, const std::string& file) {
    const wxRect area = window.GetScreenRect();
    wxBitmap shot(area.GetSize());
    wxMemoryDC memory(shot);
    wxScreenDC screen;
    memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    memory.SelectObject(wxNullBitmap);
    return shot.SaveFile(file, wxBITMAP_TYPE_PNG);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ui_screenshots DIR NAME\n");
        return 2;
    }
    wxApp::SetInstance(new wxApp());
    int toolkitArgc = 1; // the folder is ours, not the toolkit's
    if (!wxEntryStart(toolkitArgc, argv)) {
        std::fprintf(stderr, "ui_screenshots: cannot open the X display\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();

    CVelkeyBridge key;
    VelkeyParameters<Parameters> set(nullptr, key);
    declareVelkeyParameters(set);
    set.setBool(true, kParamLightWrapEnable);
    set.setBool(true, kParamSoftenEnable);
    set.setFloat(3, kParamSoftenMatte);
    set.setInt(2, kParamGrainType);
    set.setFloat(20, kParamGrainTolerance);
    set.allChanged();
    // A fine-tune pick of a greenish edge colour, for the swatch.
    key.toolMode = CVelkeyBridge::kFineTuneColor;
    key.addSample(CVelkeyBridge::kStrokeStart, {30000, 42000, 26000, 65535});
    key.addSample(CVelkeyBridge::kStrokeEnd);

    // A plain backdrop so each window stands out.
    auto* screen =
        new wxFrame(nullptr, wxID_ANY, "screen", wxPoint(0, 0), wxSize(1280, 1024), wxBORDER_NONE);
    screen->SetBackgroundColour(wxColour(70, 74, 80));
    screen->Show();
    Host host(*screen, set, key);
    ToolWindows tools(host, set);

    const std::pair<ToolKind, const char*> windows[] = {
        {ToolKind::AutoMask, "auto-mask"},       {ToolKind::LightWrap, "light-wrap"},
        {ToolKind::SoftenMatte, "soften-matte"}, {ToolKind::RemoveNoise, "remove-noise"},
        {ToolKind::FineTune, "fine-tune"},
    };
    const auto chosen = std::find_if(std::begin(windows), std::end(windows), [&](const auto& w) {
        return w.second == std::string(argv[2]);
    });
    int rc = 0;
    if (chosen == std::end(windows)) {
        std::fprintf(stderr, "ui_screenshots: no tool window named %s\n", argv[2]);
        rc = 2;
    } else {
        const ToolKind kind = chosen->first;
        set.setText("24 24", ToolWindows::positionParam(kind));
        tools.open(kind);
        if (FineTuneFrame* fineTune = tools.fineTune()) fineTune->strokeApplied();
        settle();
        const std::string file = std::string(argv[1]) + "/" + argv[2] + ".png";
        if (capture(*tools.window(kind), file))
            std::printf("%s\n", file.c_str());
        else
            rc = 1;
        tools.closeAll();
    }
    screen->Destroy();
    settle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
