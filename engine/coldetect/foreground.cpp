// Foreground colours: candidates merged by nearness, then ranked by a score that favours large,
// compact, central and colourful clusters (smaller scores rank first).

#include <climits>

#include "engine/coldetect/coldetect_impl.h"

namespace vek_detail {
namespace {

constexpr int32_t kFarScore = 1000000;    // too small to rank, or sitting on the centre
constexpr int32_t kGoneScore = INT32_MAX; // merged away: ranks after every live candidate

// Where the pixels of one candidate lie.
struct Spread {
    int64_t centreDistance = 0; // sum of |col - width/2| + |row - height/2|
    int64_t anchorDistance = 0; // sum of Manhattan distances to the anchor
    int minCol = INT_MAX, maxCol = -1, minRow = INT_MAX, maxRow = -1;
    int anchorCol = 0, anchorRow = 0;
    int64_t anchorBest = INT64_MAX;
};

// Candidates filed by colour in cubes whose side is at least the merge distance, so every
// candidate within the distance of a colour lies in the 27 cubes around it. Each cube holds a
// doubly linked list of candidate indices.
class ColourGrid {
  public:
    ColourGrid(const ColorNode* c, int count, int side)
        : c_(c), side_(side), cubes_((255 / side) + 1), head_(size_t(cubes_) * cubes_ * cubes_),
          next_(count), prev_(count), cube_(count) {
        std::fill_n(head_.get(), head_.size(), -1);
        for (int i = 0; i < count; ++i)
            insert(i);
    }

    void remove(int i) {
        if (prev_[i] >= 0)
            next_[prev_[i]] = next_[i];
        else
            head_[cube_[i]] = next_[i];
        if (next_[i] >= 0) prev_[next_[i]] = prev_[i];
    }
    void refile(int i) { // after candidate i changed colour
        remove(i);
        insert(i);
    }
    // Calls f(index) for every candidate filed in the cubes around colour `at`.
    template <class F> void visit_near(const ColorNode& at, F f) const {
        const int y = at.y / side_, u = at.u / side_, v = at.v / side_;
        for (int cy = std::max(y - 1, 0); cy <= std::min(y + 1, cubes_ - 1); ++cy)
            for (int cu = std::max(u - 1, 0); cu <= std::min(u + 1, cubes_ - 1); ++cu)
                for (int cv = std::max(v - 1, 0); cv <= std::min(v + 1, cubes_ - 1); ++cv)
                    for (int i = head_[index(cy, cu, cv)]; i >= 0; i = next_[i])
                        f(i);
    }

  private:
    int index(int y, int u, int v) const { return (y * cubes_ + u) * cubes_ + v; }
    void insert(int i) {
        const int k = index(c_[i].y / side_, c_[i].u / side_, c_[i].v / side_);
        cube_[i] = k, prev_[i] = -1, next_[i] = head_[k];
        if (next_[i] >= 0) prev_[next_[i]] = i;
        head_[k] = i;
    }

    const ColorNode* c_;
    int side_, cubes_;
    VekScratch<int> head_, next_, prev_, cube_;
};

// Absorbs, pass after pass, every candidate within fgMergeDistance of a live one (count 0
// marks the absorbed) until a pass merges nothing. Each live candidate takes its partners in
// index order, each judged against its colour as it stands after the previous absorption; the
// grid only spares the comparisons with candidates out of reach.
void merge_candidates(ColorNode* c, int count, int fgMergeDistance, PixelLabels& current) {
    if (fgMergeDistance <= 0) return;
    ColourGrid grid(c, count, std::max(fgMergeDistance, 8));
    for (bool merged = true; merged;) {
        merged = false;
        for (int i = 0; i < count; ++i) {
            if (c[i].count <= 0) continue;
            for (int last = -1;;) {
                int next = INT_MAX;
                grid.visit_near(c[i], [&](int j) {
                    if (j > last && j < next && j != i && c[j].count > 0 &&
                        yuv_distance(c[i], c[j]) < fgMergeDistance)
                        next = j;
                });
                if (next == INT_MAX) break;
                merge_colour(c[i], c[next]);
                c[next].count = 0;
                current.relabel(c[next].label, c[i].label);
                grid.remove(next);
                grid.refile(i);
                merged = true;
                last = next;
            }
        }
    }
}

// Three sweeps over the pixels for the candidates given a slot: distances to the image centre
// and bounding boxes, then the anchor, then distances to the anchor.
void measure(const DetectionImage& im, const uint32_t* currentOf, const int32_t* slotOf,
             Spread* spread) {
    const auto sweep = [&](auto visit) {
        const int* label = im.labels;
        for (int row = 0; row < im.height; ++row)
            for (int col = 0; col < im.width; ++col, ++label) {
                const int32_t s = slotOf[currentOf[*label]];
                if (s >= 0) visit(spread[s], col, row);
            }
    };
    const int halfW = im.width / 2, halfH = im.height / 2;
    sweep([&](Spread& s, int col, int row) {
        s.centreDistance += std::abs(col - halfW) + std::abs(row - halfH);
        s.minCol = std::min(s.minCol, col), s.maxCol = std::max(s.maxCol, col);
        s.minRow = std::min(s.minRow, row), s.maxRow = std::max(s.maxRow, row);
    });
    // The anchor is measured from half the box's extents, not from the box's centre.
    sweep([&](Spread& s, int col, int row) {
        const int64_t d =
            std::abs(col - (s.maxCol - s.minCol) / 2) + std::abs(row - (s.maxRow - s.minRow) / 2);
        if (d < s.anchorBest) s.anchorBest = d, s.anchorCol = col, s.anchorRow = row;
    });
    sweep([&](Spread& s, int col, int row) {
        s.anchorDistance += std::abs(col - s.anchorCol) + std::abs(row - s.anchorRow);
    });
}

int32_t score_of(const ColorNode& c, const Spread& s, int width) {
    const int64_t n = c.count;
    int64_t centre = s.centreDistance / n;
    if (centre < 6) centre = kFarScore;
    const int64_t compact = s.anchorDistance / n;
    const int64_t chroma = std::abs(c.u - 127) + std::abs(c.v - 127) + std::abs(c.u - c.v);
    const int64_t quarter = std::max(width / 4, 1); // narrow images would divide by 0
    const double score = 0.5 * double(compact) + 0.8 * double(centre) -
                         double(width / 200 * chroma) - double(n / quarter);
    return int32_t(std::clamp(score, double(INT32_MIN), double(INT32_MAX)));
}

// Scores candidates sorted by count; fgCount < count.
void score_candidates(ColorNode* c, int count, int fgCount, const DetectionImage& im) {
    const int32_t reference = c[fgCount - 1].count;
    const VekScratch<uint32_t> currentOf = im.current->flatten();
    VekScratch<int32_t> slotOf(im.current->size());
    std::fill_n(slotOf.get(), slotOf.size(), -1);
    VekScratch<Spread> spread(count);
    // Live candidates of a size near the fgCount-th are measured; the others get a fixed score.
    const auto measured = [&](const ColorNode& n) {
        return n.count > 0 && int64_t(reference) - n.count <= 100;
    };
    int slots = 0;
    for (int i = 0; i < count; ++i) {
        if (!measured(c[i])) {
            c[i].score = c[i].count <= 0 ? kGoneScore : kFarScore;
        } else if (slotOf[c[i].label] < 0) {
            spread[slots] = Spread{};
            slotOf[c[i].label] = slots++;
        }
    }
    measure(im, currentOf.get(), slotOf.get(), spread.get());
    for (int i = 0; i < count; ++i)
        if (measured(c[i])) c[i].score = score_of(c[i], spread[slotOf[c[i].label]], im.width);
}

} // namespace

void FoundFgColorN(ColorNode* candidates, int count, ColorNode* fgColours, int fgCount,
                   int fgMergeDistance, const DetectionImage& image) {
    if (fgCount <= 0) return;
    if (count <= fgCount) {
        take_repeating_last(candidates, count, fgColours, fgCount);
        return;
    }
    merge_candidates(candidates, count, fgMergeDistance, *image.current);
    sort_by_count(candidates, count);
    score_candidates(candidates, count, fgCount, image);
    stable_sort_by(candidates, count, [](const ColorNode& c) { return c.score; });
    std::copy_n(candidates, fgCount, fgColours);
}

} // namespace vek_detail
