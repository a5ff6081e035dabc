#include "framework/system/processor.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Nw::Host::System {

namespace {

#if defined(__x86_64__) || defined(__i386__)

enum Reg { kEbx, kEcx, kEdx };

// Where CPUID reports an extension. The AVX family also needs the OS to save the YMM state.
struct CpuidBit {
    std::string_view key;
    unsigned leaf;
    Reg reg;
    unsigned bit;
    bool ymm;
};

constexpr CpuidBit kCpuidBits[] = {
    {"mmx", 1, kEdx, 23, false},    {"sse", 1, kEdx, 25, false},  {"sse2", 1, kEdx, 26, false},
    {"sse3", 1, kEcx, 0, false},    {"ssse3", 1, kEcx, 9, false}, {"sse4_1", 1, kEcx, 19, false},
    {"sse4_2", 1, kEcx, 20, false}, {"aes", 1, kEcx, 25, false},  {"fma", 1, kEcx, 12, true},
    {"avx", 1, kEcx, 28, true},     {"f16c", 1, kEcx, 29, true},  {"bmi1", 7, kEbx, 3, false},
    {"avx2", 7, kEbx, 5, true},
};

struct CpuidRegs {
    unsigned r[3] = {}; // ebx, ecx, edx; all 0 when the leaf does not exist
};

CpuidRegs cpuid(unsigned leaf) {
    unsigned eax = 0;
    CpuidRegs out;
    if (!__get_cpuid_count(leaf, 0, &eax, &out.r[kEbx], &out.r[kEcx], &out.r[kEdx])) out = {};
    return out;
}

// OSXSAVE set and XCR0 enabling both the SSE and the AVX register state.
bool osSavesYmm(const CpuidRegs& leaf1) {
    if (!(leaf1.r[kEcx] & (1u << 27))) return false;
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & 0x6) == 0x6;
}

#endif

} // namespace

uint32_t processorFeatureMask(const std::function<bool(std::string_view key)>& has) {
    uint32_t mask = 0;
    for (const ProcessorFeature& f : kProcessorFeatures)
        if (has(f.key)) mask |= f.bits;
    return mask;
}

uint32_t getProcessorFeatures() {
#if defined(__x86_64__) || defined(__i386__)
    const CpuidRegs leaf1 = cpuid(1), leaf7 = cpuid(7);
    const bool ymm = osSavesYmm(leaf1);
    return processorFeatureMask([&](std::string_view key) {
        for (const CpuidBit& c : kCpuidBits) {
            if (c.key != key) continue;
            const CpuidRegs& regs = c.leaf == 1 ? leaf1 : leaf7;
            return (regs.r[c.reg] >> c.bit & 1u) != 0 && (!c.ymm || ymm);
        }
        return false;
    });
#else
    return 0;
#endif
}

} // namespace Nw::Host::System
