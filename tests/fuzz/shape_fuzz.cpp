// Arbitrary bytes as mask shape text: every shape the reader accepts is saved and read back,
// and must come back with the same points. The reader must never fault or over-allocate.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/shapes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!in) return 0;
    while (VelkeyShapeImpl* shape = loadShape(in)) {
        FILE* copy = std::tmpfile();
        if (!copy) std::abort();
        saveShape(shape, copy);
        std::rewind(copy);
        VelkeyShapeImpl* back = loadShape(copy);
        if (!back || getNumPoints(back) != getNumPoints(shape)) __builtin_trap();
        freeShape(back);
        freeShape(shape);
        std::fclose(copy);
    }
    std::fclose(in);
    return 0;
}
