/*
 * Provides the shared fixture for main-window tests. SetUp builds parameters from the plugin and
 * opens the main window with session hooks that count accepts and cancels; TearDown closes every
 * tool window before destroying the main window. The helpers drive controls by id without real
 * input: each sets the control's value and then sends the matching event through that control's
 * handlers, so handlers reading the control see the new value. pictureFile writes a small PNG into
 * the test's folder for tests that load an image.
 */
#include "main_window_fixture.h"

#include <wx/tglbtn.h>

#include <cstdint>
#include <vector>

#include "support/png_writer.h"

namespace uitest {

void MainWindowTest::SetUp() {
    set = plugin.newParameters();
    plugin.declareParameters(*set);
    plugin.loadEngineState(*set);
    window = new VelkeyUIAperture(nullptr, plugin, *set);
    // The two hooks only count how often a session is accepted and cancelled, for tests to compare
    // afterwards.
    window->setSessionHooks({[this] { ++accepted; }, [this] { ++cancelled; }});
    window->SetSize(40, 20, 1180, 960);
    window->Show();
    pump();
}

void MainWindowTest::TearDown() {
    window->toolWindows().closeAll();
    window->Destroy();
    pump();
}

void MainWindowTest::click(int id, bool down) {
    wxWindow* control = find<wxWindow>(id);
    ASSERT_NE(control, nullptr);
    wxEventType type = wxEVT_BUTTON;
    // Toggle buttons and check boxes get their value set and their own event type; any other
    // window gets a plain button event.
    if (auto* toggle = dynamic_cast<wxToggleButtonBase*>(control)) {
        toggle->SetValue(down);
        type = wxEVT_TOGGLEBUTTON;
    } else if (auto* box = dynamic_cast<wxCheckBox*>(control)) {
        box->SetValue(down);
        type = wxEVT_CHECKBOX;
    }
    wxCommandEvent e(type, id);
    e.SetEventObject(control);
    // Carries the down state for handlers that read it from the event rather than from the
    // control.
    e.SetInt(down ? 1 : 0);
    control->HandleWindowEvent(e);
}

void MainWindowTest::choose(int id, int item) {
    auto* choice = find<wxChoice>(id);
    ASSERT_NE(choice, nullptr);
    choice->SetSelection(item);
    wxCommandEvent e(wxEVT_CHOICE, id);
    e.SetEventObject(choice);
    e.SetInt(item);
    choice->HandleWindowEvent(e);
}

void MainWindowTest::typeAndEnter(int id, const wxString& text) {
    auto* control = find<wxTextCtrl>(id);
    ASSERT_NE(control, nullptr);
    control->SetValue(text);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, id);
    enter.SetEventObject(control);
    control->HandleWindowEvent(enter);
}

void MainWindowTest::command(int id) {
    wxCommandEvent e(wxEVT_MENU, id);
    // Menu commands go to the main window itself, not to a control.
    e.SetEventObject(window);
    window->HandleWindowEvent(e);
}

void MainWindowTest::paint() {
    wxWindow* preview = window->previewPanel();
    // Refresh without erasing, then Update, paints at once; pumping lets follow-up events run.
    preview->Refresh(false);
    preview->Update();
    pump();
}

void MainWindowTest::pump() {
    for (int i = 0; i < 5; ++i) {
        wxYield();
        wxMilliSleep(5);
    }
}

std::string MainWindowTest::pictureFile(const std::string& name) {
    const std::filesystem::path file = dir.path() / name;
    // 8 × 6 pixels at three bytes each makes 144 bytes, every one set to 200.
    std::vector<std::uint8_t> rgb(8 * 6 * 3, 200);
    support::PngWriter::write(file, 8, 6, 8, 2, rgb);
    return file.string();
}

} // namespace uitest
