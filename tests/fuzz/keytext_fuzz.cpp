// Arbitrary bytes as key text and as transform text. The readers must never fault; a key read
// keeps its names NUL-terminated and its floating-point fields finite, and writing it gives 92
// lines that read back to the same names; a transform read is finite and its written text is
// stable under another read and write.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/velkey.h"
#include "plugin/keytext.h"
#include "plugin/transform_text.h"

namespace {

fixcoef g_initial; // a record as the plug-in holds it before reading

bool finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

void check_key(const fixcoef& k) {
    if (strnlen(k.name1, sizeof k.name1) == sizeof k.name1 ||
        strnlen(k.name2, sizeof k.name2) == sizeof k.name2)
        __builtin_trap();
    if (!finite(k.backing, 3) || !finite(k.rad_in, VEK_NUM_AXES) ||
        !finite(k.rad_mid, VEK_NUM_AXES) || !finite(k.rad_out, VEK_NUM_AXES) ||
        !finite(k.fg_ccparam, 12) || !finite(k.bg_ccparam, 12) || !finite(k.rt_radii, 3) ||
        !finite(&k.rtplus_radii[0][0], 21))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gen_axtable();
    initialize_data(&g_initial);
    std::strcpy(g_initial.name1, "name1");
    std::strcpy(g_initial.name2, "name2");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    fixcoef key = g_initial;
    readKeyText(text, key);
    check_key(key);
    const std::string written = writeKeyText(key);
    size_t lines = 0;
    for (char c : written)
        lines += c == '\n';
    if (lines != 92) __builtin_trap();
    fixcoef again = g_initial;
    readKeyText(written, again);
    if (std::strcmp(again.name1, key.name1) != 0 || std::strcmp(again.name2, key.name2) != 0)
        __builtin_trap();

    const Transform m = readTransformText(text);
    for (double v : m)
        if (!std::isfinite(v)) __builtin_trap();
    const std::string t = writeTransformText(m);
    if (writeTransformText(readTransformText(t)) != t) __builtin_trap();
    return 0;
}
