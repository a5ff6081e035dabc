#pragma once
// A value stored in the host's user defaults: a number (integer or real), a boolean, a string
// or an array of numbers. Whatever form the host keeps them in stays on the host's side.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Nw::Host::Aperture {

class DefaultsValue {
  public:
    using Numbers = std::vector<double>;

    DefaultsValue(int number) : value_(std::int64_t(number)) {}
    DefaultsValue(std::int64_t number) : value_(number) {}
    DefaultsValue(double number) : value_(number) {}
    DefaultsValue(bool flag) : value_(flag) {}
    DefaultsValue(std::string text) : value_(std::move(text)) {}
    DefaultsValue(const char* text) : value_(std::string(text)) {}
    DefaultsValue(Numbers numbers) : value_(std::move(numbers)) {}

    bool isNumber() const { return isInteger() || std::holds_alternative<double>(value_); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(value_); }
    bool isBool() const { return std::holds_alternative<bool>(value_); }
    bool isText() const { return std::holds_alternative<std::string>(value_); }
    bool isNumbers() const { return std::holds_alternative<Numbers>(value_); }

    // Each accessor requires its kind.
    double number() const {
        return isInteger() ? double(std::get<std::int64_t>(value_)) : std::get<double>(value_);
    }
    std::int64_t integer() const { return std::get<std::int64_t>(value_); }
    bool flag() const { return std::get<bool>(value_); }
    const std::string& text() const { return std::get<std::string>(value_); }
    const Numbers& numbers() const { return std::get<Numbers>(value_); }

    // Equal kinds and values; an integer never equals a real.
    bool operator==(const DefaultsValue&) const = default;

  private:
    std::variant<std::int64_t, double, bool, std::string, Numbers> value_;
};

} // namespace Nw::Host::Aperture
