/*
 * Binds a list box to a text parameter holding a string list. TransferToWindow splits the text
 * into strings_ and shows their file names. TransferFromWindow joins strings_ back and stores the
 * result only when it changed, between begin-change and changed events. setStrings does both steps
 * as one edit.
 */
#include "framework/wx/list_box_validator.h"

#include <wx/listbox.h>

#include "framework/param/string_list.h"
#include "framework/system/exceptions.h"
#include "framework/wx/param_events.h"

namespace Nw::Host::Param {
namespace {

wxString fileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A string ending in a slash has an empty last component, so the whole string is shown; "a/b/"
    // shows as itself.
    return wxString::FromUTF8(name.empty() ? path : name);
}

} // namespace

ListBoxParamValidator::ListBoxParamValidator(Param& param, Index index)
    : param_(&param), index_(index) {
    if (param.type != Param::Type_Text)
        throw Nw::Exception("Binding a list box to \"" + param.name + "\"",
                            "the parameter does not hold a text");
}

ListBoxParamValidator::ListBoxParamValidator(const ListBoxParamValidator& other)
    : wxValidator(), param_(other.param_), index_(other.index_), strings_(other.strings_) {
    // Copy takes over the base validator's state, including its bound window.
    Copy(other);
}

wxListBox* ListBoxParamValidator::listBox() const {
    return dynamic_cast<wxListBox*>(GetWindow());
}

void ListBoxParamValidator::show() {
    wxArrayString names;
    for (const std::string& s : strings_)
        names.Add(fileName(s));
    listBox()->Set(names);
}

bool ListBoxParamValidator::TransferToWindow() {
    if (!listBox()) return false;
    strings_ = splitStringList(param_->value.text);
    show();
    return true;
}

bool ListBoxParamValidator::TransferFromWindow() {
    std::string text = joinStringList(strings_);
    // An unchanged text posts no events.
    if (text == param_->value.text) return true;
    postParamEvent(GetWindow(), EVT_PARAM_BEGIN_CHANGE, index_, param_);
    param_->value.text = std::move(text);
    postParamEvent(GetWindow(), EVT_PARAM_CHANGED, index_, param_);
    return true;
}

void ListBoxParamValidator::setStrings(std::vector<std::string> strings) {
    strings_ = std::move(strings);
    if (listBox()) show();
    TransferFromWindow();
}

} // namespace Nw::Host::Param
