/*
 * A modal export dialog whose bar pulses on a 100 ms timer until setProgress gives real figures.
 * Cancel, Escape and the close box all lead to requestCancel, which disables the button and calls
 * the cancel callback. The dialog stays open until finish ends the modal loop with the matching
 * result.
 */
#include "framework/wx/export_progress.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace Nw::Host::Param {

ExportProgressDialog::ExportProgressDialog(wxWindow* parent, std::function<void()> cancel)
    : wxDialog(parent, wxID_ANY, "Exporting", wxDefaultPosition, wxDefaultSize, wxCAPTION),
      cancel_(std::move(cancel)), pulse_(this) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, "Rendering and writing the pictures…"),
                wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, 18));
    bar_ = new wxGauge(this, wxID_ANY, kRange, wxDefaultPosition, wxSize(240, 20));
    column->Add(bar_, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, 18));
    cancelButton_ = new wxButton(this, wxID_CANCEL, "Cancel");
    column->Add(cancelButton_, wxSizerFlags().Right().Border(wxALL, 12));
    SetSizerAndFit(column);
    if (parent != nullptr) CentreOnParent();

    cancelButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { requestCancel(); });
    Bind(wxEVT_CLOSE_WINDOW, &ExportProgressDialog::onClose, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { bar_->Pulse(); });
    SetEscapeId(wxID_CANCEL); // Escape presses Cancel
    pulse_.Start(100);
}

void ExportProgressDialog::setProgress(std::size_t i, std::size_t n) {
    pulse_.Stop();
    if (n == 0) return;
    // Scales i/n to thousandths, clamping i to n and rounding: 1 of 3 gives 333.83, stored as 333.
    bar_->SetValue(int(double(std::min(i, n)) / double(n) * kRange + 0.5));
}

void ExportProgressDialog::finish() {
    pulse_.Stop();
    // Only a running modal loop is ended; a cancelled run returns wxID_CANCEL.
    if (IsModal()) EndModal(cancelled_ ? wxID_CANCEL : wxID_OK);
}

void ExportProgressDialog::requestCancel() {
    // Repeated clicks and close attempts stop here, so cancel_ runs at most once.
    if (cancelled_) return;
    cancelled_ = true;
    cancelButton_->Disable();
    cancelButton_->SetLabel("Cancelling…");
    if (cancel_) cancel_();
}

void ExportProgressDialog::onClose(wxCloseEvent& event) {
    // The run must end first: closing only asks it to stop.
    if (event.CanVeto()) event.Veto();
    requestCancel();
}

} // namespace Nw::Host::Param
