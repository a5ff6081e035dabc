/*
 * Moves a parameter set's values between its table and the host's user-defaults store, one key per
 * parameter name. loadUserDefaults asks the store for each stored-type parameter, converts the
 * answer with fromStored and writes it straight into the table. saveUserDefaults converts each
 * value with toStored and hands it to the store.
 */
#include "framework/host/user_defaults.h"

#include <algorithm>
#include <cmath>

namespace Nw::Host::Aperture {
namespace {

using Entry = Param::Param;

// Types 1 to 8: the values; lists and the rest are not stored.
bool isStored(Entry::Type type) {
    // Type_None lies below Type_Int, and Type_Index (11) and the reserved numbers lie above
    // Type_Point, so none of them is read or written.
    return type >= Entry::Type_Int && type <= Entry::Type_Point;
}

bool isNumberArray(const DefaultsValue& v, std::size_t size) {
    return v.isNumbers() && v.numbers().size() == size;
}

// The value a stored entry gives p, or nothing when the entry is of the wrong kind.
std::optional<Entry::Value> fromStored(const Entry& p, const DefaultsValue& v) {
    switch (p.type) {
    case Entry::Type_Float: {
        if (!v.isNumber()) return {};
        double x = v.number();
        // Undoes the multiplication in toStored: a kept 250 with step 0.01 is stored as 2.5 and
        // loads back as 250 before clamping.
        if (p.has(Entry::Flag_StepScaledDefaults)) x /= p.step;
        // Checked after the division, so a non-finite quotient is refused and reported instead of
        // being clamped.
        if (!std::isfinite(x)) return {};
        return Entry::Value::ofFloat(std::clamp(x, p.minValue.real(), p.maxValue.real()));
    }
    case Entry::Type_Int:
    case Entry::Type_Choice: {
        if (!v.isNumber()) return {};
        const double x = v.number();
        // NaN cannot be clamped to a number, so it is refused; infinities pass and clamp to a
        // bound. Truncation comes before the clamp, so 7.9 with bounds 0..5 gives 5. The bounds
        // come from Value::integer and fit in 32 bits, so the cast cannot overflow.
        if (std::isnan(x)) return {};
        const double lo = p.minValue.integer(), hi = p.maxValue.integer();
        return Entry::Value::ofInt(std::int32_t(std::clamp(std::trunc(x), lo, hi)));
    }
    case Entry::Type_Bool:
        if (!v.isBool()) return {};
        return Entry::Value::ofBool(v.flag());
    case Entry::Type_Text:
    case Entry::Type_String:
        if (!v.isText()) return {};
        return Entry::Value::ofText(v.text());
    case Entry::Type_Color:
        // Any other count, or a value that is not a number array, is the wrong kind; the numbers
        // themselves are taken without bounds.
        if (!isNumberArray(v, 3)) return {};
        return Entry::Value::ofColor({v.numbers()[0], v.numbers()[1], v.numbers()[2]});
    case Entry::Type_Point:
        if (!isNumberArray(v, 2)) return {};
        return Entry::Value::ofPoint({v.numbers()[0], v.numbers()[1]});
    default:
        return {};
    }
}

// The entry p is stored as, or nothing for a type that is not stored.
std::optional<DefaultsValue> toStored(const Entry& p) {
    const Entry::Value& v = p.value;
    switch (p.type) {
    case Entry::Type_Float:
        return DefaultsValue(p.has(Entry::Flag_StepScaledDefaults) ? v.real() * p.step : v.real());
    case Entry::Type_Int:
    case Entry::Type_Choice:
        return DefaultsValue(v.integer());
    case Entry::Type_Bool:
        return DefaultsValue(v.boolean());
    case Entry::Type_Text:
    case Entry::Type_String:
        return DefaultsValue(v.text);
    case Entry::Type_Color:
        return DefaultsValue(DefaultsValue::Numbers{v.slots[0], v.slots[1], v.slots[2]});
    case Entry::Type_Point:
        return DefaultsValue(DefaultsValue::Numbers{v.slots[0], v.slots[1]});
    default:
        return {};
    }
}

} // namespace

std::vector<std::string> loadUserDefaults(Param::Parameters& set, EditManager& store) {
    std::vector<std::string> wrongKind;
    for (Param::Index i = 0; i < set.size(); ++i) {
        Entry& p = set.param(i);
        if (!isStored(p.type)) continue;
        const std::optional<DefaultsValue> stored = store.userDefaultsObjectForKey(p.name);
        // A missing key is neither applied nor reported; only present keys of the wrong kind reach
        // the returned list.
        if (!stored) continue;
        // Assigned into the table past the setters, so nothing is recorded for undo.
        if (std::optional<Entry::Value> v = fromStored(p, *stored))
            p.value = std::move(*v);
        else
            wrongKind.push_back(p.name);
    }
    return wrongKind;
}

void saveUserDefaults(const Param::Parameters& set, EditManager& store) {
    for (Param::Index i = 0; i < set.size(); ++i) {
        const Entry& p = set.param(i);
        // Every parameter of a stored type is written whatever its flags, Flag_NotInPresets
        // included.
        if (std::optional<DefaultsValue> v = toStored(p)) store.setUserDefaultsValue(*v, p.name);
    }
}

} // namespace Nw::Host::Aperture
