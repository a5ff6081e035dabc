#pragma once
// Engine scratch memory: every buffer comes from gVekCB's two functions.

#include <cstddef>
#include <cstdint>
#include <new>

struct VekCallbacks {
    void* (*malloc_fn)(size_t size);
    void (*free_fn)(void* p);
};

extern VekCallbacks* gVekCB; // both functions start empty; gen_axtable installs the C library's

// Copies both function pointers; later allocations go through them.
int velkey_memory_funcs_callback(const VekCallbacks* callbacks);

// Allocates through gVekCB; throws std::bad_alloc when no memory can be had.
void* vek_malloc(size_t size);
void vek_free(void* p);

// An engine scratch array of n elements, released on every path out of scope.
template <class T> class VekScratch {
  public:
    VekScratch() = default;
    explicit VekScratch(size_t n) : p_(static_cast<T*>(vek_malloc(bytes(n)))), n_(n) {}
    ~VekScratch() { vek_free(p_); }
    VekScratch(VekScratch&& o) noexcept : p_(o.p_), n_(o.n_) { o.p_ = nullptr, o.n_ = 0; }
    VekScratch& operator=(VekScratch&& o) noexcept {
        if (this != &o) vek_free(p_), p_ = o.p_, n_ = o.n_, o.p_ = nullptr, o.n_ = 0;
        return *this;
    }
    VekScratch(const VekScratch&) = delete;
    VekScratch& operator=(const VekScratch&) = delete;

    T* get() const { return p_; }
    T& operator[](size_t i) const { return p_[i]; }
    size_t size() const { return n_; }

  private:
    static size_t bytes(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return n ? n * sizeof(T) : 1;
    }

    T* p_ = nullptr;
    size_t n_ = 0;
};
