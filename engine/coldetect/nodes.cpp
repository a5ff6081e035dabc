// Cluster bookkeeping: weighted merges of colours and the relabelling of their pixels.

#include "engine/coldetect/coldetect_impl.h"

namespace vek_detail {

// Takes the count-weighted mean of each channel, rounded to nearest by adding total / 2 before
// dividing. For example, into y 100 with count 3 and from y 200 with count 1 gives (300 + 200 + 2)
// / 4 = 125, and the count becomes 4. When both counts are zero or less, nothing changes.
void merge_colour(ColorNode& into, const ColorNode& from) {
    // 64-bit: 255 x count passes 2^31 once a cluster holds 8.4 million pixels.
    const int64_t ca = into.count, cb = from.count, total = ca + cb;
    if (total <= 0) return;
    const auto mean = [&](uint8_t a, uint8_t b) {
        return uint8_t((a * ca + b * cb + total / 2) / total);
    };
    into.y = mean(into.y, from.y), into.u = mean(into.u, from.u), into.v = mean(into.v, from.v);
    into.count = int32_t(total);
}

// Fills every wanted slot; slots past the last item repeat it, so 2 items and 4 wanted give items
// 0, 1, 1, 1. With no items, every slot gets a default node.
void take_repeating_last(const ColorNode* items, int have, ColorNode* out, int wanted) {
    const ColorNode none{};
    for (int i = 0; i < wanted; ++i)
        out[i] = have > 0 ? items[std::min(i, have - 1)] : none;
}

// Each label starts as its own root, keeps its own label and owns its own set.
PixelLabels::PixelLabels(uint32_t labelCount)
    : n_(labelCount), parent_(labelCount), label_(labelCount), owner_(labelCount) {
    for (uint32_t l = 0; l < n_; ++l)
        parent_[l] = label_[l] = owner_[l] = l;
}

uint32_t PixelLabels::root(uint32_t first) {
    // Path halving: each step points the node at its grandparent, which shortens later lookups.
    while (parent_[first] != first)
        first = parent_[first] = parent_[parent_[first]];
    return first;
}

void PixelLabels::relabel(uint32_t from, uint32_t into) {
    if (from == into || from >= n_ || into >= n_) return;
    // The set that `from` owns is detached. It then either becomes the set of `into` or hangs
    // under the set `into` already owns. A second relabel of the same `from` stops here.
    const uint32_t moved = owner_[from];
    if (moved == kNone) return; // no pixel carries `from`
    owner_[from] = kNone;
    const uint32_t target = owner_[into];
    if (target == kNone) {
        owner_[into] = moved;
        label_[moved] = into;
    } else {
        parent_[moved] = target;
    }
}

// Maps every label to its root's current label, so each pixel needs one lookup however many
// relabels were chained.
VekScratch<uint32_t> PixelLabels::flatten() {
    VekScratch<uint32_t> table(n_);
    for (uint32_t l = 0; l < n_; ++l)
        table[l] = label_[root(l)];
    return table;
}

} // namespace vek_detail
