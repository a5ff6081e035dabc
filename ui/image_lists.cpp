/*
 * Edits one picture list whose full paths live in the list box's ListBoxParamValidator. Every edit
 * reads the validator's strings, changes a copy and writes it back with setStrings, which updates
 * the box and the list parameter. Files come from a wxFileDialog, or from a chooser set in its
 * place. The folder of each chosen file is stored as "last image path" with a trailing slash. In
 * the backdrop list, adding a file switches "Render against BD" on, and removing the last entries
 * switches it off, each with begin-change and changed events.
 */
#include "ui/image_lists.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/menu.h>

#include <algorithm>
#include <vector>

#include "framework/wx/list_box_validator.h"
#include "framework/wx/param_events.h"
#include "plugin/parameters.h"
#include "ui/main_window.h"

using namespace Nw::Host::Param;

namespace {

wxString folderOf(const std::string& path) {
    // The folder without a trailing separator; rememberFolder appends "/".
    return wxFileName(wxString::FromUTF8(path)).GetPath();
}

std::vector<int> selection(const wxListBox& box) {
    wxArrayInt chosen;
    box.GetSelections(chosen);
    std::vector<int> entries(chosen.begin(), chosen.end());
    // Sorted ascending; removeSelected erases from the back and moveSelectedToFront moves from the
    // front, and both rely on this order.
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

ImageList::ImageList(VelkeyUIBase& window, wxListBox* box, Index index, bool backdrop)
    : window_(window), box_(box), index_(index), backdrop_(backdrop) {}

ListBoxParamValidator& ImageList::validator() const {
    // The box must carry a ListBoxParamValidator; the cast is not checked.
    return static_cast<ListBoxParamValidator&>(*box_->GetValidator());
}

wxString ImageList::wildcard() {
    return "Image Files " + wxImage::GetImageExtWildcard();
}

std::string ImageList::chooseFile(const wxString& folder, const wxString& name) const {
    // An empty string means cancelled, from the chooser as from the dialog.
    if (chooser_) return chooser_(folder, name);
    wxFileDialog dialog(&window_, kDialogTitle, folder, name, wildcard(),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_PREVIEW);
    if (dialog.ShowModal() != wxID_OK) return {};
    return dialog.GetPath().utf8_string();
}

void ImageList::rememberFolder(const std::string& path) {
    window_.parameters().setText((folderOf(path) + "/").utf8_string(), kParamLastImagePath);
}

void ImageList::setRenderBackdrop(bool on) {
    // Begin-change, the new value, the toggle showing it, then changed, so listeners see a
    // complete change.
    window_.post(EVT_PARAM_BEGIN_CHANGE, kParamRenderAgainstBackdrop);
    window_.parameters().setBool(on, kParamRenderAgainstBackdrop);
    // Without a toggle window with that id, only the parameter changes.
    if (wxWindow* toggle = window_.FindWindow(ID_RENDER_BACKDROP)) toggle->TransferDataToWindow();
    window_.post(EVT_PARAM_CHANGED, kParamRenderAgainstBackdrop);
}

void ImageList::add() {
    const std::vector<int> chosen = selection(*box_);
    const wxString folder =
        chosen.empty() ? wxString::FromUTF8(window_.parameters().getText(kParamLastImagePath))
                       : folderOf(validator().strings().at(std::size_t(chosen.front())));
    const std::string path = chooseFile(folder, wxEmptyString);
    if (!path.empty()) addFile(path);
}

void ImageList::addFile(const std::string& path) {
    Parameters& set = window_.parameters();
    // The remembered folder, the longer list and the backdrop switch become one undo step.
    set.beginGroup();
    rememberFolder(path);
    std::vector<std::string> paths = validator().strings();
    // The new path goes to index 0; a path already in the list is added again.
    paths.insert(paths.begin(), path);
    validator().setStrings(std::move(paths));
    if (backdrop_) setRenderBackdrop(true);
    set.endGroup();
}

void ImageList::replace(int entry) {
    const std::vector<std::string>& paths = validator().strings();
    // An entry outside the list does nothing, with no dialog shown.
    if (entry < 0 || std::size_t(entry) >= paths.size()) return;
    const std::string& current = paths[std::size_t(entry)];
    const std::string path =
        chooseFile(folderOf(current), wxFileName(wxString::FromUTF8(current)).GetFullName());
    if (!path.empty()) replaceFile(entry, path);
}

void ImageList::replaceFile(int entry, const std::string& path) {
    std::vector<std::string> paths = validator().strings();
    if (entry < 0 || std::size_t(entry) >= paths.size()) return;
    rememberFolder(path);
    paths[std::size_t(entry)] = path;
    validator().setStrings(std::move(paths));
}

void ImageList::removeSelected() {
    const std::vector<int> chosen = selection(*box_);
    if (chosen.empty()) return;
    std::vector<std::string> paths = validator().strings();
    // Emptied only when every entry was selected: 3 of 3 selected switches the backdrop off, while
    // 2 of 3 leaves it on.
    const bool emptied = chosen.size() == paths.size();
    for (auto entry = chosen.rbegin(); entry != chosen.rend(); ++entry)
        paths.erase(paths.begin() + *entry);
    // Two undo steps: the list, then "Render against BD" once no backdrop is left.
    validator().setStrings(std::move(paths));
    if (backdrop_ && emptied) setRenderBackdrop(false);
}

void ImageList::moveSelectedToFront() {
    const std::vector<int> chosen = selection(*box_);
    if (chosen.empty()) return;
    std::vector<std::string> paths = validator().strings();
    // Ascending: an entry moved to the top leaves the later (larger) indices where they were.
    for (int entry : chosen)
        std::rotate(paths.begin(), paths.begin() + entry, paths.begin() + entry + 1);
    validator().setStrings(std::move(paths));
    box_->SetSelection(wxNOT_FOUND);
    // The moved entries now occupy rows 0 to n-1, so exactly those are selected.
    for (std::size_t i = 0; i < chosen.size(); ++i)
        box_->SetSelection(int(i));
}

void ImageList::showContextMenu(const wxPoint& at) {
    wxMenu menu;
    menu.Append(backdrop_ ? ID_MENU_BACKDROP_FRONT : ID_MENU_OVERLAY_FRONT, "Move to Front")
        ->Enable(box_->GetCount() > 1);
    // The check mirrors the keying state's fitOn at the moment the menu opens.
    menu.AppendCheckItem(ID_MENU_SCALE_TO_FIT, "Scale to Fit")->Check(window_.keyingState().fitOn);
    box_->PopupMenu(&menu, at);
}
