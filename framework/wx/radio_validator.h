#pragma once
// RadioValidator: one toggle button of a group standing for one item of a choice parameter.
// The button is down exactly when the value is its item. Pressing it stores the item (as given,
// without clamping) and releases the others; pressing the pressed button again re-presses it,
// so one button stays down, unless the group allows off: then it is released and the value
// becomes the off value.

#include <wx/validate.h>

#include <vector>

#include "framework/param/param.h"

class wxToggleButtonBase;

namespace Nw::Host::Param {

class RadioValidator : public wxValidator {
  public:
    RadioValidator(Param& param, Index index, int item);
    RadioValidator(const RadioValidator& other);
    wxObject* Clone() const override { return new RadioValidator(*this); }

    bool Validate(wxWindow*) override { return true; }
    bool TransferToWindow() override;
    // Stores the button's state as above, then the other buttons show the value; begin-change
    // and changed go around a store.
    bool TransferFromWindow() override;

    int item() const { return item_; }
    // Lets the pressed button be released, storing offValue.
    void allowOff(int offValue);
    void setGroup(std::vector<wxToggleButtonBase*> others) { others_ = std::move(others); }
    const std::vector<wxToggleButtonBase*>& group() const { return others_; }

  private:
    wxToggleButtonBase* button() const;
    void store(int value);

    Param* param_;
    Index index_;
    int item_;
    int offValue_ = 0;
    bool allowOff_ = false;
    std::vector<wxToggleButtonBase*> others_; // the other buttons of the group
};

} // namespace Nw::Host::Param
