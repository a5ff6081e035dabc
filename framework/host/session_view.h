#pragma once
// What the user sees of an edit session outside the edit window: message panels and the
// export's progress sheet, and the way other threads reach the main thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace Nw::Host::Aperture {

class SessionView {
  public:
    virtual ~SessionView() = default;

    // A panel with the buttons of the MsgStyle bits (at least MsgOk or MsgYesNo); returns
    // a MsgResult. Main thread only.
    virtual int messageBox(std::string_view text, std::string_view title, std::uint32_t style) = 0;

    // Runs work on a thread of its own while the progress sheet is shown and returns once it
    // has returned; the sheet's Cancel calls cancel (from the main thread). Main thread only.
    virtual void runExport(const std::function<void()>& work,
                           const std::function<void()>& cancel) = 0;
    // The sheet's bar: i of n, i <= n. Called from the export thread.
    virtual void showProgress(std::size_t i, std::size_t n) = 0;

    // Runs fn on the main thread and returns once it has run; from the main thread it runs fn
    // at once.
    virtual void performOnMainThread(const std::function<void()>& fn) = 0;
};

} // namespace Nw::Host::Aperture
