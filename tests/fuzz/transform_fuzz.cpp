// Arbitrary bytes as transform text. Reading must never fault and give finite entries; what it
// gives, written and read again, writes the same text, and entries not read keep the identity.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/transform_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Transform m = readTransformText(text);
    for (const double v : m)
        if (!std::isfinite(v)) __builtin_trap();
    if (!text.starts_with('[') && m != kIdentityTransform) __builtin_trap();
    const std::string t = writeTransformText(m);
    if (t.find('\n') != std::string::npos) __builtin_trap();
    if (writeTransformText(readTransformText(t)) != t) __builtin_trap();
    return 0;
}
