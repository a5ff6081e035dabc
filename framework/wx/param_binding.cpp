/*
 * Attaches parameter validators to a control with an optional slider, to a group of toggle buttons
 * acting as radio buttons, and to a list box. Each function hands a validator to the window, which
 * keeps a clone, then fetches that clone to link or return it, since the object passed in is a
 * temporary.
 */
#include "framework/wx/param_binding.h"

#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include "framework/wx/list_box_validator.h"
#include "framework/wx/numeric_entry.h"
#include "framework/wx/param_validator.h"
#include "framework/wx/radio_validator.h"
#include "framework/wx/slider_validator.h"

namespace Nw::Host::Param {

ParamValidator& bindControl(Param& param, Index index, wxWindow* control, wxSlider* slider) {
    // Without this style the text sends no wxEVT_TEXT_ENTER, and the validator's Enter handler
    // never commits.
    if (auto* text = dynamic_cast<wxTextCtrl*>(control))
        text->SetWindowStyleFlag(text->GetWindowStyleFlag() | wxTE_PROCESS_ENTER);
    // A choice already holding items keeps them; only an empty one is filled from itemNames.
    if (auto* choice = dynamic_cast<wxChoice*>(control);
        choice && choice->IsEmpty() && param.type == Param::Type_Choice)
        for (const std::string& name : param.itemNames)
            choice->Append(wxString::FromUTF8(name));

    // The window keeps clones of the validators given: link the clones.
    control->SetValidator(ParamValidator(param, index));
    auto& validator = static_cast<ParamValidator&>(*control->GetValidator());
    if (slider) {
        const double step = sliderStep(param);
        const SliderRange range = sliderRange(param, step);
        slider->SetRange(range.min, range.max);
        // The slider validator is built from the window's clone, and linkSlider then points that
        // clone at the slider's own clone, so each side refers to the live object.
        slider->SetValidator(SliderValidator(validator));
        validator.linkSlider(static_cast<SliderValidator*>(slider->GetValidator()), step);
    }
    return validator;
}

std::vector<RadioValidator*> bindRadioGroup(Param& param, Index index,
                                            const std::vector<wxToggleButtonBase*>& buttons) {
    std::vector<RadioValidator*> validators;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (!buttons[i]) {
            // A null keeps its place so that index i stays item i.
            validators.push_back(nullptr);
            continue;
        }
        buttons[i]->SetValidator(RadioValidator(param, index, int(i)));
        validators.push_back(static_cast<RadioValidator*>(buttons[i]->GetValidator()));
    }
    // A second pass, once every button has its validator; each group holds the other non-null
    // buttons but not the button itself.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (!validators[i]) continue;
        std::vector<wxToggleButtonBase*> others;
        for (std::size_t j = 0; j < buttons.size(); ++j)
            if (j != i && buttons[j]) others.push_back(buttons[j]);
        validators[i]->setGroup(std::move(others));
    }
    return validators;
}

void setAllowOff(RadioValidator& validator, int offValue, bool toAll) {
    validator.allowOff(offValue);
    if (!toAll) return;
    for (wxToggleButtonBase* other : validator.group())
        if (auto* v = dynamic_cast<RadioValidator*>(other->GetValidator())) v->allowOff(offValue);
}

ListBoxParamValidator& bindListBox(Param& param, Index index, wxListBox* box) {
    box->SetValidator(ListBoxParamValidator(param, index));
    return static_cast<ListBoxParamValidator&>(*box->GetValidator());
}

} // namespace Nw::Host::Param
