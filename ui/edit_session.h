#pragma once
// The desktop side of an edit session (`velkey edit`): the toolkit started on the display, the
// editing window on the session's effect, the idle timer, OK (the export behind its progress
// dialog) and Cancel. No toolkit type shows here, so the program that includes it stays free
// of them.

#include <filesystem>
#include <functional>
#include <memory>

#include "framework/host/host_object.h"
#include "plugin/object/velkey_edit_plugin.h"

// What a photo editor's layer is keyed into, asked in the window opened for it (velkey layer):
// the subject with its matte as alpha instead of the composite, and a new layer above instead
// of the layer itself.
struct LayerChoices {
    bool transparent = false;
    bool newLayer = false;
};

class EditWindowSession {
  public:
    // The interval of the idle timer that lets the toolkit do its idle work.
    static constexpr int kIdleMilliseconds = 250;

    EditWindowSession();
    // Stops the toolkit when it started it.
    ~EditWindowSession();
    EditWindowSession(const EditWindowSession&) = delete;
    EditWindowSession& operator=(const EditWindowSession&) = delete;

    // Starts the toolkit on the display; false, with nothing started, when there is none
    // (DISPLAY and WAYLAND_DISPLAY unset, or the display cannot be opened). A toolkit already
    // running is used as it is.
    bool startToolkit();

    // The session's view: message boxes, the progress dialog, main-thread calls. Hand it to
    // the edit plug-in; valid once the toolkit started.
    Nw::Host::Aperture::SessionView& view();
    // Rewrites each message before it is shown (to name the user's files).
    void setWording(std::function<std::string(std::string)> wording);

    // The file where the editing window's size and place are kept from one session to the
    // next; without it the window opens at the size its controls need.
    void rememberWindowIn(std::filesystem::path file) { windowState_ = std::move(file); }

    // Asked on the main thread at the idle timer's interval while the window is open (for
    // signals, whose handlers can only set a flag). Once it answers true the session ends as
    // Cancel ends it; a running export is cancelled as its progress dialog's Cancel does, and
    // the toolkit's own dialogs over the window are closed first.
    void cancelWhen(std::function<bool()> asked) { cancelAsked_ = std::move(asked); }

    // Shows the layer choices in the window, starting from choices; OK stores the user's
    // answer there before the export, which writes the subject with its matte as alpha when
    // that is chosen.
    void offerLayerChoices(LayerChoices* choices) { layerChoices_ = choices; }

    // Opens the editing window on the session plugin has begun and handles events until the
    // user is done: OK exports every version and ends the session (or cancels it when the
    // export was cancelled or failed); Cancel, Escape and the close box cancel it. The window
    // is gone when this returns.
    Nw::Host::Aperture::ExportEnd run(VelkeyApertureEditPlugin& plugin);

  private:
    struct State;
    std::unique_ptr<State> state_;
    bool started_ = false;
    std::filesystem::path windowState_;
    std::function<bool()> cancelAsked_;
    LayerChoices* layerChoices_ = nullptr;
};
