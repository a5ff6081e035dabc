/*
 * Binds one toggle button to one item of an integer choice parameter. TransferToWindow presses the
 * button exactly when the value equals item_. TransferFromWindow turns a press or release into
 * store(), which posts begin-change, writes slot 0, has each other button of the group re-read the
 * value through its own validator, then posts changed.
 */
#include "framework/wx/radio_validator.h"

#include <wx/tglbtn.h>

#include "framework/wx/param_events.h"

namespace Nw::Host::Param {

RadioValidator::RadioValidator(Param& param, Index index, int item)
    : param_(&param), index_(index), item_(item) {}

RadioValidator::RadioValidator(const RadioValidator& other)
    : wxValidator(), param_(other.param_), index_(other.index_), item_(other.item_),
      offValue_(other.offValue_), allowOff_(other.allowOff_), others_(other.others_) {
    // The members are set above; Copy takes the wxValidator base state.
    Copy(other);
}

wxToggleButtonBase* RadioValidator::button() const {
    return dynamic_cast<wxToggleButtonBase*>(GetWindow());
}

void RadioValidator::allowOff(int offValue) {
    allowOff_ = true;
    offValue_ = offValue;
}

bool RadioValidator::TransferToWindow() {
    if (wxToggleButtonBase* b = button()) {
        b->SetValue(param_->value.integer() == item_);
        return true;
    }
    return false;
}

void RadioValidator::store(int value) {
    wxWindow* w = GetWindow();
    postParamEvent(w, EVT_PARAM_BEGIN_CHANGE, index_, param_);
    param_->value.slots[0] = value;
    for (wxToggleButtonBase* other : others_)
        if (wxValidator* v = other->GetValidator()) v->TransferToWindow();
    postParamEvent(w, EVT_PARAM_CHANGED, index_, param_);
}

bool RadioValidator::TransferFromWindow() {
    wxToggleButtonBase* b = button();
    if (!b) return false;
    const bool isItem = param_->value.integer() == item_;
    if (b->GetValue()) {
        if (!isItem) store(item_);
    } else if (isItem) {
        if (allowOff_)
            store(offValue_);
        else
            b->SetValue(true);
    }
    return true;
}

} // namespace Nw::Host::Param
