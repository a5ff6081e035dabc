#pragma once
// The edit session's view in a desktop session: message boxes over the editing window, the
// export run behind a modal progress dialog, and calls from other threads handed to the main
// thread through the toolkit's event queue.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "framework/host/session_view.h"

class wxWindow;

namespace Nw::Host::Param {

class ExportProgressDialog;

class SessionWindowView final : public Nw::Host::Aperture::SessionView {
  public:
    // The constructing thread is the main thread; the toolkit must be running on it.
    SessionWindowView();

    // The window dialogs open over; null: the application's top window.
    void setParent(wxWindow* parent) { parent_ = parent; }
    // Rewrites each message before it is shown (to name the user's files).
    void setWording(std::function<std::string(std::string)> wording) {
        wording_ = std::move(wording);
    }

    int messageBox(std::string_view text, std::string_view title, std::uint32_t style) override;
    // The progress dialog is modal while work runs; the main thread keeps handling events
    // (and the calls of performOnMainThread) until work has returned.
    void runExport(const std::function<void()>& work, const std::function<void()>& cancel) override;
    void showProgress(std::size_t i, std::size_t n) override;
    // From another thread: queued as an event and waited for, so the main thread must be
    // handling events (as it is during runExport); fn's exception is rethrown here.
    void performOnMainThread(const std::function<void()>& fn) override;

    // The progress dialog of the running export; null outside runExport. Main thread only.
    ExportProgressDialog* progressDialog() const { return dialog_; }

  private:
    wxWindow* parent_ = nullptr;
    std::function<std::string(std::string)> wording_;
    std::thread::id main_;
    ExportProgressDialog* dialog_ = nullptr;
    // The latest progress, in thousandths; a queued update shows whatever is latest.
    std::atomic<std::size_t> progressI_{0}, progressN_{0};
    std::atomic<bool> progressQueued_{false};
};

} // namespace Nw::Host::Param
