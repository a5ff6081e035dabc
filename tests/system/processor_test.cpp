/*
 * Tests processorFeatureMask, which builds a bit mask by asking a predicate about each feature key
 * it knows. It also compares getProcessorFeatures with the flags line of /proc/cpuinfo on x86, and
 * expects zero elsewhere.
 */
#include "framework/system/processor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using Nw::Host::System::processorFeatureMask;

// The mask with exactly the listed keys reported as present.
uint32_t maskOf(std::set<std::string_view> keys) {
    return processorFeatureMask([&](std::string_view key) { return keys.count(key) != 0; });
}

TEST(ProcessorFeatures, KeysMapToTheirBits) {
    // A predicate that answers true for every key gives the union of all the known bits.
    EXPECT_EQ(processorFeatureMask([](std::string_view) { return true; }), 0x32FDE7u);
    EXPECT_EQ(processorFeatureMask([](std::string_view) { return false; }), 0u);
    EXPECT_EQ(maskOf({"sse2"}), 0x40u);
    EXPECT_EQ(maskOf({"sse", "sse4_2", "fma"}), 0x26u | 0x1800u | 0x8000u);
    EXPECT_EQ(maskOf({"avx2", "avx512f", "sse3"}), 0x200000u | 0x80u); // unknown keys add nothing
}

// The kernel's flags come from the same CPUID bits (cleared for AVX without OS support).
TEST(ProcessorFeatures, ThisProcessorAgreesWithTheKernel) {
#if defined(__x86_64__) || defined(__i386__)
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    // Stops at the first line starting with "flags"; without one, line ends up empty and the test
    // is skipped.
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    if (line.empty()) GTEST_SKIP() << "no flags line in /proc/cpuinfo";
    std::set<std::string> flags;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string w; words >> w;)
        flags.insert(w == "pni" ? "sse3" : w);
    const uint32_t expected =
        processorFeatureMask([&](std::string_view key) { return flags.count(std::string(key)); });
    EXPECT_EQ(Nw::Host::System::getProcessorFeatures(), expected);
#else
    EXPECT_EQ(Nw::Host::System::getProcessorFeatures(), 0u);
#endif
}

} // namespace
