// The quantised YUV histogram: labels every pixel and makes one node per non-empty entry.
//
// Darks (Y <= 6), brights (Y >= 249) and greys (U and V both in 125..129) go to a table of the
// 256 Y levels; every other pixel goes to the colour bucket ((Y + r) >> q, U, V).

#include "engine/coldetect/coldetect_impl.h"

namespace vek_detail {
namespace {

constexpr uint32_t kDark = 1, kBright = 2, kFirstGrey = 3, kFirstColour = 259;
constexpr int kChunk = 4096; // pixels converted to YUV at a time

bool is_grey(int u, int v) {
    return u >= 125 && u <= 129 && v >= 125 && v <= 129;
}

struct Entries {
    // Y table: label 0 until first met.
    uint32_t levelLabel[256] = {};
    int32_t levelCount[256] = {};
    // Colour buckets: slot of a bucket key, -1 until first met; per slot its key and count.
    VekScratch<int32_t> slotOf;
    VekScratch<int32_t> key;
    VekScratch<int32_t> count;
    int32_t used = 0;
    uint32_t nextGrey = kFirstGrey;
};

uint32_t label_of(Entries& e, int y, int u, int v, int q, int round) {
    if (y >= 249 || y <= 6 || is_grey(u, v)) {
        uint32_t& label = e.levelLabel[y];
        if (!label) label = y >= 249 ? kBright : y <= 6 ? kDark : e.nextGrey++;
        ++e.levelCount[y];
        return label;
    }
    const int32_t k = (((y + round) >> q) << 16) | (u << 8) | v;
    int32_t& slot = e.slotOf[size_t(k)];
    if (slot < 0) {
        slot = e.used++;
        e.key[slot] = k, e.count[slot] = 0;
    }
    ++e.count[slot];
    return kFirstColour + uint32_t(slot);
}

} // namespace

Histogram build_histogram(const uint8_t* bgr, ptrdiff_t pixels, int* labels, int q) {
    const int round = q ? 1 << (q - 1) : 0;
    const size_t keys = size_t(((248 + round) >> q) + 1) << 16; // brights never reach a bucket
    const size_t slots = std::min(size_t(pixels), keys);
    Entries e{
        {}, {}, VekScratch<int32_t>(keys), VekScratch<int32_t>(slots), VekScratch<int32_t>(slots)};
    std::fill_n(e.slotOf.get(), keys, -1);

    uint8_t y[kChunk], u[kChunk], v[kChunk];
    for (ptrdiff_t start = 0; start < pixels; start += kChunk) {
        const int n = int(std::min<ptrdiff_t>(kChunk, pixels - start));
        RGB2YUV444(bgr + start * 3, y, u, v, n * 3);
        for (int i = 0; i < n; ++i)
            labels[start + i] = int(label_of(e, y[i], u[i], v[i], q, round));
    }

    Histogram h;
    h.labelCount = kFirstColour + uint32_t(e.used);
    h.nodes = VekScratch<ColorNode>(256 + size_t(e.used));
    for (int level = 0; level < 256; ++level) {
        const uint32_t label = e.levelLabel[level];
        if (!label) continue;
        const int y8 = label >= kFirstGrey ? level - 3 : level;
        h.nodes[h.nodeCount++] = {uint8_t(y8), 127, 127, e.levelCount[level], 0, label, 0, 0};
    }
    for (int32_t s = 0; s < e.used; ++s) {
        const int32_t k = e.key[s];
        // The top buckets reach 256 for q >= 4: clamp rather than wrap to black.
        const int y8 = std::min((k >> 16) << q, 255);
        h.nodes[h.nodeCount++] = {uint8_t(y8), uint8_t(k >> 8),
                                  uint8_t(k),  e.count[s],
                                  0,           kFirstColour + uint32_t(s),
                                  0,           1};
    }
    sort_by_count(h.nodes.get(), h.nodeCount);
    return h;
}

} // namespace vek_detail
