/*
 * Implements the table, the value accessors and the base change hooks of Param::Parameters. Every
 * access goes through param(Index), which throws for an index past the end. The plain setters
 * clamp reals and integers and divide points by getPointScale while getPoint multiplies them back,
 * so a derived set's scale governs both directions. The time variants ignore the time and
 * delegate, except that the real and integer setters store unclamped.
 */
#include "framework/param/parameters.h"

#include <string>

#include "framework/system/exceptions.h"

namespace Nw::Host::Param {

// applying_ is not copied: a copy starts with it false, and assignment keeps the target's own
// flag.
Parameters::Parameters(const Parameters& other)
    : table_(other.table_), undoList_(other.undoList_), redoList_(other.redoList_),
      undoMark_(other.undoMark_), groupDepth_(other.groupDepth_) {}

Parameters& Parameters::operator=(const Parameters& other) {
    if (this != &other) {
        table_ = other.table_;
        undoList_ = other.undoList_;
        redoList_ = other.redoList_;
        undoMark_ = other.undoMark_;
        groupDepth_ = other.groupDepth_;
    }
    return *this;
}

Index Parameters::add(Param param) {
    table_.push_back(std::move(param));
    // The new index is the old size, so the first parameter added gets 0.
    return table_.size() - 1;
}

const Param& Parameters::param(Index index) const {
    if (index >= table_.size())
        throw Nw::Exception("Nw::Host::Param::Parameters", "no parameter at index " +
                                                               std::to_string(index) + " of " +
                                                               std::to_string(table_.size()));
    return table_[index];
}

Param& Parameters::param(Index index) {
    // Shares the bounds check of the const overload; *this is not const here, so the cast removes
    // only the const the static_cast added.
    return const_cast<Param&>(static_cast<const Parameters&>(*this).param(index));
}

void Parameters::allWillChange() {
    for (Index i = 0; i < table_.size(); ++i)
        valueWillChange(i);
}

void Parameters::allChanged() {
    for (Index i = 0; i < table_.size(); ++i)
        valueChanged(i);
}

void Parameters::resetToDefaults() {
    for (Index i = 0; i < table_.size(); ++i) {
        // Each value is restored and announced before the next, so the hook for index i still sees
        // later indices at their old values; valueWillChange is not called and nothing is recorded
        // for undo.
        table_[i].value = table_[i].defaultValue;
        valueChanged(i);
    }
}

double Parameters::getFloat(Index index) const {
    return param(index).value.real();
}
std::int32_t Parameters::getInt(Index index) const {
    return param(index).value.integer();
}
bool Parameters::getBool(Index index) const {
    return param(index).value.boolean();
}
Color Parameters::getColor(Index index) const {
    return param(index).value.color();
}
const std::string& Parameters::getText(Index index) const {
    return param(index).value.text;
}

Point Parameters::getPoint(Index index) const {
    const Param& p = param(index);
    const Point v = p.value.point();
    if (p.has(Param::Flag_ImagePixels)) return v;
    const Point s = getPointScale();
    // Stored (100, 50) with a scale of 0.5 is returned as (50, 25).
    return {v.x * s.x, v.y * s.y};
}

void Parameters::setFloat(double value, Index index) {
    Param& p = param(index);
    // With bounds 0..10, 12 becomes 10 and -1 becomes 0.
    if (!(value >= p.minValue.real())) // NaN included
        value = p.minValue.real();
    else if (value > p.maxValue.real())
        value = p.maxValue.real();
    p.value.slots[0] = value;
}

void Parameters::setInt(std::int32_t value, Index index) {
    Param& p = param(index);
    if (p.type != Param::Type_Index) { // a list selection is never range-checked
        // The bounds are read through Value::integer, so they are truncated and saturated the same
        // way getInt reads slot 1.
        if (value < p.minValue.integer())
            value = p.minValue.integer();
        else if (value > p.maxValue.integer())
            value = p.maxValue.integer();
    }
    p.value.slots[0] = value;
}

void Parameters::setBool(bool value, Index index) {
    param(index).value.slots[0] = value ? 1 : 0;
}

void Parameters::setColor(Color value, Index index) {
    param(index).value.slots = {value.red, value.green, value.blue};
}

void Parameters::setPoint(Point value, Index index) {
    Param& p = param(index);
    if (!p.has(Param::Flag_ImagePixels)) {
        const Point s = getPointScale();
        // The inverse of getPoint: with a scale of 0.5, (50, 25) is stored as (100, 50).
        value = {value.x / s.x, value.y / s.y};
    }
    p.value.slots[0] = value.x;
    p.value.slots[1] = value.y;
}

void Parameters::setText(std::string value, Index index) {
    param(index).value.text = std::move(value);
}

double Parameters::getFloat(Index index, double) const {
    return getFloat(index);
}
std::int32_t Parameters::getInt(Index index, double) const {
    return getInt(index);
}
bool Parameters::getBool(Index index, double) const {
    return getBool(index);
}
Color Parameters::getColor(Index index, double) const {
    return getColor(index);
}
Point Parameters::getPoint(Index index, double) const {
    return getPoint(index);
}
const std::string& Parameters::getText(Index index, double) const {
    return getText(index);
}

void Parameters::setFloat(double value, Index index, double) {
    // Stores straight into slot 1 without the clamp of setFloat(value, index); the integer variant
    // below does the same.
    param(index).value.slots[0] = value;
}

void Parameters::setInt(std::int32_t value, Index index, double) {
    param(index).value.slots[0] = value;
}

void Parameters::setBool(bool value, Index index, double) {
    // The remaining variants delegate, so booleans, colours and texts are stored as given and
    // points are still divided by getPointScale.
    setBool(value, index);
}
void Parameters::setColor(Color value, Index index, double) {
    setColor(value, index);
}
void Parameters::setPoint(Point value, Index index, double) {
    setPoint(value, index);
}
void Parameters::setText(std::string value, Index index, double) {
    setText(std::move(value), index);
}

} // namespace Nw::Host::Param
