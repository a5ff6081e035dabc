#pragma once
// The edit session's view without a window: messages on standard error, the export's progress
// on the terminal, the calling thread as the main thread, and Ctrl-C (or SIGTERM, SIGHUP,
// SIGQUIT) as the progress sheet's Cancel.

#include "framework/host/session_view.h"
#include "hostapp/cancel_signals.h"
#include "hostapp/terminal_progress.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class ConsoleView final : public Nw::Host::Aperture::SessionView {
  public:
    // Catches SIGINT, SIGTERM, SIGHUP and SIGQUIT until destroyed (CancelSignals). quiet: no
    // progress.
    explicit ConsoleView(bool quiet);
    ConsoleView(const ConsoleView&) = delete;
    ConsoleView& operator=(const ConsoleView&) = delete;

    // Writes "velkey: title: text" (or "velkey: text" for the title "Error"), each further line
    // of text as "velkey: line"; answers the
    // default button for a message with one button and the other answer to a question, which
    // nobody can answer here.
    int messageBox(std::string_view text, std::string_view title, std::uint32_t style) override;
    void runExport(const std::function<void()>& work, const std::function<void()>& cancel) override;
    void showProgress(std::size_t i, std::size_t n) override;
    void performOnMainThread(const std::function<void()>& fn) override;

    // Names the picture the progress is about; called from the export thread.
    void setLabel(std::function<std::string()> label) { label_ = std::move(label); }
    // Rewrites each message before it is shown (to name the user's files).
    void setWording(std::function<std::string(std::string)> wording) {
        wording_ = std::move(wording);
    }
    // Whether a signal asked to cancel.
    static bool interrupted() { return CancelSignals::raised(); }

  private:
    struct Task {
        const std::function<void()>* fn;
        std::exception_ptr failure;
        bool done = false;
    };

    CancelSignals signals_;
    bool quiet_;
    std::mutex printLock_; // messages and the bar share standard error
    TerminalProgress progress_;
    std::function<std::string()> label_;
    std::function<std::string(std::string)> wording_;
    std::thread::id main_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Task*> tasks_;
};
