// The adjust-lighting pass: a coarse grid of 3x3 means keyed against the backing, the subject's
// nodes grown in from the backing nodes around them, and the grid interpolated bilinearly back
// to full size on worker threads.

#include <algorithm>
#include <memory>

#include "engine/detection.h"
#include "engine/keying.h"
#include "engine/lighting.h"
#include "engine/lighting/lighting_impl.h"
#include "engine/memory.h"
#include "engine/record.h"
#include "engine/threads.h"
#include "engine/tools.h"

using namespace vek_detail;

int32_t outer_grid_boundry = 5;

int setVelkeyAdjustLightingOuterGridBoundry(int n) {
    outer_grid_boundry = std::clamp(n, 0, 10);
    return 1;
}

int getVelkeyAdjustLightingOuterGridBoundry() {
    return outer_grid_boundry;
}

namespace {

constexpr int kMaxNodes = 100;               // per axis
constexpr float kOpenRadius = 130560.0f;     // beyond any colour
constexpr float kGreyOuterRadius = 32640.0f; // outer surface when there are no fake colours
constexpr float kBackingAlpha = 19660.5f;    // a node keyed below 30 % opacity is backing
constexpr float kDiagonalWeight = 0.70710677f;

enum : int32_t { kBackingNode = 0, kFilledNode = 1, kSubjectNode = 2 };

struct LightNode {
    uint16_t r, g, b, a;
    int32_t state;
    int32_t bgNeighbours; // neighbours that are backing nodes, counted before the fill
};

// What the output needs; every worker gets its own copy (nodes included).
struct LightGrid {
    int n; // nodes per axis; nodes[column * n + row]
    float cell_w, cell_h, inv_w, inv_h;
    int width, height;
    const pixeli* src;
    pixeli* dst;
    int backing[3]; // truncated to 16 bits
    int mode;
    LightWeight weight;
    const LightNode* nodes;
};

// Grid cell and fraction of an image coordinate. The coordinate is kept inside the grid, so
// the last column and row interpolate from the last cell with fraction 1 (the same value as
// the last node with fraction 0).
struct GridCoord {
    int cell;
    float frac;
};

GridCoord grid_coord(int p, float inv, int cells) {
    const float u = std::min(float(p) * inv, float(cells));
    const int cell = std::min(int(u), cells - 1);
    return {cell, u - float(cell)};
}

// The scratch key: the backing, inner radius = threshold, the outer surface shrunk around the
// synthetic subject colours, then the middle surface shaped from the image's histogram.
// Models are never involved (the flags are VEK_KEY_ONLY alone), and the shared model instances
// are left as the caller prepared them.
fixcoef scratch_key(const int backing[3], int threshold, const pixeli* src, int w, int h) {
    fixcoef key{};
    key.flags = VEK_KEY_ONLY;
    for (int c = 0; c < 3; ++c)
        key.backing[c] = float(backing[c]);
    std::fill_n(key.rad_in, VEK_NUM_AXES, float(threshold));
    std::fill_n(key.rad_mid, VEK_NUM_AXES, kOpenRadius);
    std::fill_n(key.rad_out, VEK_NUM_AXES, kOpenRadius);

    pixeli* list = nullptr;
    const int count = generate_fakefg(&list, key.backing);
    const std::unique_ptr<pixeli, void (*)(pixeli*)> release(list, [](pixeli* p) { vek_free(p); });
    if (count > 0) {
        dnt_out(list, count, 1, &key);
    } else {
        std::fill_n(key.rad_mid, VEK_NUM_AXES, kGreyOuterRadius);
        std::fill_n(key.rad_out, VEK_NUM_AXES, kGreyOuterRadius);
    }
    remove_inconsistence(2, &key);

    const pixeli k{uint16_t(backing[0]), uint16_t(backing[1]), uint16_t(backing[2]), 65535};
    histogram_proc(&k, src, w, h, &key, 0, 1, 0, 0, 1, 0.0f, 0.0f, 1.0f, 1.0f);
    vekcoef_begin(&key);
    return key;
}

// Mean of the 3x3 pixels around (x, y), coordinates clamped into the image.
LightNode sample_node(const pixeli* src, int w, int h, int x, int y) {
    double sum[3] = {};
    for (int dy = -1; dy <= 1; ++dy) {
        const int yy = std::clamp(y + dy, 0, h - 1);
        for (int dx = -1; dx <= 1; ++dx) {
            const pixeli& p = src[size_t(yy) * w + std::clamp(x + dx, 0, w - 1)];
            sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
        }
    }
    auto mean = [](double s) { return uint16_t(std::clamp(int(s / 9.0), 0, 65535)); };
    return {mean(sum[0]), mean(sum[1]), mean(sum[2]), 65535, kSubjectNode, 0};
}

// Samples every node (the outermost ones moved inwards by `boundary`) and keys it.
void sample_grid(const LightGrid& g, const fixcoef* key, int boundary, LightNode* nodes) {
    const int last = g.n - 1;
    for (int j = 0; j < g.n; ++j) {
        int x = int(float(j) * g.cell_w);
        x += j == 0 ? boundary : j == last ? -boundary : 0;
        for (int i = 0; i < g.n; ++i) {
            int y = int(float(i) * g.cell_h);
            y += i == 0 ? boundary : i == last ? -boundary : 0;
            LightNode node = sample_node(g.src, g.width, g.height, x, y);
            const pixeli colour{node.r, node.g, node.b, node.a};
            pixeli keyed;
            vekproc(&colour, nullptr, &colour, &colour, nullptr, &keyed, 1, key);
            node.state = float(keyed.a) < kBackingAlpha ? kBackingNode : kSubjectNode;
            nodes[j * g.n + i] = node;
        }
    }
}

// Calls f(neighbour index, diagonal) for the up to eight neighbours of node (j, i).
template <class F> void for_each_neighbour(int n, int j, int i, F&& f) {
    for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
            const int jj = j + dj, ii = i + di;
            if ((dj || di) && jj >= 0 && jj < n && ii >= 0 && ii < n)
                f(jj * n + ii, dj != 0 && di != 0);
        }
}

// Replaces the subject nodes by values grown in from the backing: repeatedly the subject node
// with the most backing neighbours (then the most backing or filled ones; the first in row
// order on ties) takes the weighted mean of its known neighbours. False when there is no
// backing node to grow from.
bool fill_subject_nodes(LightNode* nodes, int n) {
    const int total = n * n;
    int remaining = 0;
    for (int k = 0; k < total; ++k)
        remaining += nodes[k].state == kSubjectNode;
    if (remaining == total) return false;

    VekScratch<int32_t> filled{size_t(total)}; // filled neighbours, kept up to date
    std::fill_n(filled.get(), total, 0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            int count = 0;
            for_each_neighbour(n, j, i,
                               [&](int k, bool) { count += nodes[k].state == kBackingNode; });
            nodes[j * n + i].bgNeighbours = count;
        }

    for (; remaining > 0; --remaining) {
        int best = -1, best_bg = 0, best_total = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const int k = j * n + i;
                if (nodes[k].state != kSubjectNode) continue;
                const int bg = nodes[k].bgNeighbours, known = bg + filled[k];
                if (best < 0 || bg > best_bg || (bg == best_bg && known > best_total))
                    best = k, best_bg = bg, best_total = known;
            }
        float sum[3] = {}, weights = 0.0f;
        for_each_neighbour(n, best / n, best % n, [&](int k, bool diagonal) {
            if (nodes[k].state == kSubjectNode) return;
            const float w = diagonal ? kDiagonalWeight : 1.0f;
            sum[0] += w * float(nodes[k].r);
            sum[1] += w * float(nodes[k].g);
            sum[2] += w * float(nodes[k].b);
            weights += w;
        });
        LightNode& node = nodes[best];
        node.r = uint16_t(sum[0] / weights);
        node.g = uint16_t(sum[1] / weights);
        node.b = uint16_t(sum[2] / weights);
        node.a = 0;
        node.state = kFilledNode;
        for_each_neighbour(n, best / n, best % n, [&](int k, bool) { ++filled[k]; });
    }
    return true;
}

// Output rows [first, end): the weight and the bilinear grid colour of every pixel.
void light_rows(const LightGrid& g, const GridCoord* columns, int first, int end) {
    const int n = g.n, cells = n - 1;
    for (int y = first; y < end; ++y) {
        const GridCoord gy = grid_coord(y, g.inv_h, cells);
        const float fy = gy.frac;
        const pixeli* src = g.src + size_t(y) * g.width;
        pixeli* dst = g.dst + size_t(y) * g.width;
        for (int x = 0; x < g.width; ++x) {
            const float fx = columns[x].frac;
            const int at = columns[x].cell * n + gy.cell;
            const LightNode &n00 = g.nodes[at], &n01 = g.nodes[at + 1];
            const LightNode &n10 = g.nodes[at + n], &n11 = g.nodes[at + n + 1];
            auto mix = [&](uint16_t LightNode::*c) {
                return int(clamp16(float(n00.*c) * (1.0f - fx) * (1.0f - fy) +
                                   float(n10.*c) * fx * (1.0f - fy) +
                                   float(n01.*c) * (1.0f - fx) * fy + float(n11.*c) * fx * fy));
            };
            const int l[3] = {mix(&LightNode::r), mix(&LightNode::g), mix(&LightNode::b)};
            dst[x] = light_pixel(src[x], g.weight(src[x]), l, g.backing, g.mode);
        }
    }
}

VekScratch<GridCoord> column_coords(const LightGrid& g) {
    VekScratch<GridCoord> columns(size_t(g.width));
    for (int x = 0; x < g.width; ++x)
        columns[x] = grid_coord(x, g.inv_w, g.n - 1);
    return columns;
}

// One band of output rows, with its own copy of the grid state.
class phase_calculateGenerateSimulatedForeground_VekThread final : public VekThread {
  public:
    phase_calculateGenerateSimulatedForeground_VekThread(int i, int n, const LightGrid& grid)
        : VekThread(i, n, grid.width, grid.height, true), grid_(grid),
          nodes_(size_t(grid.n) * grid.n), columns_(column_coords(grid)) {
        std::copy_n(grid.nodes, nodes_.size(), nodes_.get());
        grid_.nodes = nodes_.get();
    }
    void execute() override { light_rows(grid_, columns_.get(), start, start + count); }

  private:
    LightGrid grid_;
    VekScratch<LightNode> nodes_;
    VekScratch<GridCoord> columns_;
};

int run_pass(const pixeli* src, pixeli* dst, int width, int height, int grid, int threshold,
             const fixcoef* key, pixeli* gridOut, int mode) {
    const int n = grid < kMaxNodes ? grid + 1 : kMaxNodes - 1;
    const int cells = n - 1;
    const float cell_w = float(width - 1) / float(cells), cell_h = float(height - 1) / float(cells);
    int backing[3];
    truncated_backing(key->backing, backing);
    const int boundary = outer_grid_boundry;

    VekScratch<LightNode> nodes(size_t(n) * n);
    const LightGrid g{.n = n,
                      .cell_w = cell_w,
                      .cell_h = cell_h,
                      .inv_w = cell_w > 0.0f ? 1.0f / cell_w : 0.0f, // one-pixel-wide image
                      .inv_h = cell_h > 0.0f ? 1.0f / cell_h : 0.0f,
                      .width = width,
                      .height = height,
                      .src = src,
                      .dst = dst,
                      .backing = {backing[0], backing[1], backing[2]},
                      .mode = mode,
                      .weight = LightWeight(backing),
                      .nodes = nodes.get()};

    fixcoef scratch = scratch_key(backing, threshold, src, width, height);
    sample_grid(g, &scratch, boundary, nodes.get());
    vekcoef_finish(&scratch);
    if (!fill_subject_nodes(nodes.get(), n)) return 0;

    if (!dst) {
        for (int k = 0; k < n * n; ++k)
            gridOut[k] = {nodes[k].r, nodes[k].g, nodes[k].b, nodes[k].a};
    } else if (render_threads > 1 && width > 9 && height > 9) {
        vek_run_split<phase_calculateGenerateSimulatedForeground_VekThread>(render_threads, g);
    } else {
        const auto columns = column_coords(g);
        light_rows(g, columns.get(), 0, height);
    }
    return 1;
}

} // namespace

int adjust_lighting_pass(const pixeli* src, pixeli* dst, int width, int height, int grid,
                         int threshold, const fixcoef* key, pixeli* gridOut, int mode) {
    if (!src || !key || (!dst && !gridOut) || !light_size_ok(width, height) || mode < 0 || mode > 2)
        return -2;
    if (dst && dst != src) std::copy_n(src, size_t(width) * height, dst);
    if (grid <= 0) return 0;
    try {
        return run_pass(src, dst, width, height, grid, threshold, key, gridOut, mode);
    } catch (...) {
        return -2;
    }
}
