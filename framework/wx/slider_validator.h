#pragma once
// SliderValidator: a slider moving the number of a text bound to the same parameter. Its
// positions are the parameter's slider steps (numeric_entry.h: sliderStep). Dragging the thumb
// stores each position and posts changing, so a whole drag is one change; any other scroll
// (release, line, page) stores the position and posts changed, skipped when the position did
// not move unless a drag has just ended.

#include <wx/validate.h>

class wxScrollEvent;
class wxSlider;

namespace Nw::Host::Param {

class ParamValidator;

class SliderValidator : public wxValidator {
  public:
    explicit SliderValidator(ParamValidator& text);
    SliderValidator(const SliderValidator& other);
    wxObject* Clone() const override { return new SliderValidator(*this); }

    bool Validate(wxWindow*) override { return true; }
    // The slider shows the parameter's value.
    bool TransferToWindow() override;
    // Nothing: the slider stores through its scroll events.
    bool TransferFromWindow() override { return true; }

    // Moves the thumb to the position nearest value, without storing.
    void moveTo(double value);

  private:
    wxSlider* slider() const;
    void onScroll(wxScrollEvent& event);
    // Shows and stores the value of position p.
    void apply(int p);

    ParamValidator* text_;
    int lastPosition_ = 0;
    bool hasLastPosition_ = false;
    bool dragging_ = false;
};

} // namespace Nw::Host::Param
