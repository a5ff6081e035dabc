// Colour detection: the histogram is clustered into the backing colour, the backing's further
// shades and the foreground colours, each reported as the mean of the pixels it labels.

#include <climits>

#include "engine/coldetect/coldetect_impl.h"

namespace {

using namespace vek_detail;

// The node that becomes the backing: the node nearest the backing colour, the first (largest)
// among equals. It absorbs every node within mergeDistance of its current colour.
ColorNode absorb_into_backing(ColorNode* nodes, int n, const YUVVal& backing, int mergeDistance,
                              PixelLabels& current) {
    const ColorNode target{backing.y, backing.u, backing.v, 0, 0, 0, 0, 0};
    int b = 0, best = yuv_distance(nodes[0], target);
    for (int i = 1; i < n; ++i) {
        const int d = yuv_distance(nodes[i], target);
        if (d < best) b = i, best = d;
    }
    for (int i = 0; i < n; ++i) {
        if (i == b || yuv_distance(nodes[i], nodes[b]) >= mergeDistance) continue;
        merge_colour(nodes[b], nodes[i]);
        nodes[i].count = -1;
        current.relabel(nodes[i].label, nodes[b].label);
    }
    return nodes[b];
}

struct PixelSum {
    int64_t r = 0, g = 0, b = 0, count = 0;
};

// Writes the final label of every pixel and, for each colour, the mean of the input pixels
// carrying its label (integer division), their number and the label.
void report(const uint8_t* bgr, int* labels, ptrdiff_t pixels, PixelLabels& current,
            const ColorNode* bg, RGBVal* bgOut, int bgCount, const ColorNode* fg, RGBVal* fgOut,
            int fgCount) {
    const VekScratch<uint32_t> currentOf = current.flatten();
    VekScratch<int32_t> slotOf(current.size());
    std::fill_n(slotOf.get(), slotOf.size(), -1);
    VekScratch<PixelSum> sums(size_t(bgCount) + size_t(fgCount));
    int slots = 0;
    const auto assign = [&](const ColorNode* colours, int count) {
        for (int i = 0; i < count; ++i)
            if (slotOf[colours[i].label] < 0)
                sums[slots] = PixelSum{}, slotOf[colours[i].label] = slots++;
    };
    assign(bg, bgCount);
    assign(fg, fgCount);
    for (ptrdiff_t p = 0; p < pixels; ++p) {
        const uint32_t l = currentOf[uint32_t(labels[p])];
        labels[p] = int(l);
        const int32_t s = slotOf[l];
        if (s < 0) continue;
        const uint8_t* c = bgr + 3 * p;
        sums[s].b += c[0], sums[s].g += c[1], sums[s].r += c[2], ++sums[s].count;
    }
    const auto write = [&](const ColorNode* colours, RGBVal* out, int count) {
        for (int i = 0; i < count; ++i) {
            const PixelSum& s = sums[slotOf[colours[i].label]];
            const int64_t n = std::max<int64_t>(s.count, 1);
            out[i] = {uint8_t(s.r / n), uint8_t(s.g / n), uint8_t(s.b / n), int32_t(s.count),
                      int32_t(colours[i].label)};
        }
    };
    write(bg, bgOut, bgCount);
    write(fg, fgOut, fgCount);
}

// The input colour where a pixel carries `label`, white elsewhere.
void paint_view(const uint8_t* bgr, const int* labels, ptrdiff_t pixels, uint32_t label,
                uint8_t* view) {
    for (ptrdiff_t p = 0; p < pixels; ++p, bgr += 3, view += 3) {
        const bool keep = uint32_t(labels[p]) == label;
        view[0] = keep ? bgr[0] : 255, view[1] = keep ? bgr[1] : 255;
        view[2] = keep ? bgr[2] : 255;
    }
}

} // namespace

int MakeDetection(const uint8_t* bgr, int width, int height, uint8_t* view, int* labels,
                  const RGBVal* backing, RGBVal* bgOut, RGBVal* fgOut, int bgCount, int fgCount,
                  int mergeDistance, int yLevels, int fgMergeDistance) {
    bgCount = std::max(bgCount, 0), fgCount = std::max(fgCount, 0);
    if (!bgr || !labels || width <= 0 || height <= 0 || (bgCount && !bgOut) || (fgCount && !fgOut))
        return -1;
    const ptrdiff_t pixels = ptrdiff_t(width) * height;
    if (pixels > INT32_MAX) return -1; // pixel counts are 32-bit
    // yLevels 8 would leave no Y tolerance (256 / 0): the finest quantisation is 7.
    yLevels = yLevels == 8 ? 7 : yLevels < 1 || yLevels > 8 ? 1 : yLevels;
    const int q = 8 - yLevels;

    // 1-2. Histogram nodes sorted by count.
    Histogram h = build_histogram(bgr, pixels, labels, q);
    ColorNode* nodes = h.nodes.get();
    PixelLabels current(h.labelCount);

    // 3. Backing colour.
    YUVVal bkYuv;
    RGBVal bkRgb;
    if (backing) {
        bkRgb = *backing;
        bkYuv = rgb_to_yuv(backing->r, backing->g, backing->b);
    } else {
        const ColorNode found = FoundBkColor(nodes, h.nodeCount, mergeDistance, 256 / q);
        bkYuv = {found.y, found.u, found.v};
        bkRgb = yuv_to_rgb(found.y, found.u, found.v);
        if (bgCount == 1 && fgCount == 0) {
            bgOut[0] = {bkRgb.r, bkRgb.g, bkRgb.b, found.count, int32_t(found.label)};
            return 1;
        }
    }

    // 4. The backing node absorbs its neighbours.
    const ColorNode backingNode =
        absorb_into_backing(nodes, h.nodeCount, bkYuv, mergeDistance, current);

    // 5. Background shades, then the foreground.
    sort_by_count(nodes, h.nodeCount);
    VekScratch<ColorNode> bg(std::max(bgCount, 1));
    bg[0] = backingNode;
    VekScratch<ColorNode> candidates(h.nodeCount);
    const int fgn = FoundBkColorN(nodes, h.nodeCount, backingNode, bkYuv, bkRgb, bg.get(), bgCount,
                                  candidates.get(), current);
    sort_by_count(bg.get(), bgCount);
    VekScratch<ColorNode> fg(fgCount);
    if (fgCount > 0)
        FoundFgColorN(candidates.get(), fgn, fg.get(), fgCount, fgMergeDistance,
                      DetectionImage{width, height, labels, &current});

    // 6-7. Means of the labelled pixels; the view of the first background colour.
    report(bgr, labels, pixels, current, bg.get(), bgOut, bgCount, fg.get(), fgOut, fgCount);
    if (view) paint_view(bgr, labels, pixels, bg[0].label, view);
    return 1;
}

int vek_analyze(const pixeli* image, int width, int height, int bgCount, int fgCount, pixeli* bgOut,
                pixeli* fgOut) {
    bgCount = std::max(bgCount, 0), fgCount = std::max(fgCount, 0);
    if ((!bgCount && !fgCount) || width <= 0 || height <= 0 || !image || (bgCount && !bgOut) ||
        (fgCount && !fgOut))
        return -1;
    const ptrdiff_t pixels = ptrdiff_t(width) * height;
    if (pixels > INT32_MAX) return -1;

    // Colour values all within 0..255 are 8-bit; otherwise the high bytes are analysed.
    const bool wide = std::any_of(
        image, image + pixels, [](const pixeli& p) { return p.r > 255 || p.g > 255 || p.b > 255; });
    const int shift = wide ? 8 : 0;
    VekScratch<uint8_t> bgr(size_t(pixels) * 3);
    for (ptrdiff_t i = 0; i < pixels; ++i) {
        bgr[3 * i] = uint8_t(image[i].b >> shift), bgr[3 * i + 1] = uint8_t(image[i].g >> shift);
        bgr[3 * i + 2] = uint8_t(image[i].r >> shift);
    }
    VekScratch<int> labels(pixels);
    VekScratch<RGBVal> bg(bgCount), fg(fgCount);
    MakeDetection(bgr.get(), width, height, nullptr, labels.get(), nullptr, bg.get(), fg.get(),
                  bgCount, fgCount, 40, 3, 10);
    const auto write = [shift](const RGBVal* found, pixeli* out, int count) {
        for (int i = 0; i < count; ++i)
            out[i] = {uint16_t(found[i].r << shift), uint16_t(found[i].g << shift),
                      uint16_t(found[i].b << shift), 0};
    };
    write(bg.get(), bgOut, bgCount);
    write(fg.get(), fgOut, fgCount);
    return 0;
}

int vek_analyze_guide(const pixeli* image, const pixeli* guide, int width, int height, int bgCount,
                      int fgCount, pixeli* bgOut, pixeli* fgOut) {
    if (bgCount <= 0 || !guide) return -1;
    return vek_analyze(image, width, height, bgCount, fgCount, bgOut, fgOut);
}
