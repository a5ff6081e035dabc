/*
 * Implements the session view for the desktop toolkit. messageBox turns style bits into a
 * wxMessageDialog and maps its answer back to MsgDefault, MsgAlternate or MsgOther. runExport runs
 * the work on a worker thread while a modal progress dialog keeps the main thread handling events,
 * so showProgress's queued updates and performOnMainThread's queued calls run there. dialog_ is
 * set only during runExport; messageBox uses it as the parent, and queued progress updates read
 * it.
 */
#include "framework/wx/session_window_view.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <condition_variable>
#include <exception>
#include <mutex>

#include "framework/host/host_object.h"
#include "framework/wx/export_progress.h"

namespace Nw::Host::Param {

using namespace Nw::Host::Aperture;

namespace {

long iconStyle(std::uint32_t style) {
    // Critical is checked first, so a style with both critical and warning bits shows the error
    // icon.
    if (style & MsgCritical) return wxICON_ERROR;
    if (style & MsgWarning) return wxICON_WARNING;
    if ((style & MsgAlert) && !(style & 0x8000)) return wxICON_WARNING;
    return wxICON_INFORMATION;
}

} // namespace

SessionWindowView::SessionWindowView() : main_(std::this_thread::get_id()) {}

int SessionWindowView::messageBox(std::string_view text, std::string_view title,
                                  std::uint32_t style) {
    // A style with neither OK nor yes/no shows no box and answers MsgOther.
    if ((style & (MsgOk | MsgYesNo)) == 0) return MsgOther;
    // "Save"/"Don't Save" and "Revert" are a yes/no pair with other labels.
    const bool twoAnswers = (style & (MsgYesNo | MsgSave)) != 0;
    long buttons = twoAnswers ? wxYES_NO : wxOK;
    if (style & MsgCancel) buttons |= wxCANCEL;
    // During an export the box opens over the progress dialog rather than the editing window.
    wxWindow* parent = dialog_ != nullptr ? static_cast<wxWindow*>(dialog_) : parent_;
    const std::string worded = wording_ ? wording_(std::string(text)) : std::string(text);
    wxMessageDialog box(parent, wxString::FromUTF8(worded),
                        wxString::FromUTF8(title.data(), title.size()), buttons | iconStyle(style));
    wxString yes = "Yes", no = "No";
    // For example, MsgSave|MsgOk gives "Save"/"Don't Save", and MsgSave without MsgOk gives
    // "Yes"/"Don't Save".
    if (style & MsgSave) {
        no = "Don't Save";
        if (style & MsgOk) yes = "Save";
    }
    if (style & MsgRevert) yes = "Revert";
    if (twoAnswers)
        box.SetYesNoLabels(yes, no);
    else if (style & MsgRevert)
        box.SetOKLabel(yes);
    switch (box.ShowModal()) {
    case wxID_OK:
    case wxID_YES:
        return MsgDefault;
    case wxID_NO:
        return MsgAlternate;
    default:
        return MsgOther;
    }
}

void SessionWindowView::runExport(const std::function<void()>& work,
                                  const std::function<void()>& cancel) {
    ExportProgressDialog dialog(parent_ != nullptr ? parent_ : wxTheApp->GetTopWindow(), cancel);
    dialog_ = &dialog;
    progressN_ = 0;
    // The run's end reaches the dialog as the last of the queued calls: every progress update
    // and main-thread call it made before was handled first.
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // failure is written by the worker and read only after join, so it needs no lock.
            failure = std::current_exception();
        }
        wxTheApp->CallAfter([&dialog] { dialog.finish(); });
    });
    dialog.ShowModal();
    worker.join();
    dialog_ = nullptr;
    if (failure) std::rethrow_exception(failure);
}

void SessionWindowView::showProgress(std::size_t i, std::size_t n) {
    progressI_ = i;
    progressN_ = n;
    // If an update is already queued, it reads the atomics when it runs, so here only the values
    // change; fifty calls before the main thread gets to it give one update.
    if (progressQueued_.exchange(true)) return; // one queued update shows the latest values
    wxTheApp->CallAfter([this] {
        // The flag is cleared before the values are read, so a call that arrives after the read
        // queues a new update instead of being dropped.
        progressQueued_ = false;
        if (dialog_ != nullptr) dialog_->setProgress(progressI_, progressN_);
    });
}

void SessionWindowView::performOnMainThread(const std::function<void()>& fn) {
    // On the main thread fn runs directly; queuing it and waiting would block the very thread that
    // has to run it.
    if (std::this_thread::get_id() == main_) return fn();
    std::mutex lock;
    std::condition_variable ran;
    bool done = false;
    std::exception_ptr failure;
    wxTheApp->CallAfter([&] {
        try {
            fn();
        } catch (...) {
            failure = std::current_exception();
        }
        // done is set under the lock, so the waiting thread cannot miss the notification; the
        // captured locals live until that wait ends.
        std::lock_guard<std::mutex> hold(lock);
        done = true;
        ran.notify_all();
    });
    std::unique_lock<std::mutex> hold(lock);
    ran.wait(hold, [&] { return done; });
    if (failure) std::rethrow_exception(failure);
}

} // namespace Nw::Host::Param
