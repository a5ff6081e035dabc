// A scripted editing session on the green-screen portrait, in the window `velkey edit` opens,
// through real mouse and keyboard events: pick the backing with the point tool, brush "clean
// background" over the backing beside the subject and "clean foreground" over the shirt,
// soften, switch light wrap on, add a backdrop and move it, undo and redo the move, OK. The
// file written must be what `velkey key --preset` writes with the parameters the window ended
// with: the window and the batch agree.

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hostapp/defaults_file.h"
#include "hostapp/file_library.h"
#include "hostapp/key_command_fixture.h"
#include "hostapp/oiio_image_files.h"
#include "plugin/parameters.h"
#include "ui/edit_session.h"
#include "ui/image_lists.h"
#include "ui/image_preview.h"
#include "ui/tool_window.h"
#include "ui/velkey_ui.h"

namespace {

using Nw::Host::Aperture::ExportEnd;
using Step = std::function<bool()>; // false: not yet, try again at the next tick

VelkeyUIAperture* window() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* found = dynamic_cast<VelkeyUIAperture*>(w); found && found->IsShown())
            return found;
    return nullptr;
}

Nw::Host::Param::Parameters& shown() {
    return window()->parameters();
}

// The screen point over the picture at fractions fx, fy of its width and height.
wxPoint onPicture(double fx, double fy) {
    Nw::Host::Param::ViewerBase& viewer = window()->hostViewer();
    double x = fx * viewer.imageWidth(), y = fy * viewer.imageHeight();
    viewer.windowToImage(x, y, false);
    return window()->previewPanel()->ClientToScreen(wxPoint(int(x), int(y)));
}

class EditSessionScript : public KeyCommand {
  protected:
    static void SetUpTestSuite() {} // the display stays: the window is on it
    void SetUp() override {
        KeyCommand::SetUp();
        setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
        original = sample("portrait-green.png");
        wxImage backdrop(320, 200);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                backdrop.SetRGB(x, y, 240 - y / 2, 200 - x / 4, 80 + y / 2);
        ASSERT_TRUE(backdrop.SaveFile(path("backdrop.png").string(), wxBITMAP_TYPE_PNG));
    }

    // Runs the session until OK or Cancel, one step per tick of a timer.
    ExportEnd run(VelkeyApertureEditPlugin& plugin, EditWindowSession& session,
                  const std::vector<Step>& steps) {
        std::size_t next = 0;
        int tries = 0;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (next >= steps.size() || window() == nullptr) return;
            if (steps[next]() || ++tries > 300) {
                EXPECT_LE(tries, 300) << "step " << next << " never came true";
                ++next;
                tries = 0;
            }
        });
        timer.Start(20);
        const ExportEnd end = session.run(plugin);
        timer.Stop();
        EXPECT_EQ(next, steps.size()) << "the session ended before its last step";
        return end;
    }

    // A real click on the control with that id, then wait until done says it took effect.
    static std::vector<Step> click(int id, std::function<bool()> done) {
        return {[id] {
                    wxWindow* control = window()->FindWindow(id);
                    if (control == nullptr) control = wxWindow::FindWindowById(id);
                    EXPECT_NE(control, nullptr) << id;
                    if (control == nullptr) return true;
                    const wxRect r = control->GetScreenRect();
                    wxUIActionSimulator sim;
                    sim.MouseMove(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
                    sim.MouseClick();
                    return true;
                },
                std::move(done)};
    }
    // A drag over the picture through the given points, each reached before the next move.
    static std::vector<Step> drag(std::vector<std::pair<double, double>> points) {
        std::vector<Step> steps;
        auto moveTo = [](double fx, double fy) {
            return std::vector<Step>{[=] {
                                         wxUIActionSimulator().MouseMove(onPicture(fx, fy));
                                         return true;
                                     },
                                     [=] { return wxGetMousePosition() == onPicture(fx, fy); }};
        };
        for (std::size_t i = 0; i < points.size(); ++i) {
            for (Step& s : moveTo(points[i].first, points[i].second))
                steps.push_back(std::move(s));
            if (i == 0) {
                steps.push_back([] { return wxUIActionSimulator().MouseDown(), true; });
                steps.push_back([] { return window()->previewPanel()->HasCapture(); });
            }
        }
        steps.push_back([] { return wxUIActionSimulator().MouseUp(), true; });
        steps.push_back([] { return !window()->previewPanel()->HasCapture(); });
        return steps;
    }
    static std::vector<Step> keyPress(int keycode, int modifiers, std::function<bool()> done) {
        return {[=] {
                    window()->previewPanel()->SetFocus();
                    wxUIActionSimulator().Char(keycode, modifiers);
                    return true;
                },
                std::move(done)};
    }
    static bool tool(int which) {
        return window()
                   ->previewPanel()
                   ->ownParam(VekImagePreview::kCurrentControl)
                   .value.integer() == which;
    }

    fs::path original;
};

// The edit session of the window on one picture, as `velkey edit` makes it.
struct BegunSession {
    explicit BegunSession(const fs::path& picture) : library({picture}, std::nullopt, defaults) {}
    // Starts the toolkit and begins the plug-in's session; false when either fails.
    bool begin() {
        if (!window.startToolkit()) return false;
        plugin.emplace(files, &window.view());
        if (!plugin->initWithAPIManager(api)) return false;
        plugin->beginEditSession();
        return true;
    }

    DefaultsFile defaults{DefaultsFile::location(kEffectDefaultsName)};
    FileLibrary library;
    LibraryApi api{library};
    OiioImageFiles files;
    EditWindowSession window;
    std::optional<VelkeyApertureEditPlugin> plugin;
};

TEST_F(EditSessionScript, TheWindowWritesWhatTheBatchWritesWithItsParameters) {
    BegunSession begun(original);
    ASSERT_TRUE(begun.begin());
    FileLibrary& library = begun.library;
    EditWindowSession& session = begun.window;
    VelkeyApertureEditPlugin& plugin = *begun.plugin;

    std::string moved, beforeMove;
    std::vector<Step> script;
    const auto add = [&](std::vector<Step> steps) {
        for (Step& s : steps)
            script.push_back(std::move(s));
    };
    const auto undoSteps = [&] { return shown().undoList().size(); };
    std::size_t steps = 0;
    const auto remember = [&] { return steps = undoSteps(), true; };
    const auto grew = [&] { return undoSteps() > steps; };

    add({[] { return window()->previewPanel()->viewer()->imageWidth() > 0; }});
    // The backing, with the point selection.
    add(click(ID_TOOL_SELECT, [] { return tool(kToolSelect); }));
    add(click(ID_SELECT_POINT, [] { return true; }));
    add({remember});
    add(drag({{0.05, 0.08}}));
    add({grew});
    // Clean background over the backing beside the subject, clean foreground over the shirt.
    add(click(ID_TOOL_SELECT + 1, [] { return tool(kToolCleanBG); }));
    add({remember});
    add(drag({{0.08, 0.45}, {0.14, 0.55}, {0.2, 0.62}}));
    add({grew});
    add(click(ID_TOOL_SELECT + 2, [] { return tool(kToolCleanFG); }));
    add({remember});
    add(drag({{0.4, 0.9}, {0.5, 0.92}, {0.6, 0.9}}));
    add({grew});
    // Soften by 4 in the Soften Matte window, typed (the keying state holds half of it, in
    // whole pixels).
    add(click(ID_MATTE_SETTINGS,
              [] { return wxWindow::FindWindowById(ID_SOFTEN + 1) != nullptr; }));
    add(click(ID_SOFTEN + 1, [] { return true; }));
    add({[] {
             auto* text = static_cast<wxTextCtrl*>(wxWindow::FindWindowById(ID_SOFTEN + 1));
             text->SelectAll();
             wxUIActionSimulator sim;
             sim.Text("4");
             sim.Char(WXK_RETURN);
             return true;
         },
         [] { return shown().getFloat(kParamSoftenMatte) == 4; }});
    add(click(ID_MATTE_SETTINGS,
              [] { return wxWindow::FindWindowById(ID_SOFTEN + 1) == nullptr; }));
    // Light wrap on.
    add(click(ID_LIGHTWRAP_ON, [] { return shown().getBool(kParamLightWrapEnable); }));
    // A backdrop, then moved.
    add({[&] {
        window()->backdropList().setFileChooser(
            [&](const wxString&, const wxString&) { return path("backdrop.png").string(); });
        return true;
    }});
    add(click(ID_BACKDROP_FRONT + 1, [] { return shown().getBool(kParamRenderAgainstBackdrop); }));
    add(click(ID_MOVE_BACKDROP, [] {
        return window()
                   ->previewPanel()
                   ->ownParam(VekImagePreview::kTransformBackdrop)
                   .value.integer() != 0;
    }));
    add(click(ID_TOOL_POSITION, [] { return tool(kToolMove); }));
    // Placed by hand, not scaled to fit.
    add(click(ID_SCALE_TO_FIT, [] { return !shown().getBool(kParamScaleToFit); }));
    // The render leaves the fitted placement in the transform text: wait until it settles.
    int same = 0;
    add({[&] {
        const std::string now = shown().getText(kParamBackdropTransform);
        same = now == beforeMove ? same + 1 : 0;
        beforeMove = now;
        return same >= 10;
    }});
    add(drag({{0.5, 0.5}, {0.55, 0.52}, {0.6, 0.55}}));
    add({[&] {
        moved = shown().getText(kParamBackdropTransform);
        return moved != beforeMove;
    }});
    // Undo and redo the move.
    // Undone, the backdrop is back where the render had placed it.
    add(keyPress('z', wxMOD_CONTROL, [&] {
        return shown().redoList().size() == 1 && shown().getText(kParamBackdropTransform) != moved;
    }));
    add(keyPress('z', wxMOD_CONTROL | wxMOD_SHIFT,
                 [&] { return shown().getText(kParamBackdropTransform) == moved; }));
    add(click(wxID_OK, [] { return true; }));

    ASSERT_EQ(run(plugin, session, script), ExportEnd::Ended);
    ASSERT_EQ(library.kept().size(), 1u);
    const fs::path result = library.kept().front();
    EXPECT_EQ(result, path("in") / "portrait-green (Velkey).png");

    // The parameters the picture was written with, as a preset for the batch.
    Nw::Host::Aperture::Parameters& set = plugin.host().ensureParameterSet(0);
    EXPECT_FALSE(set.getBool(kParamAutomaskEnable)); // the strokes' key, not a new mask
    EXPECT_TRUE(set.getBool(kParamLightWrapEnable));
    EXPECT_EQ(set.getFloat(kParamSoftenMatte), 4);
    EXPECT_EQ(set.getText(kParamBackdropTransform), moved);
    set.savePreset(path("window.preset"), kVelkeyTitle, kVelkeyVersion);
    const support::ProgramResult batch =
        key({original.string(), "--preset", path("window.preset").string(), "--out",
             path("batch").string()});
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    EXPECT_TRUE(samePixels(result, path("batch") / "portrait-green (Velkey).png"));
}

// A cancel asked from outside the window (a signal in the terminal) first closes a dialog
// open over the window, then ends the session as Cancel does.
TEST_F(EditSessionScript, ACancelFromOutsideClosesTheOpenDialogThenCancels) {
    BegunSession begun(original);
    ASSERT_TRUE(begun.begin());
    FileLibrary& library = begun.library;
    EditWindowSession& session = begun.window;
    VelkeyApertureEditPlugin& plugin = *begun.plugin;
    bool asked = false;
    session.cancelWhen([&] { return asked; });

    wxDialog* open = nullptr;
    int answer = 0;
    const std::vector<Step> script{
        [] { return window()->previewPanel()->viewer()->imageWidth() > 0; },
        [&] {
            wxTheApp->CallAfter([&] {
                wxDialog dialog(window(), wxID_ANY, "A dialog");
                open = &dialog;
                answer = dialog.ShowModal();
                open = nullptr;
            });
            return true;
        },
        [&] { return open != nullptr && open->IsModal(); },
        [&] { return asked = true; },
    };
    EXPECT_EQ(run(plugin, session, script), ExportEnd::Cancelled);
    EXPECT_EQ(answer, wxID_CANCEL);
    EXPECT_TRUE(library.kept().empty());
    EXPECT_EQ(support::fileNames(path("in")), std::set<std::string>{"portrait-green.png"});
}

} // namespace
