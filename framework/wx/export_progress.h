#pragma once
// The export's progress sheet: a modal dialog with a bar and "Cancel" over the window the
// export runs from. Cancel (the button, Escape or the close box) asks the run to stop; the
// dialog stays until the run has returned and calls finish().

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>

class wxButton;
class wxGauge;

namespace Nw::Host::Param {

class ExportProgressDialog : public wxDialog {
  public:
    // cancel runs on the main thread, once, when the user asks to stop.
    ExportProgressDialog(wxWindow* parent, std::function<void()> cancel);

    // The bar shows i of n (i <= n, n > 0) from now on instead of moving back and forth.
    void setProgress(std::size_t i, std::size_t n);
    // Ends the modal loop: the run has returned.
    void finish();
    // Asks the run to stop, as Cancel does; only the first call counts.
    void requestCancel();

    wxGauge* bar() const { return bar_; }
    wxButton* cancelButton() const { return cancelButton_; }
    bool cancelRequested() const { return cancelled_; }
    // The bar's range: progress is shown in thousandths.
    static constexpr int kRange = 1000;

  private:
    void onClose(wxCloseEvent& event);

    std::function<void()> cancel_;
    wxGauge* bar_;
    wxButton* cancelButton_;
    wxTimer pulse_; // moves the bar until the first progress arrives
    bool cancelled_ = false;
};

} // namespace Nw::Host::Param
