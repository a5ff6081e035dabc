#pragma once
// ParamValidator: one control bound to one parameter. It moves the value between the two and
// sends the parameter events around every store (param_events.h): begin-change once before
// the first store of a change, then changing (the change goes on) or changed (it is over).
//
// Controls by parameter type:
//   Type_Int, Type_Choice   text (typed number), choice or list box (selection), list control
//                           (selected item), check box (non-zero)
//   Type_Index              choice, list box or list control selection
//   Type_Float              text (typed number, shown "%.2f"), with an optional linked slider
//   Type_Bool               check box, toggle button
//   Type_Text, Type_String  choice, list box (selected string), list control (selected item's
//                           label), text
//   Type_Color              ColorButton
// A numeric text accepts only the keys of a number, and a number out of range or unreadable is
// corrected and reported in an "Input error" box when the user presses Enter or leaves it.

#include <wx/validate.h>

#include "framework/param/param.h"

class wxTextCtrl;

namespace Nw::Host::Param {

class SliderValidator;

class ParamValidator : public wxValidator {
  public:
    ParamValidator(Param& param, Index index);
    ParamValidator(const ParamValidator& other);
    wxObject* Clone() const override { return new ParamValidator(*this); }

    // A numeric text: corrects an unreadable or out-of-range number in the control and tells
    // the user. Never refuses: the following transfer stores the corrected number.
    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override;
    // Stores the control's value when it differs; posts changed after a store.
    bool TransferFromWindow() override;

    Param& param() const { return *param_; }
    Index index() const { return index_; }

    // --- For the linked slider ---------------------------------------------------------------
    void linkSlider(SliderValidator* slider, double step);
    double sliderStep() const { return step_; }
    // Shows a number in the text ("%d" or "%.2f") without a text event.
    void showNumber(double value);
    // Stores a number already within bounds, beginning the change first.
    void storeNumber(double value);
    void postChanging();
    // Ends the change: the next store begins a new one.
    void postChanged();

  private:
    void bindEvents();
    wxTextCtrl* text() const;
    bool isNumericText() const;
    void beginChange();
    void storeText(const std::string& text);
    // The control's number checked silently, stored when it differs; false when unreadable.
    bool storeTypedNumber();

    void onChar(wxKeyEvent& event);
    void onText(wxCommandEvent& event);
    void onEnter(wxCommandEvent& event);
    void onKillFocus(wxFocusEvent& event);
    void onSetFocus(wxFocusEvent& event);
    // Enter or focus lost: validate, then transfer.
    void commitText();

    Param* param_;
    Index index_;
    bool changeBegun_ = false;
    SliderValidator* slider_ = nullptr;
    double step_ = 1.0;
};

} // namespace Nw::Host::Param
