// Arbitrary bytes as a key file: read as one layer (with room for a few shapes), as two layers,
// and counted. The reader must never fault, the names it reads must stay NUL-terminated inside
// their fields, and the shape arrays must stay terminated within their room.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/keyfile.h"
#include "engine/shapes.h"
#include "engine/velkey.h"

namespace {

fixcoef g_initial; // a record as clients prepare it before loading
std::string g_path;

void remove_temp_file() {
    std::remove(g_path.c_str());
}

void check_names(const fixcoef& key) {
    if (strnlen(key.name1, sizeof key.name1) == sizeof key.name1 ||
        strnlen(key.name2, sizeof key.name2) == sizeof key.name2)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gen_axtable();
    initialize_data(&g_initial);
    std::strcpy(g_initial.name1, "name1");
    std::strcpy(g_initial.name2, "name2");

    std::string pattern =
        (std::filesystem::temp_directory_path() / "velkey_keyfile_XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    g_path = pattern;
    std::atexit(remove_temp_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(g_path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    fixcoef one = g_initial;
    VelkeyShapeImpl* ext[3] = {};
    VelkeyShapeImpl* obey[2] = {};
    one.ext_shapes = ext;
    one.obey_shapes = obey;
    const int r1 = loadKEYp(g_path.c_str(), &one, VekShapeRoom{3, 2});
    check_names(one);
    if (ext[2] || obey[1]) __builtin_trap();
    for (VelkeyShapeImpl* s : ext)
        freeShape(s);
    for (VelkeyShapeImpl* s : obey)
        freeShape(s);

    fixcoef a = g_initial, b = g_initial;
    fixcoef* keys[] = {&a, &b, nullptr};
    const int r2 = loadMultipleKEYp(g_path.c_str(), keys);
    check_names(a);
    check_names(b);

    int count = -1;
    const int r3 = loadGetNumVelkeyLayers(g_path.c_str(), &count);
    if ((r1 != 1 && r1 != -2) || (r2 != 1 && r2 != -2) || r3 != 1 || count < 0) __builtin_trap();
    return 0;
}
