#include "ui/edit_session.h"

#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/persist/toplevel.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "framework/system/exceptions.h"
#include "framework/wx/export_progress.h"
#include "framework/wx/session_window_view.h"
#include "ui/velkey_ui.h"

using Nw::Host::Aperture::ExportEnd;

namespace {

// The export could not run: the user is told, and the session ends without changes.
ExportEnd failed(VelkeyApertureEditPlugin& plugin, const std::string& why) {
    plugin.effect().messageBox(why, "Error",
                               Nw::Host::Aperture::MsgCritical | Nw::Host::Aperture::MsgOk);
    plugin.cancelEditSession();
    return ExportEnd::Cancelled;
}

// Keeps the window's size and place in file: restored now, saved by the toolkit when the window
// is destroyed, which must happen while this exists (the toolkit's own handler on the window's
// destruction saves and unregisters it; unregistering it earlier would leave that handler on a
// deleted object). The file is written when this goes. A file that cannot be read or written
// only costs the remembered size.
class RememberedWindow {
  public:
    RememberedWindow(wxTopLevelWindow& window, const std::filesystem::path& file) {
        if (file.empty()) return;
        std::error_code ignored;
        std::filesystem::create_directories(file.parent_path(), ignored);
        wxLogNull quiet;
        previous_ = wxConfigBase::Set(new wxFileConfig("velkey", wxEmptyString, file.string(),
                                                       wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
        window_ = &window;
        wxPersistentRegisterAndRestore(window_, "editing window");
    }
    ~RememberedWindow() {
        if (!window_) return;
        wxLogNull quiet;
        delete wxConfigBase::Set(previous_); // writes the file
    }
    RememberedWindow(const RememberedWindow&) = delete;
    RememberedWindow& operator=(const RememberedWindow&) = delete;

  private:
    wxTopLevelWindow* window_ = nullptr;
    wxConfigBase* previous_ = nullptr;
};

// Ends the newest of the toolkit's modal dialogs other than keep, the one whose loop runs (an
// older one's loop can only end after it). Native ones (message boxes, file choosers) run a
// loop of their own and stay until answered.
void endNewestModalDialog(const wxDialog* keep) {
    for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
        if (auto* dialog = dynamic_cast<wxDialog*>(*it);
            dialog != nullptr && dialog != keep && dialog->IsModal())
            return dialog->EndModal(wxID_CANCEL);
}

} // namespace

struct EditWindowSession::State {
    Nw::Host::Param::SessionWindowView view;
};

EditWindowSession::EditWindowSession() = default;

EditWindowSession::~EditWindowSession() {
    state_.reset();
    if (!started_) return;
    wxTheApp->OnExit();
    wxEntryCleanup();
}

bool EditWindowSession::startToolkit() {
    if (state_) return true;
    if (wxTheApp != nullptr) { // already running: the caller stops it
        state_ = std::make_unique<State>();
        return true;
    }
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return false;
    wxApp::SetInstance(new wxApp());
    static char programName[] = "velkey";
    char* argv[] = {programName, nullptr};
    int argc = 1; // the command line is ours, not the toolkit's
    if (!wxEntryStart(argc, argv)) return false;
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    // What the toolkit logs goes to standard error, not into a panel over the window: its TIFF
    // handler routes every libtiff message there, those of pictures the program's own reader
    // opens and recovers from too (a PNG at a ".tif" name, which it then reads by content).
    delete wxLog::SetActiveTarget(new wxLogStderr);
    state_ = std::make_unique<State>();
    started_ = true;
    return true;
}

Nw::Host::Aperture::SessionView& EditWindowSession::view() {
    if (!state_) throw Nw::Exception("EditWindowSession", "the toolkit is not started");
    return state_->view;
}

void EditWindowSession::setWording(std::function<std::string(std::string)> wording) {
    if (state_) state_->view.setWording(std::move(wording));
}

ExportEnd EditWindowSession::run(VelkeyApertureEditPlugin& plugin) {
    if (!state_) throw Nw::Exception("EditWindowSession", "the toolkit is not started");
    VelkeyApertureEditPlugin::Effect& effect = plugin.effect();
    effect.setInteractive(true);
    try {
        effect.prepareEditable(effect.currentVersion());
    } catch (const Nw::Exception& e) {
        effect.addError(e.message); // the window shows it; OK skips the version
    }

    auto* window = new VelkeyUIAperture(nullptr, effect, effect.currentParameters(), "Velkey");
    if (layerChoices_) window->addLayerChoices(layerChoices_->transparent, layerChoices_->newLayer);
    state_->view.setParent(window);
    std::optional<RememberedWindow> remembered;
    remembered.emplace(*window, windowState_);
    wxGUIEventLoop loop;
    // The idle timer: the toolkit's idle work (pending preview renders, the host's pending
    // errors) runs at least this often, not only after an event.
    wxTimer idleTimer;
    idleTimer.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxTheApp->ProcessIdle(); });
    ExportEnd end = ExportEnd::Cancelled;
    const auto done = [&] {
        idleTimer.Stop();
        window->Hide();
        loop.Exit();
    };
    const auto cancel = [&] {
        idleTimer.Stop();
        plugin.cancelEditSession();
        end = ExportEnd::Cancelled;
        done();
    };
    // A cancel asked from outside: the dialogs over the window go first, then the export or
    // the session, once this loop is the one running.
    wxTimer cancelWatch;
    cancelWatch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!cancelAsked_ || !cancelAsked_()) return;
        Nw::Host::Param::ExportProgressDialog* progress = state_->view.progressDialog();
        endNewestModalDialog(progress);
        if (progress != nullptr) return progress->requestCancel();
        if (wxEventLoopBase::GetActive() != &loop) return;
        cancelWatch.Stop();
        cancel();
    });
    window->setSessionHooks({
        .accept =
            [&] {
                idleTimer.Stop();
                // The export renders on its own thread with the effect the preview renders
                // with: the preview shows what it has until the window closes.
                window->hostViewer().holdRenders(true);
                if (layerChoices_) {
                    layerChoices_->transparent = window->transparentChosen();
                    layerChoices_->newLayer = window->newLayerChosen();
                    effect.setTransparentExport(layerChoices_->transparent);
                }
                try {
                    end = plugin.exportAll();
                } catch (const Nw::Exception& e) {
                    end = failed(plugin, e.message);
                } catch (const std::exception& e) {
                    end = failed(plugin, e.what());
                }
                done();
            },
        .cancel = cancel,
    });
    window->Show();
    idleTimer.Start(kIdleMilliseconds);
    if (cancelAsked_) cancelWatch.Start(kIdleMilliseconds);
    loop.Run();
    cancelWatch.Stop();

    state_->view.setParent(nullptr);
    window->Destroy();
    wxTheApp
        ->ProcessIdle(); // destroys the window (saving its size and place) and its tool windows now
    remembered.reset();
    effect.setInteractive(false);
    return end;
}
