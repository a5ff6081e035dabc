// The session's view in a desktop session: the export's progress dialog with its bar and
// Cancel (real clicks and keys), calls from the export thread run on the main thread, and
// the message boxes' buttons and answers.

#include <gtest/gtest.h>
#include <wx/testing.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "framework/host/host_object.h"
#include "framework/wx/export_progress.h"
#include "framework/wx/session_window_view.h"

namespace {

using namespace Nw::Host::Aperture;
using Nw::Host::Param::ExportProgressDialog;
using Nw::Host::Param::SessionWindowView;

// Waits on the export thread until flag is set, at most a few seconds.
bool waitFor(const std::atomic<bool>& flag) {
    // At most 500 waits of 10 ms, so about five seconds; the flag's last value is returned, so a
    // timeout gives false instead of throwing.
    for (int i = 0; i < 500 && !flag; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return flag;
}

// Each test gets a fresh frame, shown and set as the view's parent, so the progress dialog and the
// message boxes have an owner window.
class SessionWindowViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "editing", wxPoint(0, 0), wxSize(600, 400));
        frame->Show();
        // Lets the frame's show events run before the view uses it as a parent.
        wxYield();
        view.setParent(frame);
    }
    void TearDown() override {
        frame->Destroy();
        // Destroy only queues the deletion; the yield lets it happen before the next test builds
        // its own frame.
        wxYield();
    }
    // From the export thread: a real click or key on the progress dialog.
    void press(const std::function<void(wxUIActionSimulator&)>& action) {
        view.performOnMainThread([&] {
            ExportProgressDialog* dialog = view.progressDialog();
            ASSERT_NE(dialog, nullptr);
            // Up to 20 yields until the dialog is on screen, then Raise puts it over the frame, so
            // the simulated click or key reaches the dialog and not the frame.
            for (int i = 0; i < 20 && !dialog->IsShownOnScreen(); ++i)
                wxYield();
            dialog->Raise();
            wxUIActionSimulator sim;
            action(sim);
        });
    }

    wxFrame* frame = nullptr;
    SessionWindowView view;
};

TEST_F(SessionWindowViewTest, ProgressReachesTheBarInOrder) {
    int seenAtHalf = -1, seenAtEnd = -1;
    bool wasModal = false;
    // The first callable runs on the export thread while the progress dialog is modal; the second
    // is what a cancel request calls, and this test leaves it empty.
    view.runExport(
        [&] {
            view.showProgress(1, 2);
            view.performOnMainThread([&] {
                wasModal = view.progressDialog()->IsModal();
                seenAtHalf = view.progressDialog()->bar()->GetValue();
            });
            view.showProgress(3, 3);
            view.performOnMainThread([&] { seenAtEnd = view.progressDialog()->bar()->GetValue(); });
        },
        [] {});
    EXPECT_TRUE(wasModal);
    // showProgress(1, 2) puts the bar at half of kRange, and showProgress(3, 3) puts it at the
    // full kRange.
    EXPECT_EQ(seenAtHalf, ExportProgressDialog::kRange / 2);
    EXPECT_EQ(seenAtEnd, ExportProgressDialog::kRange);
    EXPECT_EQ(view.progressDialog(), nullptr); // gone once the run returned
}

TEST_F(SessionWindowViewTest, CancelButtonEscapeAndCloseAskTheRunToStop) {
    // Three ways to cancel: a click at the centre of Cancel's screen rectangle, Escape while the
    // button has focus, and closing the dialog.
    const std::function<void(wxUIActionSimulator&, ExportProgressDialog&)> ways[] = {
        [](wxUIActionSimulator& sim, ExportProgressDialog& dialog) {
            const wxRect r = dialog.cancelButton()->GetScreenRect();
            sim.MouseMove(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
            sim.MouseClick();
        },
        [](wxUIActionSimulator& sim, ExportProgressDialog& dialog) {
            dialog.cancelButton()->SetFocus();
            sim.Char(WXK_ESCAPE);
        },
        [](wxUIActionSimulator&, ExportProgressDialog& dialog) { dialog.Close(); },
    };
    for (const auto& way : ways) {
        // Fresh for each way, so each run counts only its own cancel calls.
        std::atomic<bool> cancelled{false};
        std::atomic<int> cancels{0};
        bool stillShownAfterCancel = false;
        view.runExport(
            [&] {
                press([&](wxUIActionSimulator& sim) { way(sim, *view.progressDialog()); });
                // The export thread stays in the run until the cancel callable has set the flag,
                // or about five seconds have passed.
                EXPECT_TRUE(waitFor(cancelled));
                // Cancel only asks: the dialog stays until the run returns.
                view.performOnMainThread([&] {
                    // The dialog must still be modal with Cancel disabled, so a second press
                    // cannot ask again; the check on cancels below expects exactly one call.
                    stillShownAfterCancel = view.progressDialog()->IsModal() &&
                                            !view.progressDialog()->cancelButton()->IsEnabled();
                });
            },
            [&] {
                ++cancels;
                cancelled = true;
            });
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(cancels, 1);
        EXPECT_TRUE(stillShownAfterCancel);
    }
}

TEST_F(SessionWindowViewTest, CallsRunOnTheMainThreadAndPassTheirFailureBack) {
    const std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id ranOn;
    bool ranAtOnce = false;
    // Called from the main thread, the action runs synchronously, so the flag is already set when
    // the call returns.
    view.performOnMainThread([&] { ranAtOnce = true; }); // on the main thread: at once
    EXPECT_TRUE(ranAtOnce);

    std::string failure;
    view.runExport(
        [&] {
            view.performOnMainThread([&] { ranOn = std::this_thread::get_id(); });
            try {
                // The exception is thrown on the main thread and reaches the export thread through
                // this call, where it is caught.
                view.performOnMainThread([] { throw std::runtime_error("disk full"); });
            } catch (const std::runtime_error& e) {
                failure = e.what();
            }
        },
        [] {});
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_EQ(failure, "disk full");
}

TEST_F(SessionWindowViewTest, MessageBoxesAnswerByButton) {
    // No wxTEST_DIALOG wraps this call, so flags of 0 must give MsgOther without showing a box.
    EXPECT_EQ(view.messageBox("nothing to show", "Error", 0), MsgOther);
    {
        // wxTEST_DIALOG answers the expected wxMessageDialog with wxID_OK, and the view turns OK
        // into MsgDefault.
        wxTEST_DIALOG(
            EXPECT_EQ(view.messageBox("Error writing image", "Error", MsgCritical | MsgOk),
                      MsgDefault),
            wxExpectModal<wxMessageDialog>(wxID_OK));
    }
    {
        // A No answer maps to MsgAlternate.
        wxTEST_DIALOG(EXPECT_EQ(view.messageBox("Keep it?", "Question", MsgYesNo), MsgAlternate),
                      wxExpectModal<wxMessageDialog>(wxID_NO));
    }
    {
        // A Cancel answer maps to MsgOther, whatever other buttons were asked for.
        wxTEST_DIALOG(
            EXPECT_EQ(view.messageBox("Save?", "Question", MsgOk | MsgSave | MsgCancel), MsgOther),
            wxExpectModal<wxMessageDialog>(wxID_CANCEL));
    }
    // From the export thread the box opens over the progress dialog, on the main thread.
    int answer = 0;
    view.runExport(
        [&] {
            view.performOnMainThread([&] {
                // The box opens inside performOnMainThread, so wxTEST_DIALOG meets the dialog on
                // the main thread, where it runs modally.
                wxTEST_DIALOG(answer =
                                  view.messageBox("Out of memory", "Error", MsgCritical | MsgOk),
                              wxExpectModal<wxMessageDialog>(wxID_OK));
            });
        },
        [] {});
    EXPECT_EQ(answer, MsgDefault);
}

} // namespace
