/*
 * Builds parameters: the general constructor fixes type, name, codes, flags and step, and the
 * colour and text constructors and the table-row factories fill the six values on top of it.
 * Choice items raise the upper bounds as they are appended.
 */
#include "framework/param/param.h"

#include <cmath>
#include <limits>

namespace Nw::Host::Param {

std::int32_t Param::Value::integer() const {
    using Limits = std::numeric_limits<std::int32_t>;
    const double v = slots[0];
    // Converting NaN or an out-of-range double to int32 is undefined, so NaN gives 0 and values at
    // or past the limits saturate: 3e9 gives 2147483647. Anything else truncates toward zero, so
    // -2.9 gives -2.
    if (std::isnan(v)) return 0;
    if (v >= double(Limits::max())) return Limits::max();
    if (v <= double(Limits::min())) return Limits::min();
    return std::int32_t(v);
}

Param::Param(Type type, std::string name, std::uint32_t id, std::uint32_t listId,
             std::uint32_t flags)
    : type(type), name(std::move(name)), id(id), listId(listId), flags(flags),
      step((flags & Flag_CentiStep) ? 0.01 : 1.0) {}

Param::Param(std::string name, std::uint32_t id, std::uint32_t flags, double red, double green,
             double blue)
    : Param(Type_Color, std::move(name), id, 0, flags) {
    value = Value::ofColor({red, green, blue});
    defaultValue = sliderMin = sliderMax = minValue = maxValue = value;
}

Param::Param(std::string name, std::uint32_t id, std::string text, std::uint32_t flags)
    : Param(Type_Text, std::move(name), id, 0, flags) {
    value = Value::ofText(std::move(text));
    defaultValue = sliderMin = sliderMax = minValue = maxValue = value;
}

Param& Param::addItem(std::string label, std::uint32_t code) {
    itemNames.push_back(std::move(label));
    itemIds.push_back(code);
    // Runs after the push, so size - 1 is the new item's index: the third item makes the bound 2.
    // Only slot 1 of the two bounds changes.
    maxValue.slots[0] = sliderMax.slots[0] = double(itemIds.size() - 1);
    return *this;
}

Param Param::integer(std::string name, std::uint32_t id, std::int32_t def, std::int32_t min,
                     std::int32_t max, std::uint32_t flags) {
    Param p(Type_Int, std::move(name), id, 0, flags);
    p.value = p.defaultValue = Value::ofInt(def);
    p.minValue = p.sliderMin = Value::ofInt(min);
    p.maxValue = p.sliderMax = Value::ofInt(max);
    return p;
}

Param Param::real(std::string name, std::uint32_t id, double def, double min, double max,
                  std::uint32_t flags) {
    Param p(Type_Float, std::move(name), id, 0, flags);
    p.value = p.defaultValue = Value::ofFloat(def);
    p.minValue = p.sliderMin = Value::ofFloat(min);
    p.maxValue = p.sliderMax = Value::ofFloat(max);
    return p;
}

Param Param::boolean(std::string name, std::uint32_t id, bool def, std::uint32_t flags) {
    Param p(Type_Bool, std::move(name), id, 0, flags);
    p.value = p.defaultValue = Value::ofBool(def);
    p.minValue = p.sliderMin = Value::ofBool(false);
    p.maxValue = p.sliderMax = Value::ofBool(true);
    return p;
}

Param Param::choice(std::string name, std::uint32_t id, std::uint32_t listId, std::int32_t def,
                    std::initializer_list<std::pair<const char*, std::uint32_t>> items,
                    std::uint32_t flags) {
    Param p(Type_Choice, std::move(name), id, listId, flags);
    for (const auto& [label, code] : items)
        p.addItem(label, code);
    p.value = p.defaultValue = Value::ofInt(def);
    // addItem has already set maxValue and sliderMax; with no items they keep the default value's
    // 0, so the range is 0..0.
    p.minValue = p.sliderMin = Value::ofInt(0);
    return p;
}

} // namespace Nw::Host::Param
