/*
 * Reads and writes the numbers typed into parameter texts, and works out a float slider's step and
 * integer range. parseNumber turns text into a double or nothing. checkNumericEntry clamps that
 * number to minValue and maxValue and, with messages, substitutes a value and writes the message.
 * sliderRange divides the slider bounds by the step from sliderStep.
 */
#include "framework/wx/numeric_entry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace Nw::Host::Param {
namespace {

bool isFloat(Param::Type type) {
    return type == Param::Type_Float;
}

std::string_view trimmed(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// The bounds as the messages print them.
std::string bounds(const Param& param) {
    return formatNumber(param.minValue.real(), param.type) + " and " +
           formatNumber(param.maxValue.real(), param.type);
}

} // namespace

std::optional<double> parseNumber(std::string_view text, Param::Type type) {
    std::string s(trimmed(text));
    // std::from_chars accepts a leading minus but not a plus, so one plus is removed here; a
    // second, as in "++5", is rejected.
    if (!s.empty() && s.front() == '+') s.erase(0, 1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (isFloat(type)) {
        std::replace(s.begin(), s.end(), ',', '.');
        double v = 0;
        const auto [end, ec] = std::from_chars(first, last, v);
        if (ec != std::errc() || end != last || std::isnan(v)) return std::nullopt;
        return v;
    }
    long long v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    // Rejects trailing characters, so "1.5" and "12ab" are not integers; a bare "-" fails here
    // too, since end stays at first.
    if (end != last) return std::nullopt;
    // from_chars still consumes every digit when the value overflows long long, so
    // "-99999999999999999999" reaches here and reads as minus infinity.
    if (ec == std::errc::result_out_of_range)
        return s.front() == '-' ? -std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::infinity();
    if (ec != std::errc()) return std::nullopt;
    return double(v);
}

std::string formatNumber(double value, Param::Type type) {
    char buf[64];
    const auto [end, ec] =
        isFloat(type)
            ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2)
            : std::to_chars(buf, buf + sizeof buf, Param::Value::ofFloat(value).integer());
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

NumericEntry checkNumericEntry(std::string_view text, const Param& param, bool withMessages) {
    NumericEntry entry;
    const std::optional<double> parsed = parseNumber(text, param.type);
    if (parsed) {
        entry.value = *parsed;
    } else {
        if (!withMessages) return entry;
        entry.value = param.defaultValue.real();
        entry.message = "\"" + param.name + "\": Invalid numeric entry.  A number between " +
                        bounds(param) + " is required.  Default value inserted.";
    }
    const double lo = param.minValue.real(), hi = param.maxValue.real();
    // Example with bounds 0 and 10: "12" reads as 12 and clamps to 10, so silent mode returns it
    // not valid while message mode stores 10 as valid.
    const double clamped = std::clamp(entry.value, lo, hi);
    if (clamped != entry.value) {
        if (!withMessages) return entry;
        entry.value = clamped;
        // An unreadable text keeps its first message even when its default also had to be clamped.
        if (entry.message.empty())
            entry.message = "\"" + param.name + "\": A number between " + bounds(param) +
                            " is required.  Closest value inserted.";
    }
    entry.valid = true;
    return entry;
}

double sliderStep(const Param& param) {
    if (param.type != Param::Type_Float) return 1.0;
    const double max = param.sliderMax.real();
    // With a zero maximum the loop below would keep shrinking the step, so a tiny maximum uses the
    // travel instead: min -0.005 and max 0.005 give 0.0001.
    if (std::fabs(max) < 0.01) return (max - param.sliderMin.real()) / 100;
    double step = 1.0;
    // Example: sliderMax 5 goes through 1, then 0.1, then 0.01, since 0.01 * 100 = 1 is not above
    // 5; sliderMax 250 keeps 1.
    while (step * 100 > std::fabs(max))
        step /= 10;
    return step;
}

SliderRange sliderRange(const Param& param, double step) {
    if (param.type != Param::Type_Float)
        return {param.sliderMin.integer(), param.sliderMax.integer()};
    // Truncated towards zero, saturated to the slider's integer positions.
    return {Param::Value::ofFloat(param.sliderMin.real() / step).integer(),
            Param::Value::ofFloat(param.sliderMax.real() / step).integer()};
}

} // namespace Nw::Host::Param
