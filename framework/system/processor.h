#pragma once
// The processor feature mask: a fixed set of mask bits per instruction-set extension.

#include <cstdint>
#include <functional>
#include <string_view>

namespace Nw::Host::System {

struct ProcessorFeature {
    std::string_view key; // the extension's name as /proc/cpuinfo spells it ("sse3": "pni")
    uint32_t bits;        // added to the mask when the processor has it
};

inline constexpr uint32_t kFeatureSse2 = 0x40; // selects the SSE2 blur

inline constexpr ProcessorFeature kProcessorFeatures[] = {
    {"mmx", 0x1},     {"sse", 0x26},     {"sse2", kFeatureSse2}, {"sse3", 0x80},
    {"ssse3", 0x100}, {"sse4_1", 0x400}, {"sse4_2", 0x1800},     {"aes", 0x4000},
    {"bmi1", 0x2000}, {"f16c", 0x20000}, {"avx", 0x100000},      {"avx2", 0x200000},
    {"fma", 0x8000},
};

// The mask of the features for which has(key) is true.
uint32_t processorFeatureMask(const std::function<bool(std::string_view key)>& has);

// The mask of this processor; 0 on processors other than x86.
uint32_t getProcessorFeatures();

} // namespace Nw::Host::System
