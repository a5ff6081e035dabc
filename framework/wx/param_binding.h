#pragma once
// Binding controls to parameters: after these calls a control needs no code of its own.

#include <vector>

#include "framework/param/param.h"

class wxListBox;
class wxSlider;
class wxToggleButtonBase;
class wxWindow;

namespace Nw::Host::Param {

class ListBoxParamValidator;
class ParamValidator;
class RadioValidator;

// Gives control a ParamValidator for param at index; a text also sends Enter. An empty choice
// bound to a Type_Choice gets the parameter's item names. A slider given moves the text's
// number: its range becomes (sliderMin, sliderMax) for an integer, (sliderMin / step,
// sliderMax / step) for a float (numeric_entry.h: sliderStep, sliderRange).
ParamValidator& bindControl(Param& param, Index index, wxWindow* control,
                            wxSlider* slider = nullptr);

// Button i stands for item i of the choice param; a null entry leaves item i without a button.
// Returns each button's validator (null for a null entry).
std::vector<RadioValidator*> bindRadioGroup(Param& param, Index index,
                                            const std::vector<wxToggleButtonBase*>& buttons);

// Lets the pressed button be released, storing offValue; for the whole group when toAll.
void setAllowOff(RadioValidator& validator, int offValue, bool toAll);

// Shows the list of strings held in the Type_Text param (throws Nw::Exception otherwise).
ListBoxParamValidator& bindListBox(Param& param, Index index, wxListBox* box);

} // namespace Nw::Host::Param
