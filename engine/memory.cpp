/*
 * Engine allocations go through a replaceable pair of function pointers, both null until
 * installed.
 */
#include "engine/memory.h"

namespace {
VekCallbacks callbacks{nullptr, nullptr};
}

VekCallbacks* gVekCB = &callbacks;

int velkey_memory_funcs_callback(const VekCallbacks* cb) {
    gVekCB->malloc_fn = cb->malloc_fn;
    gVekCB->free_fn = cb->free_fn;
    return 1;
}

void* vek_malloc(size_t size) {
    void* p = gVekCB->malloc_fn ? gVekCB->malloc_fn(size) : nullptr;
    // Having no installed malloc also ends in std::bad_alloc.
    if (!p) throw std::bad_alloc();
    return p;
}

void vek_free(void* p) {
    if (p && gVekCB->free_fn) gVekCB->free_fn(p);
}
