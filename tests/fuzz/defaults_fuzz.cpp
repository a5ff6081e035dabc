// Arbitrary bytes as a user-defaults file. Reading must never fault or throw; what it accepts
// is one object whose values nest at most one level, and it writes out (as a save does) to a
// text that reads back to the same values.

#include <cstdint>
#include <string>
#include <string_view>

#include "hostapp/defaults_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const DefaultsText read = readDefaultsText(text);
    if (!read.problem.empty()) {
        if (!read.values.empty()) __builtin_trap();
        return 0;
    }
    if (!read.values.is_object()) __builtin_trap();
    for (const auto& [key, value] : read.values.items())
        if (value.is_structured())
            for (const auto& inner : value)
                if (inner.is_structured()) __builtin_trap();
    const std::string written =
        read.values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    const DefaultsText again = readDefaultsText(written);
    if (!again.problem.empty() || again.values != read.values) __builtin_trap();
    return 0;
}
