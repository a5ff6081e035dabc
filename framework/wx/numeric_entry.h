#pragma once
// Numbers typed into a text bound to a Type_Int, Type_Choice or Type_Float parameter, and the
// slider step of a float parameter. Numbers are read and written in the C locale, whatever the
// user's locale: "%d" for integers, "%.2f" for floats.

#include <optional>
#include <string>
#include <string_view>

#include "framework/param/param.h"

namespace Nw::Host::Param {

// The number text holds, when it holds exactly one (white space around it is allowed). Floats
// also take a decimal comma; NaN is never a number. Integers too large for any type read as
// plus or minus infinity, so that clamping takes them to the nearest bound.
std::optional<double> parseNumber(std::string_view text, Param::Type type);

// "%d" of an integer, "%.2f" of a float.
std::string formatNumber(double value, Param::Type type);

// A typed number checked against the parameter's hard bounds.
struct NumericEntry {
    bool valid = false;  // silent: false for an unreadable or out-of-range text
    double value = 0;    // the number to store (the default or the closest bound if corrected)
    std::string message; // with messages: the correction made, else empty
};

// Silent: an unreadable or out-of-range text is not valid. With messages: an unreadable text
// gives the default and an out-of-range one the closest bound, both valid, and message tells
// the user (the parameter's name and bounds; shown in a box titled "Input error").
NumericEntry checkNumericEntry(std::string_view text, const Param& param, bool withMessages);

// The step between slider positions: 1 for integers; for floats, a hundredth of the travel when
// |sliderMax| < 0.01, else the largest power of ten up to 1 that is at most |sliderMax| / 100.
double sliderStep(const Param& param);

// The slider's position range: (sliderMin, sliderMax) for integers, (sliderMin / step,
// sliderMax / step) truncated for floats.
struct SliderRange {
    int min = 0, max = 0;
};
SliderRange sliderRange(const Param& param, double step);

} // namespace Nw::Host::Param
