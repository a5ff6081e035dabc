#pragma once
// Steps of the colour detection shared by its files (private to the engine).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>

#include "engine/coldetect.h"
#include "engine/memory.h"

namespace vek_detail {

// BT.601 in 16.16 fixed point; arithmetic shifts floor the negative chroma terms.
inline YUVVal rgb_to_yuv(int r, int g, int b) {
    return {uint8_t((19595 * r + 38470 * g + 7471 * b) >> 16),
            uint8_t(((32768 * b - 21709 * g - 11059 * r) >> 16) + 128),
            uint8_t(((32768 * r - 5329 * b - 27439 * g) >> 16) + 128)};
}

// The inverse, each channel clamped to 0..255. Returned with count 0 and label 0.
RGBVal yuv_to_rgb(int y, int u, int v);

inline int yuv_distance(const ColorNode& a, const ColorNode& b) {
    return std::abs(a.y - b.y) + std::abs(a.u - b.u) + std::abs(a.v - b.v);
}

// Folds `from` into `into`: each channel the count-weighted mean rounded to nearest, counts
// added. The caller marks `from` and relabels its pixels.
void merge_colour(ColorNode& into, const ColorNode& from);

// Sorts n items by key(item) ascending, equal keys keeping their order. No allocation beyond
// engine scratch buffers.
template <class T, class Key> void stable_sort_by(T* items, int n, Key key) {
    if (n < 2) return;
    VekScratch<int> order(n);
    std::iota(order.get(), order.get() + n, 0);
    std::sort(order.get(), order.get() + n, [&](int a, int b) {
        const auto ka = key(items[a]), kb = key(items[b]);
        return ka != kb ? ka < kb : a < b;
    });
    VekScratch<T> sorted(n);
    for (int i = 0; i < n; ++i)
        sorted[i] = items[order[i]];
    std::copy_n(sorted.get(), n, items);
}

inline void sort_by_count(ColorNode* nodes, int n) {
    stable_sort_by(nodes, n, [](const ColorNode& c) { return -int64_t(c.count); });
}

// The current labels of the pixels. Relabelling moves every pixel carrying one label to
// another; pixels are touched only by flatten, which maps each first label to its current one.
class PixelLabels {
  public:
    explicit PixelLabels(uint32_t labelCount); // first labels are 0..labelCount-1
    void relabel(uint32_t from, uint32_t into);
    // table[first label] = current label, for every first label.
    VekScratch<uint32_t> flatten();
    uint32_t size() const { return n_; }

  private:
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t root(uint32_t first);

    uint32_t n_;
    VekScratch<uint32_t> parent_; // union-find over first labels
    VekScratch<uint32_t> label_;  // current label of a group root
    VekScratch<uint32_t> owner_;  // group root carrying a label, or kNone
};

// The labelled image a ranking measures.
struct DetectionImage {
    int width, height;
    int* labels; // first labels of the pixels (histogram)
    PixelLabels* current;
};

// The histogram of `pixels` packed B, G, R pixels with Y quantised by q bits: labels[] receives
// every pixel's first label; nodes holds one node per non-empty entry, sorted by count, largest
// first. Labels in use are below labelCount.
struct Histogram {
    VekScratch<ColorNode> nodes;
    int nodeCount = 0;
    uint32_t labelCount = 0;
};
Histogram build_histogram(const uint8_t* bgr, ptrdiff_t pixels, int* labels, int q);

// Sorts the remaining nodes (count >= 0) not carrying backingNode's label into background
// candidates (shades of the backing) and foreground candidates. With bgCount > 1, merges the
// background candidates down to bgCount - 1 and writes them to bgColours[1..bgCount-1].
// fgCandidates must hold `count` nodes; returns how many it received.
int FoundBkColorN(const ColorNode* nodes, int count, const ColorNode& backingNode,
                  const YUVVal& backingYuv, const RGBVal& backingRgb, ColorNode* bgColours,
                  int bgCount, ColorNode* fgCandidates, PixelLabels& current);

// Merges the foreground candidates and ranks them by size, place and colourfulness, leaving
// them ordered by score; writes the best fgCount to fgColours.
void FoundFgColorN(ColorNode* candidates, int count, ColorNode* fgColours, int fgCount,
                   int fgMergeDistance, const DetectionImage& image);

// Fills out[0..wanted-1] from the first `have` items, the last repeated; a zero node with label
// 0 (which no pixel carries) when there are none.
void take_repeating_last(const ColorNode* items, int have, ColorNode* out, int wanted);

} // namespace vek_detail
