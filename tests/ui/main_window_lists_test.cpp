// The backdrop and overlay lists: adding through the file dialog, replacing by double click,
// removing, moving to front, and the menu's "Scale to Fit", each with its undo steps.

#include <wx/listbox.h>
#include <wx/tglbtn.h>

#include <string>
#include <vector>

#include "framework/param/string_list.h"
#include "main_window_fixture.h"
#include "plugin/parameters.h"
#include "ui/image_lists.h"

namespace uitest {
namespace {

using Nw::Host::Param::joinStringList;
using Nw::Host::Param::splitStringList;

// Copies the list box's selected indices into a vector, in the order the toolkit reports them, so
// a test can compare them with EXPECT_EQ.
std::vector<int> selected(wxListBox* box) {
    wxArrayInt chosen;
    box->GetSelections(chosen);
    return {chosen.begin(), chosen.end()};
}

// The chooser set below stands in for the file dialog. With nothing selected it is offered the
// last-folder parameter. After the add, that parameter holds the chosen file's folder with a
// trailing slash. The first backdrop also switches rendering against the backdrop on, in the same
// undo step as the list.
TEST_F(MainWindowTest, AddingABackdropRendersAgainstItRemovingTheLastStops) {
    const std::string first = pictureFile("first.png"), second = pictureFile("second.png");
    ASSERT_FALSE(set->getBool(kParamRenderAgainstBackdrop));
    const std::size_t steps = set->undoList().size();
    const wxString start = wxString::FromUTF8(set->getText(kParamLastImagePath));
    wxString askedIn;
    // The lambda captures by reference, records the folder it was offered and returns the first
    // picture, so the click below adds that file without a dialog.
    window->backdropList().setFileChooser([&](const wxString& folder, const wxString&) {
        askedIn = folder;
        return first;
    });
    click(ID_BACKDROP_FRONT + 1);
    EXPECT_EQ(askedIn, start); // nothing selected: the last folder
    EXPECT_EQ(splitStringList(set->getText(kParamBackdropFiles)), std::vector{first});
    EXPECT_TRUE(set->getBool(kParamRenderAgainstBackdrop));
    EXPECT_TRUE(find<wxToggleButtonBase>(ID_RENDER_BACKDROP)->GetValue());
    EXPECT_EQ(set->undoList().size(), steps + 1); // list and switch together
    EXPECT_EQ(set->getText(kParamLastImagePath), dir.path().string() + "/");

    // Because addFile inserts at the top, the list now reads second.png then first.png. The single
    // removal at the end relies on that order.
    window->backdropList().addFile(second); // at the top
    auto* list = find<wxListBox>(ID_BACKDROP_FRONT + 3);
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->GetString(0), "second.png");
    paint(); // the render reads the pictures

    // Both entries are selected before the remove button is clicked. Removing the last backdrop
    // turns the render switch and its toggle off as well as emptying the list.
    list->SetSelection(0);
    list->SetSelection(1);
    click(ID_BACKDROP_FRONT + 2);
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_TRUE(set->getText(kParamBackdropFiles).empty());
    EXPECT_FALSE(set->getBool(kParamRenderAgainstBackdrop));
    EXPECT_FALSE(find<wxToggleButtonBase>(ID_RENDER_BACKDROP)->GetValue());

    // The removal left two undo steps, taken back in reverse order. After the first undo the
    // switch is on again while the list is still empty.
    command(wxID_UNDO); // the switch
    EXPECT_TRUE(set->getBool(kParamRenderAgainstBackdrop));
    EXPECT_TRUE(set->getText(kParamBackdropFiles).empty());
    command(wxID_UNDO); // the list
    EXPECT_EQ(list->GetCount(), 2u);

    // Removing one of two leaves the switch on.
    list->SetSelection(1);
    // Index 1 holds first.png, so only second.png remains. With one backdrop left, the switch
    // stays on.
    click(ID_BACKDROP_FRONT + 2);
    EXPECT_EQ(splitStringList(set->getText(kParamBackdropFiles)), std::vector{second});
    EXPECT_TRUE(set->getBool(kParamRenderAgainstBackdrop));
}

// An overlay fills its own list but leaves the backdrop render switch off.
TEST_F(MainWindowTest, OverlaysLeaveRenderAgainstBackdropAlone) {
    window->overlayList().addFile(pictureFile("over.png"));
    EXPECT_FALSE(set->getBool(kParamRenderAgainstBackdrop));
    EXPECT_EQ(find<wxListBox>(ID_OVERLAY_FRONT + 3)->GetCount(), 1u);
}

TEST_F(MainWindowTest, DoubleClickReplacesTheEntryInItsFolder) {
    const std::string a = pictureFile("a.png"), b = pictureFile("b.png"), c = pictureFile("c.png");
    // The list is filled by writing the parameter and then copying the parameters into the
    // controls.
    set->setText(joinStringList({a, b}), kParamOverlayFiles);
    window->TransferDataToWindow();
    auto* list = find<wxListBox>(ID_OVERLAY_FRONT + 3);
    // The double click is built by hand. SetInt(1) names the entry clicked, and the event is sent
    // to the list itself.
    wxCommandEvent twice(wxEVT_LISTBOX_DCLICK, list->GetId());
    twice.SetEventObject(list);
    twice.SetInt(1);
    wxString askedIn, askedFor;
    window->overlayList().setFileChooser([&](const wxString& folder, const wxString& name) {
        askedIn = folder;
        askedFor = name;
        return c;
    });
    list->HandleWindowEvent(twice);
    // The chooser is offered the entry's own folder, without a trailing slash, and its file name.
    // The returned c replaces b at the same position, and one undo brings b back.
    EXPECT_EQ(askedIn, dir.path().string());
    EXPECT_EQ(askedFor, "b.png");
    EXPECT_EQ(splitStringList(set->getText(kParamOverlayFiles)), (std::vector{a, c}));
    EXPECT_EQ(list->GetString(1), "c.png");
    command(wxID_UNDO);
    EXPECT_EQ(splitStringList(set->getText(kParamOverlayFiles)), (std::vector{a, b}));
}

// The paths need not exist, since only their names are moved. With 6 and then 3 selected, the
// result is p6, p3, then p0, p1, p2, p4, p5 in their old order. The two moved entries stay
// selected at 0 and 1.
TEST_F(MainWindowTest, MoveToFrontPutsTheLastSelectedFirst) {
    std::vector<std::string> paths;
    for (int i = 0; i < 7; ++i)
        paths.push_back("/pictures/p" + std::to_string(i) + ".png");
    struct Case {
        int buttonOrMenu;
        wxEventType type;
        Index index;
        int list;
    };
    // The backdrop case uses the button's event and the overlay case the menu's. Both events are
    // handled by the window itself.
    const Case cases[] = {
        {ID_BACKDROP_FRONT, wxEVT_BUTTON, kParamBackdropFiles, ID_BACKDROP_FRONT + 3},
        {ID_MENU_OVERLAY_FRONT, wxEVT_MENU, kParamOverlayFiles, ID_OVERLAY_FRONT + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttonOrMenu);
        // Each case rewrites the whole list and refreshes the controls, so it starts from p0 to p6
        // whatever the previous case did.
        set->setText(joinStringList(paths), c.index);
        window->TransferDataToWindow();
        auto* list = find<wxListBox>(c.list);
        list->SetSelection(6);
        list->SetSelection(3);
        const std::size_t steps = set->undoList().size();
        wxCommandEvent e(c.type, c.buttonOrMenu);
        e.SetEventObject(window);
        window->HandleWindowEvent(e);
        const std::vector<std::string> moved = splitStringList(set->getText(c.index));
        EXPECT_EQ(moved, (std::vector<std::string>{paths[6], paths[3], paths[0], paths[1], paths[2],
                                                   paths[4], paths[5]}));
        EXPECT_EQ(list->GetString(0), "p6.png");
        EXPECT_EQ(selected(list), (std::vector{0, 1}));
        EXPECT_EQ(set->undoList().size(), steps + 1);
    }
}

// The first command switches fitting off in the bridge, the parameter and the toggle as one undo
// step. The second switches it back on and marks it as just switched on.
TEST_F(MainWindowTest, TheMenusScaleToFitTogglesTheFitAsOneStep) {
    ASSERT_TRUE(set->getBool(kParamScaleToFit));
    // The bridge's flag is set by hand to match the parameter, so the first command can be seen
    // turning it off.
    plugin.bridge.fitOn = true;
    const std::size_t steps = set->undoList().size();
    command(ID_MENU_SCALE_TO_FIT);
    EXPECT_FALSE(plugin.bridge.fitOn);
    EXPECT_FALSE(set->getBool(kParamScaleToFit));
    EXPECT_FALSE(find<wxToggleButtonBase>(ID_SCALE_TO_FIT)->GetValue());
    EXPECT_EQ(set->undoList().size(), steps + 1);
    command(ID_MENU_SCALE_TO_FIT);
    EXPECT_TRUE(plugin.bridge.fitOn);
    EXPECT_TRUE(plugin.bridge.fitJustOn);
    EXPECT_TRUE(set->getBool(kParamScaleToFit));
}

} // namespace
} // namespace uitest
