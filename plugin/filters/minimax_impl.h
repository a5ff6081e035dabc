#pragma once
// The minimax filter's sorted lists and its two passes as thread objects.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

#include "framework/system/exceptions.h"
#include "framework/system/thread.h"
#include "plugin/filters/minimax.h"

// Orders of the sorted lists: the front is the minimum (ascending) or the maximum (descending).
template <class T> struct Lirra_MinFuncs {
    static bool before(T a, T b) { return a < b; }
};
template <class T> struct Lirra_MaxFuncs {
    static bool before(T a, T b) { return a > b; }
};

// The values of one channel inside the window, kept sorted in F's order over storage the
// caller provides (room for the window size). Equal values stay in arrival order.
template <class T, class F> class Lirra_MinimaxBuffer {
  public:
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
            : r_(r), rows_(rows), blocks_(slices(), listBytes(r.w)) {}

        void run(std::size_t index, std::size_t count, std::size_t) override {
            checkSlice(index, count, blocks_.size());
            auto* values = static_cast<uint16_t*>(blocks_[index]);
            const int64_t top = rows_.y0 + int64_t(index) * rows_.height() / int64_t(count);
            const int64_t end = rows_.y0 + int64_t(index + 1) * rows_.height() / int64_t(count);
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
        const MinimaxRequest& r_;
        FilterRect rows_;
        Lirra_PageBlocks blocks_;
    };

    // Output rows from the scratch image: for each column and channel a list of H values.
    class YThread : public Lirra_Environ::Thread {
      public:
        explicit YThread(const MinimaxRequest& r) : r_(r), blocks_(slices(), columnBytes(r)) {}

        void run(std::size_t index, std::size_t count, std::size_t) override {
            checkSlice(index, count, blocks_.size());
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
        const MinimaxRequest& r_;
        Lirra_PageBlocks blocks_;
    };

  private:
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
