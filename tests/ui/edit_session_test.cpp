// The editing window's session on the real effect over in-memory pictures, driven by real
// clicks and keys while the session runs: the version buttons switch pictures that keep their
// own settings, OK exports every picture behind the progress dialog and ends the session, and
// Cancel, Escape, the close box and Cancel in the progress dialog cancel it.

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "framework/wx/export_progress.h"
#include "host/session_fakes.h"
#include "plugin/parameters.h"
#include "ui/edit_session.h"
#include "ui/velkey_ui.h"

namespace {

using namespace Nw::Host::Aperture;
using namespace Nw::Host::Aperture::Testing;
using Nw::Host::ImageBuffer;
using Nw::Host::Param::ExportProgressDialog;

class Api final : public ApiManager {
  public:
    explicit Api(EditManager& manager) : manager_(manager) {}
    EditManager* editManager() override { return &manager_; }

  private:
    EditManager& manager_;
};

// Writes wait until released, so that the progress dialog can be seen and cancelled.
class SlowFiles final : public FakeImageFiles {
  public:
    void write(const std::filesystem::path& path, const ImageBuffer& image) override {
        for (int i = 0; i < 500 && holdWrites && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        FakeImageFiles::write(path, image);
    }
    bool holdWrites = false;
    std::atomic<bool> released{false};
};

template <class Window> Window* topWindow() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* found = dynamic_cast<Window*>(w); found && found->IsShown()) return found;
    return nullptr;
}

void clickOn(wxWindow* control) {
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->IsEnabled());
    control->GetParent()->Raise();
    const wxRect r = control->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
    sim.MouseClick();
}

class EditSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            const std::string path = "picture" + std::to_string(i) + ".png";
            files.files[path] = picture(64, 48, 8, false, 150 + i * 20);
            manager.paths.push_back(path);
        }
        ASSERT_TRUE(session.startToolkit());
        plugin = std::make_unique<VelkeyApertureEditPlugin>(files, &session.view());
        plugin->initWithAPIManager(api);
        plugin->beginEditSession();
    }

    // Runs the session; each step runs on the main thread once the previous one returned and
    // the events it caused were handled (a step returning false is tried again, for a while).
    ExportEnd run(std::vector<std::function<bool()>> steps) {
        std::size_t next = 0;
        int tries = 0;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (next >= steps.size()) return;
            if (steps[next]() || ++tries > 200) {
                EXPECT_LE(tries, 200) << "step " << next << " never came true";
                ++next;
                tries = 0;
            }
        });
        timer.Start(30);
        const ExportEnd end = session.run(*plugin);
        timer.Stop();
        EXPECT_EQ(next, steps.size()) << "the session ended before its last step";
        return end;
    }

    static VelkeyUIAperture* window() { return topWindow<VelkeyUIAperture>(); }
    static std::function<bool()> click(int id) {
        return [id] {
            VelkeyUIAperture* w = window();
            if (w == nullptr) return false;
            clickOn(w->FindWindow(id));
            return true;
        };
    }
    // The backdrop blur of the picture shown, as its control and its parameter hold it.
    static double blurShown() {
        const double value = window()->parameters().getFloat(kParamBackdropBlur);
        double shown = -1;
        static_cast<wxTextCtrl*>(window()->FindWindow(ID_BACKDROP_BLUR + 1))
            ->GetValue()
            .ToDouble(&shown);
        EXPECT_DOUBLE_EQ(shown, value);
        return value;
    }
    static std::function<bool()> setBlur(double value) {
        return [value] {
            auto* text = static_cast<wxTextCtrl*>(window()->FindWindow(ID_BACKDROP_BLUR + 1));
            text->SetValue(wxString::Format("%g", value));
            wxCommandEvent enter(wxEVT_TEXT_ENTER, text->GetId());
            enter.SetEventObject(text);
            text->HandleWindowEvent(enter);
            return true;
        };
    }

    FakeEditManager manager{{}};
    SlowFiles files;
    Api api{manager};
    EditWindowSession session;
    std::unique_ptr<VelkeyApertureEditPlugin> plugin;
};

TEST_F(EditSessionTest, VersionButtonsSwitchPicturesThatKeepTheirOwnSettings) {
    std::vector<double> seen;
    std::vector<bool> previousEnabled, nextEnabled;
    // Once the picture shown is version's (a click is handled a little later).
    const auto look = [&](std::size_t version) {
        return [&, version] {
            if (window() == nullptr || plugin->host().currentVersion() != version) return false;
            seen.push_back(blurShown());
            previousEnabled.push_back(window()->FindWindow(ID_PREVIOUS_VERSION)->IsEnabled());
            nextEnabled.push_back(window()->FindWindow(ID_NEXT_VERSION)->IsEnabled());
            return true;
        };
    };
    // A picture shown for the first time starts from the settings of the one shown before.
    const ExportEnd end = run({
        look(0),
        setBlur(40),
        click(ID_NEXT_VERSION),
        look(1),
        setBlur(25),
        click(ID_NEXT_VERSION),
        look(2),
        setBlur(10),
        click(ID_PREVIOUS_VERSION),
        look(1),
        click(ID_PREVIOUS_VERSION),
        look(0),
        click(ID_NEXT_VERSION),
        click(ID_NEXT_VERSION),
        look(2),
        click(wxID_OK),
    });
    EXPECT_EQ(end, ExportEnd::Ended);
    EXPECT_EQ(seen, (std::vector<double>{0, 40, 25, 25, 40, 10}));
    EXPECT_EQ(previousEnabled, (std::vector<bool>{false, true, true, true, false, true}));
    EXPECT_EQ(nextEnabled, (std::vector<bool>{true, true, false, true, true, false}));

    // Each picture was exported with its own settings, and the session ended.
    EXPECT_EQ(manager.ended, 1);
    EXPECT_EQ(manager.cancelled, 0);
    EXPECT_EQ(files.writes, manager.paths);
    Host& host = plugin->host();
    EXPECT_EQ(host.ensureParameterSet(0).getFloat(kParamBackdropBlur), 40);
    EXPECT_EQ(host.ensureParameterSet(1).getFloat(kParamBackdropBlur), 25);
    EXPECT_EQ(host.ensureParameterSet(2).getFloat(kParamBackdropBlur), 10);
    EXPECT_EQ(topWindow<VelkeyUIAperture>(), nullptr); // the window is gone
}

TEST_F(EditSessionTest, CancelEscapeCloseAndCancelWhileExportingCancelTheSession) {
    const std::pair<const char*, std::vector<std::function<bool()>>> ways[] = {
        {"Cancel", {click(wxID_CANCEL)}},
        {"Escape", {[] {
             window()->Raise();
             window()->FindWindow(ID_BACKDROP_BLUR + 1)->SetFocus();
             wxUIActionSimulator().Char(WXK_ESCAPE);
             return true;
         }}},
        {"close box", {[] {
             window()->Close();
             return true;
         }}},
        {"Cancel in the progress dialog",
         {click(wxID_OK),
          [this] {
              ExportProgressDialog* progress = topWindow<ExportProgressDialog>();
              if (progress == nullptr || !progress->IsModal()) return false;
              clickOn(progress->cancelButton());
              return true;
          },
          [this] {
              if (!topWindow<ExportProgressDialog>()->cancelRequested()) return false;
              files.released = true;
              return true;
          }}},
    };
    for (const auto& [what, steps] : ways) {
        SCOPED_TRACE(what);
        plugin->beginEditSession();
        manager.cancelled = 0;
        files.writes.clear();
        files.holdWrites = true;
        files.released = false;
        std::vector<std::function<bool()>> script{[] { return window() != nullptr; }};
        script.insert(script.end(), steps.begin(), steps.end());
        EXPECT_EQ(run(script), ExportEnd::Cancelled);
        EXPECT_EQ(manager.cancelled, 1);
        EXPECT_EQ(manager.ended, 0);
        EXPECT_EQ(topWindow<VelkeyUIAperture>(), nullptr);
    }
}

} // namespace

namespace {

// Opened for a photo editor's layer, the window asks what the layer gets and where; OK hands
// the answers back and exports what was chosen.
TEST_F(EditSessionTest, LayerChoicesAreAskedAndOkExportsWhatWasChosen) {
    LayerChoices choices{.transparent = false, .newLayer = false};
    session.offerLayerChoices(&choices);
    bool shownAsGiven = false;
    const ExportEnd end = run({
        [&] {
            if (window() == nullptr) return false;
            auto* result = static_cast<wxChoice*>(window()->FindWindow(ID_LAYER_RESULT));
            auto* newLayer = static_cast<wxCheckBox*>(window()->FindWindow(ID_NEW_LAYER));
            shownAsGiven =
                result && newLayer && result->GetSelection() == 0 && !newLayer->GetValue();
            if (result) result->SetSelection(1);
            return true;
        },
        click(ID_NEW_LAYER),
        [] { return static_cast<wxCheckBox*>(window()->FindWindow(ID_NEW_LAYER))->GetValue(); },
        click(wxID_OK),
    });
    EXPECT_TRUE(shownAsGiven);
    EXPECT_EQ(end, ExportEnd::Ended);
    EXPECT_TRUE(choices.transparent);
    EXPECT_TRUE(choices.newLayer);
    EXPECT_TRUE(plugin->effect().transparentExport());
}

} // namespace
