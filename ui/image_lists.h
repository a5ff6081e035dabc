#pragma once
// ImageList: one of the main window's picture lists ("Backdrop files" in 10047, "Overlay
// files" in 10051). The list box shows file names; its validator keeps the full paths in the
// list parameter. Adding a backdrop switches "Render against BD" on, removing every backdrop
// switches it off again.

#include <functional>
#include <string>

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "framework/param/param.h"

class VelkeyUIBase;
class wxListBox;

namespace Nw::Host::Param {
class ListBoxParamValidator;
}

class ImageList {
  public:
    // box is bound to the list parameter at index; backdrop tells the backdrop list.
    ImageList(VelkeyUIBase& window, wxListBox* box, Nw::Host::Param::Index index, bool backdrop);

    // Button "+": a file dialog in the selected entry's folder (else "last image path"), then
    // addFile.
    void add();
    // The file at the top of the list, one undo step.
    void addFile(const std::string& path);
    // Double click: the same dialog on the entry's file, then replaceFile.
    void replace(int entry);
    void replaceFile(int entry, const std::string& path);
    // Button "-": the selected entries leave the list.
    void removeSelected();
    // Button and menu "Move to Front": the selected entries, in ascending order, each moved in
    // turn to the top (entries 3 and 6 become 6, 3, ...), then selected.
    void moveSelectedToFront();
    // Right click: "Move to Front" and the check item "Scale to Fit".
    void showContextMenu(const wxPoint& at);

    wxListBox* listBox() const { return box_; }
    bool isBackdrop() const { return backdrop_; }

    // The file dialog's title and wildcard ("Image Files " and the readable types).
    static constexpr const char* kDialogTitle = "Choose Image";
    static wxString wildcard();
    // Asks for a picture file, starting in folder with name filled in; empty when cancelled.
    using FileChooser = std::function<std::string(const wxString& folder, const wxString& name)>;
    // Replaces the file dialog (tests answer it, since the toolkit's own dialog reads its
    // folder asynchronously).
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

  private:
    Nw::Host::Param::ListBoxParamValidator& validator() const;
    std::string chooseFile(const wxString& folder, const wxString& name) const;
    void rememberFolder(const std::string& path);
    // "Render against BD" set to on, shown, and its changed event sent (begin-change first).
    void setRenderBackdrop(bool on);

    VelkeyUIBase& window_;
    wxListBox* box_;
    Nw::Host::Param::Index index_;
    bool backdrop_;
    FileChooser chooser_;
};
