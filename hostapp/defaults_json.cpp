/*
 * Converts one user-defaults entry between nlohmann JSON and DefaultsValue. fromJson switches on
 * the JSON type and returns nothing for kinds no DefaultsValue holds. toJson tests the value's
 * kinds in a fixed order and falls back to the number list.
 */
#include "hostapp/defaults_json.h"

#include <algorithm>
#include <cstdint>
#include <limits>

using Nw::Host::Aperture::DefaultsValue;

std::optional<DefaultsValue> fromJson(const nlohmann::json& entry) {
    switch (entry.type()) {
    case nlohmann::json::value_t::number_integer:
        return DefaultsValue(entry.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
        const std::uint64_t n = entry.get<std::uint64_t>();
        // Up to the int64 maximum (9223372036854775807) an unsigned number stays an integer; a
        // larger one, such as 2^63, becomes a double.
        if (n <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return DefaultsValue(std::int64_t(n));
        return DefaultsValue(double(n));
    }
    case nlohmann::json::value_t::number_float:
        return DefaultsValue(entry.get<double>());
    case nlohmann::json::value_t::boolean:
        return DefaultsValue(entry.get<bool>());
    case nlohmann::json::value_t::string:
        return DefaultsValue(entry.get<std::string>());
    case nlohmann::json::value_t::array: {
        // One non-number element rejects the whole list, so [1, "a"] gives nothing. An empty array
        // passes and yields empty Numbers.
        if (!std::all_of(entry.begin(), entry.end(),
                         [](const nlohmann::json& e) { return e.is_number(); }))
            return std::nullopt;
        DefaultsValue::Numbers numbers;
        for (const nlohmann::json& e : entry)
            numbers.push_back(e.get<double>());
        return DefaultsValue(std::move(numbers));
    }
    default:
        return std::nullopt;
    }
}

nlohmann::json toJson(const DefaultsValue& value) {
    if (value.isInteger()) return value.integer();
    if (value.isNumber()) return value.number();
    if (value.isBool()) return value.flag();
    if (value.isText()) return value.text();
    return value.numbers();
}
