#pragma once
// The minimax filter's sorted lists and its two passes as thread objects.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

#include "framework/system/exceptions.h"
#include "framework/system/processor.h"
#include "framework/system/thread.h"
#include "plugin/filters/minimax.h"

// Orders of the sorted lists: the front is the minimum (ascending) or the maximum (descending).
// pick gives the front of two values and none the value that never wins.
template <class T> struct Lirra_MinFuncs {
    static bool before(T a, T b) { return a < b; }
    static T pick(T a, T b) { return b < a ? b : a; }
    static constexpr T none = std::numeric_limits<T>::max();
};
template <class T> struct Lirra_MaxFuncs {
    static bool before(T a, T b) { return a > b; }
    static T pick(T a, T b) { return b > a ? b : a; }
    static constexpr T none = std::numeric_limits<T>::min();
};

// The values of one channel inside the window, kept sorted in F's order over storage the
// caller provides (room for the window size). Equal values stay in arrival order.
template <class T, class F> class Lirra_MinimaxBuffer {
  public:
    using Funcs = F;

    void attach(T* storage) {
        v_ = storage;
        n_ = 0;
    }

    void insert(T v) {
        std::size_t i = n_;
        for (; i > 0 && F::before(v, v_[i - 1]); --i)
            v_[i] = v_[i - 1];
        v_[i] = v;
        ++n_;
    }

    // v entered the window earlier, so it is present; the search runs from the back.
    void remove(T v) {
        std::size_t i = n_;
        while (i > 0 && v_[i - 1] != v)
            --i;
        if (i == 0) return;
        for (; i < n_; ++i)
            v_[i - 1] = v_[i];
        --n_;
    }

    T front() const { return v_[0]; }

  private:
    T* v_ = nullptr;
    std::size_t n_ = 0;
};

// Scratch blocks, one per slice, each a whole number of pages on a page boundary.
class Lirra_PageBlocks {
  public:
    Lirra_PageBlocks(std::size_t count, std::size_t bytes) {
        auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        if (bytes > std::numeric_limits<std::size_t>::max() - page) throw std::bad_alloc();
        bytes = (bytes + page - 1) / page * page;
        for (std::size_t i = 0; i < count; ++i) {
            void* p = nullptr;
            if (posix_memalign(&p, page, bytes) != 0) throw std::bad_alloc();
            blocks_.emplace_back(p);
        }
    }
    std::size_t size() const { return blocks_.size(); }
    void* operator[](std::size_t i) const { return blocks_[i].get(); }

  private:
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<void, Free>> blocks_;
};

// Sliding extremes by blocks (van Herk, Gil and Werman): for an n x k array f (row i at
// f + i k), out(j, row) receives F's pick over rows j .. j + s - 1, column by column, for every
// j up to n - s. g and h hold the extremes from the start of each block of s rows to each row
// and from each row to the end of its block; any window spans at most two blocks, so its
// extreme is pick(h[j], g[j + s - 1]): three picks per value whatever the window size, and the
// same values the sorted lists give. g and h are scratch of n x k; out's row is scratch too.
template <class F, class Out>
void Lirra_SlidingExtremes(const uint16_t* f, uint16_t* g, uint16_t* h, std::size_t n,
                           std::size_t k, std::size_t s, const Out& out) {
    for (std::size_t i = 0; i < n; ++i) {
        const uint16_t* fi = f + i * k;
        uint16_t* gi = g + i * k;
        if (i % s == 0) {
            std::copy_n(fi, k, gi);
        } else {
            const uint16_t* prev = gi - k;
            for (std::size_t c = 0; c < k; ++c)
                gi[c] = F::pick(prev[c], fi[c]);
        }
    }
    for (std::size_t i = n; i-- > 0;) {
        const uint16_t* fi = f + i * k;
        uint16_t* hi = h + i * k;
        if (i == n - 1 || (i + 1) % s == 0) {
            std::copy_n(fi, k, hi);
        } else {
            const uint16_t* next = hi + k;
            for (std::size_t c = 0; c < k; ++c)
                hi[c] = F::pick(next[c], fi[c]);
        }
    }
    for (std::size_t j = 0; j + s <= n; ++j) {
        uint16_t* hj = h + j * k; // becomes the result row
        const uint16_t* gj = g + (j + s - 1) * k;
        for (std::size_t c = 0; c < k; ++c)
            hj[c] = F::pick(hj[c], gj[c]);
        out(j, static_cast<const uint16_t*>(hj));
    }
}

template <class Buffer> class Lirra_Minimax {
  public:
    static constexpr int kChannels = 4;

    // Runs the horizontal pass to its end, then the vertical pass.
    static void filter(const MinimaxRequest& r) {
        const auto span = scratchRows(r);
        XThread x(r, span);
        Lirra_Environ::runThread(x);
        YThread y(r);
        Lirra_Environ::runThread(y);
    }

    // The source rows the vertical windows of the output rows reach.
    static FilterRect scratchRows(const MinimaxRequest& r) {
        return {r.out.x0,
                static_cast<int32_t>(std::max<int64_t>(r.srcRect.y0, int64_t{r.out.y0} - r.h / 2)),
                r.out.x1,
                static_cast<int32_t>(
                    std::min<int64_t>(r.srcRect.y1, int64_t{r.out.y1} + (r.h - r.h / 2 - 1)))};
    }

    // Rows of the scratch image: for each channel a list of W values, restarted every row.
    class XThread : public Lirra_Environ::Thread {
      public:
        XThread(const MinimaxRequest& r, const FilterRect& rows)
            : r_(r), rows_(rows), byBlocks_(usesBlocks(r)),
              blocks_(slices(), byBlocks_ ? blockBytes(lineLength(r.out.width(), r.w), kChannels)
                                          : listBytes(r.w)) {}

        void run(std::size_t index, std::size_t count, std::size_t) override {
            checkSlice(index, count, blocks_.size());
            const int64_t top = rows_.y0 + int64_t(index) * rows_.height() / int64_t(count);
            const int64_t end = rows_.y0 + int64_t(index + 1) * rows_.height() / int64_t(count);
            if (byBlocks_) return runBlocks(static_cast<uint16_t*>(blocks_[index]), top, end);
            auto* values = static_cast<uint16_t*>(blocks_[index]);
            const int64_t lo = r_.srcRect.x0, hi = r_.srcRect.x1;
            const int64_t before = r_.w / 2, after = r_.w - r_.w / 2 - 1;
            for (int64_t y = top; y < end; ++y) {
                Buffer lists[kChannels];
                for (int c = 0; c < kChannels; ++c)
                    lists[c].attach(values + c * r_.w);
                auto enter = [&](int64_t x) {
                    if (x < lo || x >= hi) return;
                    const uint16_t* p = r_.src.at(x, y);
                    for (int c = 0; c < kChannels; ++c)
                        lists[c].insert(p[c]);
                };
                for (int64_t x = r_.out.x0 - before; x < r_.out.x0 + after; ++x)
                    enter(x);
                for (int64_t x = r_.out.x0; x < r_.out.x1; ++x) {
                    enter(x + after);
                    uint16_t* q = r_.scratch.at(x, y);
                    for (int c = 0; c < kChannels; ++c)
                        q[c] = lists[c].front();
                    const int64_t leave = x - before;
                    if (leave < lo || leave >= hi) continue;
                    const uint16_t* p = r_.src.at(leave, y);
                    for (int c = 0; c < kChannels; ++c)
                        lists[c].remove(p[c]);
                }
            }
        }

      private:
        // Each row's window positions, outside the source rectangle F::none, then the sliding
        // extremes of W pixels.
        void runBlocks(uint16_t* memory, int64_t top, int64_t end) const {
            const std::size_t n = lineLength(r_.out.width(), r_.w), k = kChannels;
            uint16_t *f = memory, *g = f + n * k, *h = g + n * k;
            const int64_t first = r_.out.x0 - r_.w / 2;
            for (int64_t y = top; y < end; ++y) {
                windowRows(f, n, k, first, r_.srcRect.x0, r_.srcRect.x1,
                           [&](int64_t x) { return r_.src.at(x, y); });
                Lirra_SlidingExtremes<Funcs>(
                    f, g, h, n, k, std::size_t(r_.w), [&](std::size_t j, const uint16_t* v) {
                        std::copy_n(v, k, r_.scratch.at(r_.out.x0 + int64_t(j), y));
                    });
            }
        }

        const MinimaxRequest& r_;
        FilterRect rows_;
        bool byBlocks_;
        Lirra_PageBlocks blocks_;
    };

    // Output rows from the scratch image: for each column and channel a list of H values.
    class YThread : public Lirra_Environ::Thread {
      public:
        explicit YThread(const MinimaxRequest& r)
            : r_(r), byBlocks_(usesBlocks(r)),
              blocks_(slices(), byBlocks_ ? blockBytes(lineLength(maxSliceRows(r), r.h),
                                                       stripColumns(r) * kChannels)
                                          : columnBytes(r)) {}

        void run(std::size_t index, std::size_t count, std::size_t) override {
            checkSlice(index, count, blocks_.size());
            if (byBlocks_) {
                const int64_t top = r_.out.y0 + int64_t(index) * r_.out.height() / int64_t(count);
                const int64_t end =
                    r_.out.y0 + int64_t(index + 1) * r_.out.height() / int64_t(count);
                return runBlocks(static_cast<uint16_t*>(blocks_[index]), top, end);
            }
            const int64_t cols = r_.out.width();
            auto* lists = static_cast<Buffer*>(blocks_[index]);
            auto* values = reinterpret_cast<uint16_t*>(lists + cols * kChannels);
            for (int64_t i = 0; i < cols * kChannels; ++i) {
                new (lists + i) Buffer;
                lists[i].attach(values + i * r_.h);
            }
            const int64_t top = r_.out.y0 + int64_t(index) * r_.out.height() / int64_t(count);
            const int64_t end = r_.out.y0 + int64_t(index + 1) * r_.out.height() / int64_t(count);
            const int64_t lo = r_.srcRect.y0, hi = r_.srcRect.y1;
            const int64_t before = r_.h / 2, after = r_.h - r_.h / 2 - 1;
            auto enter = [&](int64_t y) {
                if (y < lo || y >= hi) return;
                const uint16_t* p = r_.scratch.at(r_.out.x0, y);
                for (int64_t i = 0; i < cols * kChannels; ++i)
                    lists[i].insert(p[i]);
            };
            for (int64_t y = top - before; y < top + after; ++y)
                enter(y);
            for (int64_t y = top; y < end; ++y) {
                enter(y + after);
                uint16_t* q = r_.dst.at(r_.out.x0, y);
                for (int64_t i = 0; i < cols * kChannels; ++i)
                    q[i] = lists[i].front();
                const int64_t leave = y - before;
                if (leave < lo || leave >= hi) continue;
                const uint16_t* p = r_.scratch.at(r_.out.x0, leave);
                for (int64_t i = 0; i < cols * kChannels; ++i)
                    lists[i].remove(p[i]);
            }
        }

      private:
        // Strips of columns: each strip's rows of the window positions, outside the source
        // rectangle F::none, then the sliding extremes of H rows.
        void runBlocks(uint16_t* memory, int64_t top, int64_t end) const {
            if (top >= end) return;
            const std::size_t n = lineLength(end - top, r_.h);
            const int64_t first = top - r_.h / 2;
            for (int64_t x0 = r_.out.x0; x0 < r_.out.x1; x0 += stripColumns(r_)) {
                const int64_t x1 = std::min<int64_t>(r_.out.x1, x0 + stripColumns(r_));
                const std::size_t k = std::size_t(x1 - x0) * kChannels;
                uint16_t *f = memory, *g = f + n * k, *h = g + n * k;
                windowRows(f, n, k, first, r_.srcRect.y0, r_.srcRect.y1,
                           [&](int64_t y) { return r_.scratch.at(x0, y); });
                Lirra_SlidingExtremes<Funcs>(f, g, h, n, k, std::size_t(r_.h),
                                             [&](std::size_t j, const uint16_t* v) {
                                                 std::copy_n(v, k, r_.dst.at(x0, top + int64_t(j)));
                                             });
            }
        }

        const MinimaxRequest& r_;
        bool byBlocks_;
        Lirra_PageBlocks blocks_;
    };

  private:
    using Funcs = typename Buffer::Funcs;

    // The n rows of k values a sliding pass reads: row i holds the values at position
    // first + i, from at(position) inside [lo, hi), Funcs::none outside.
    template <class At>
    static void windowRows(uint16_t* f, std::size_t n, std::size_t k, int64_t first, int64_t lo,
                           int64_t hi, const At& at) {
        for (std::size_t i = 0; i < n; ++i) {
            const int64_t p = first + int64_t(i);
            if (p < lo || p >= hi)
                std::fill_n(f + i * k, k, Funcs::none);
            else
                std::copy_n(at(p), k, f + i * k);
        }
    }

    // Sliding extremes by blocks replace the sorted lists when the processor has SSE2, whose
    // vector picks they use; the values are the same. Without it, the sorted lists.
    static bool usesBlocks(const MinimaxRequest& r) {
        return (r.env.features() & Nw::Host::System::kFeatureSse2) != 0;
    }
    // Window positions of `outputs` consecutive outputs with a window of `size`.
    static std::size_t lineLength(int64_t outputs, int64_t size) {
        return checkedProduct(outputs + size - 1, 1);
    }
    static int64_t maxSliceRows(const MinimaxRequest& r) {
        const auto n = static_cast<int64_t>(slices());
        return (r.out.height() + n - 1) / n + 1;
    }
    // Columns per strip of the vertical pass: a strip's rows stay in the caches.
    static int64_t stripColumns(const MinimaxRequest& r) {
        return std::min<int64_t>(r.out.width(), 256);
    }
    // f, g and h of n rows of k values.
    static std::size_t blockBytes(std::size_t n, int64_t k) {
        return checkedProduct(k, checkedProduct(int64_t(n), 3 * sizeof(uint16_t)));
    }

    static std::size_t slices() {
        std::size_t n = Lirra_Environ::sliceCount();
        return n != 0 ? n : Nw::Host::System::getMaxNumThreads();
    }

    static void checkSlice(std::size_t index, std::size_t count, std::size_t blocks) {
        if (count != blocks || index >= count)
            throw Nw::Exception("Lirra_Minimax", "slice count differs from the scratch blocks");
    }

    static std::size_t listBytes(int64_t size) {
        return checkedProduct(size, kChannels * sizeof(uint16_t));
    }

    static std::size_t columnBytes(const MinimaxRequest& r) {
        const std::size_t lists = checkedProduct(r.out.width(), kChannels);
        const std::size_t perList = sizeof(Buffer) + checkedProduct(r.h, sizeof(uint16_t));
        return checkedProduct(static_cast<int64_t>(lists), perList);
    }

    static std::size_t checkedProduct(int64_t a, std::size_t b) {
        if (a < 0 || (b != 0 && static_cast<uint64_t>(a) > SIZE_MAX / b)) throw std::bad_alloc();
        return static_cast<std::size_t>(a) * b;
    }
};
