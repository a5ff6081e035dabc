#pragma once
// ListBoxParamValidator: a list box showing a list of strings kept in a Type_Text parameter
// (framework/param/string_list.h), such as a list of picture files. The box shows each
// string's file name (its last path component) and the validator keeps the full strings.

#include <wx/validate.h>

#include <string>
#include <vector>

#include "framework/param/param.h"

class wxListBox;

namespace Nw::Host::Param {

class ListBoxParamValidator : public wxValidator {
  public:
    // Throws Nw::Exception unless the parameter is a Type_Text.
    ListBoxParamValidator(Param& param, Index index);
    ListBoxParamValidator(const ListBoxParamValidator& other);
    wxObject* Clone() const override { return new ListBoxParamValidator(*this); }

    bool Validate(wxWindow*) override { return true; }
    // Splits the parameter's text into the strings and shows them.
    bool TransferToWindow() override;
    // Stores the strings as the parameter's text when it differs, between begin-change and
    // changed.
    bool TransferFromWindow() override;

    const std::vector<std::string>& strings() const { return strings_; }
    // Shows new strings and stores them: one change.
    void setStrings(std::vector<std::string> strings);

  private:
    wxListBox* listBox() const;
    void show();

    Param* param_;
    Index index_;
    std::vector<std::string> strings_;
};

} // namespace Nw::Host::Param
