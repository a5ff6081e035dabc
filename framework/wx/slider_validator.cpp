/*
 * Ties a slider to the number of a ParamValidator. For float parameters a position is the value
 * divided by sliderStep; for other types it is the integer itself. All nine scroll event types go
 * to onScroll, which shows and stores through the text validator, then posts changing during a
 * thumb drag or changed otherwise. dragging_ and lastPosition_ carry state from one event to the
 * next.
 */
#include "framework/wx/slider_validator.h"

#include <wx/slider.h>

#include <algorithm>
#include <cmath>

#include "framework/wx/param_validator.h"

namespace Nw::Host::Param {

SliderValidator::SliderValidator(ParamValidator& text) : text_(&text) {
    Bind(wxEVT_SCROLL_TOP, &SliderValidator::onScroll, this);
    Bind(wxEVT_SCROLL_BOTTOM, &SliderValidator::onScroll, this);
    Bind(wxEVT_SCROLL_LINEUP, &SliderValidator::onScroll, this);
    Bind(wxEVT_SCROLL_LINEDOWN, &SliderValidator::onScroll, this);
    Bind(wxEVT_SCROLL_PAGEUP, &SliderValidator::onScroll, this);
    Bind(wxEVT_SCROLL_PAGEDOWN, &SliderValidator::onScroll, this);
    Bind(wxEVT_SCROLL_THUMBTRACK, &SliderValidator::onScroll, this);
    Bind(wxEVT_SCROLL_THUMBRELEASE, &SliderValidator::onScroll, this);
    Bind(wxEVT_SCROLL_CHANGED, &SliderValidator::onScroll, this);
}

// Delegating to the main constructor makes the copy bind its own scroll handlers.
SliderValidator::SliderValidator(const SliderValidator& other) : SliderValidator(*other.text_) {
    Copy(other);
}

wxSlider* SliderValidator::slider() const {
    return dynamic_cast<wxSlider*>(GetWindow());
}

void SliderValidator::moveTo(double value) {
    if (wxSlider* s = slider()) {
        const bool isFloat = text_->param().type == Param::Type_Float;
        // For example, with a step of 0.1 a value of 2.34 gives 23.4, which becomes position 23.
        s->SetValue(int(std::lround(isFloat ? value / text_->sliderStep() : value)));
    }
}

bool SliderValidator::TransferToWindow() {
    moveTo(text_->param().value.real());
    return slider() != nullptr;
}

void SliderValidator::apply(int p) {
    const Param& param = text_->param();
    const double current = param.value.real();
    if (param.type == Param::Type_Float) {
        // The value is clamped to the slider range, so a position beyond it stores the range's
        // end.
        const double value =
            std::clamp(p * text_->sliderStep(), param.sliderMin.real(), param.sliderMax.real());
        text_->showNumber(value);
        // Differences within 2^-52 of the larger magnitude are rounding noise from p times step,
        // so an unchanged value is not stored again.
        const double tolerance = std::ldexp(std::fmax(std::fabs(value), std::fabs(current)), -52);
        if (std::fabs(value - current) > tolerance) text_->storeNumber(value);
    } else {
        text_->showNumber(p);
        if (p != param.value.integer()) text_->storeNumber(p);
    }
}

void SliderValidator::onScroll(wxScrollEvent& event) {
    const int p = event.GetPosition();
    if (event.GetEventType() == wxEVT_SCROLL_THUMBTRACK) {
        dragging_ = true;
        apply(p);
        text_->postChanging();
    } else {
        const bool dragEnded = dragging_;
        dragging_ = false;
        // A release, line or page event at the position already seen posts nothing. The first
        // event after a drag always posts changed, which ends the drag's single change.
        if (dragEnded || !hasLastPosition_ || p != lastPosition_) {
            apply(p);
            text_->postChanged();
        }
    }
    lastPosition_ = p;
    hasLastPosition_ = true;
}

} // namespace Nw::Host::Param
