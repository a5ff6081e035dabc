// The backing colour and the further background colours: clusters of the histogram nodes.

#include "engine/coldetect/coldetect_impl.h"

namespace vek_detail {
namespace {

constexpr int kMinClusterSeed = 30; // smaller nodes are left out of the backing clustering

// Joins nodes to the nearest cluster within mergeDistance (L1 over Y, U, V) or starts a new
// one; stops at the first node too small to matter. Returns the number of clusters.
int seed_clusters(const ColorNode* nodes, int count, int mergeDistance, ColorNode* clusters) {
    clusters[0] = nodes[0];
    int k = 1;
    for (int i = 1; i < count && nodes[i].count >= kMinClusterSeed; ++i) {
        int best = 0, bestDistance = yuv_distance(nodes[i], clusters[0]);
        for (int j = 1; j < k; ++j) {
            const int d = yuv_distance(nodes[i], clusters[j]);
            if (d < bestDistance) best = j, bestDistance = d;
        }
        if (bestDistance < mergeDistance) {
            merge_colour(clusters[best], nodes[i]);
            clusters[best].distSum += bestDistance;
        } else {
            clusters[k++] = nodes[i];
        }
    }
    return k;
}

// Merges clusters of close chroma and near brightness until none is left to merge: each
// cluster in turn absorbs all others within reach of its current colour; after any merge the
// survivors close ranks and the sweep starts again from the first. Returns the cluster count.
int join_clusters(ColorNode* clusters, int k, int mergeDistance, int yTolerance) {
    for (int n = 0; n < k;) {
        bool merged = false;
        for (int j = 0; j < k; ++j) {
            ColorNode& c = clusters[j];
            if (j == n || c.count < 0) continue;
            const int chroma = std::abs(c.u - clusters[n].u) + std::abs(c.v - clusters[n].v);
            if (chroma < mergeDistance && std::abs(c.y - clusters[n].y) < yTolerance) {
                merge_colour(clusters[n], c);
                clusters[n].distSum += chroma;
                c.count = -1;
                merged = true;
            }
        }
        if (!merged) {
            ++n;
            continue;
        }
        k = int(
            std::remove_if(clusters, clusters + k, [](const ColorNode& c) { return c.count < 0; }) -
            clusters);
        n = 0;
    }
    return k;
}

} // namespace

int FoundBkColorN(const ColorNode* nodes, int count, const ColorNode& backingNode,
                  const YUVVal& backingYuv, const RGBVal& backingRgb, ColorNode* bgColours,
                  int bgCount, ColorNode* fgCandidates, PixelLabels& current) {
    VekScratch<ColorNode> bg(count);
    int bgn = 0, fgn = 0;
    for (int i = 0; i < count; ++i) {
        if (nodes[i].count < 0 || nodes[i].label == backingNode.label) continue;
        if (CheckColorIsEqual(nodes[i], backingYuv, backingRgb, 0)) {
            bg[bgn++] = nodes[i];
        } else {
            fgCandidates[fgn++] = nodes[i];
        }
    }
    if (bgCount <= 1) return fgn;

    // Fold the smallest shade into the largest one, or into a following one of its kind that
    // is strictly closer, until bgCount - 1 remain; the search stops once the target is of
    // the same kind and nearly the same colour.
    sort_by_count(bg.get(), bgn);
    for (; bgn > bgCount - 1; --bgn) {
        const ColorNode& smallest = bg[bgn - 1];
        int target = 0, d = yuv_distance(bg[0], smallest);
        for (int i = 1; i < bgn - 1 && (d >= 3 || bg[target].chromatic != smallest.chromatic);
             ++i) {
            const int di = yuv_distance(bg[i], smallest);
            if (bg[i].chromatic == smallest.chromatic && di < d) target = i, d = di;
        }
        merge_colour(bg[target], smallest);
        current.relabel(smallest.label, bg[target].label);
    }
    take_repeating_last(bg.get(), bgn, bgColours + 1, bgCount - 1);
    return fgn;
}

} // namespace vek_detail

ColorNode FoundBkColor(const ColorNode* nodes, int count, int mergeDistance, int yTolerance) {
    using namespace vek_detail;
    if (!nodes || count <= 0) return ColorNode{};
    VekScratch<ColorNode> clusters(count);
    int k = seed_clusters(nodes, count, mergeDistance, clusters.get());
    k = join_clusters(clusters.get(), k, mergeDistance, yTolerance);
    sort_by_count(clusters.get(), k);
    for (int i = 0; i < k; ++i)
        if (clusters[i].chromatic) return clusters[i];
    return clusters[0]; // only greys, darks and brights: the largest of them
}

bool CheckColorIsEqual(const ColorNode& node, const YUVVal& backingYuv, const RGBVal& backingRgb,
                       int) {
    if (!node.chromatic) return false;
    if (std::abs(node.u - backingYuv.u) <= 19 && std::abs(node.v - backingYuv.v) <= 19) return true;
    // A shared dominant channel: both colours lead the other two channels by more than 20.
    const RGBVal rgb = vek_detail::yuv_to_rgb(node.y, node.u, node.v);
    const auto dominant = [](const RGBVal& c, int ch) {
        const int v[3] = {c.r, c.g, c.b};
        return v[ch] > v[(ch + 1) % 3] + 20 && v[ch] > v[(ch + 2) % 3] + 20;
    };
    for (int ch = 0; ch < 3; ++ch)
        if (dominant(rgb, ch) && dominant(backingRgb, ch)) return true;
    return false;
}
