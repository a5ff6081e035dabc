// hgram: the int32 histogram behind detection and shaping, with the smoothing, difference and
// slope searches they use.

#include <algorithm>
#include <cstdint>

#include "engine/detection.h"
#include "engine/memory.h"

namespace {

// Keeps a heap array of int32 bins with a live count and a separate capacity, so copy assignment
// reuses storage that is large enough. Smoothing, differencing, normalising and reversing rewrite
// the bins in place. The searches scan the result for peaks, for quantised slopes and for runs
// above a level. diff shortens the histogram by one, so indices found after it refer to the
// differences.
int32_t* allocate(int32_t n) {
    return static_cast<int32_t*>(vek_malloc(size_t(std::max(n, 1)) * sizeof(int32_t)));
}

} // namespace

// A negative size becomes 0, and allocate never requests zero bytes.
hgram::hgram(int n) : entries(nullptr), count(std::max(n, 0)), capacity_(count) {
    entries = allocate(capacity_);
    std::fill_n(entries, count, 0);
}

hgram::hgram(const hgram& o) : entries(allocate(o.count)), count(o.count), capacity_(o.count) {
    std::copy_n(o.entries, count, entries);
}

hgram& hgram::operator=(const hgram& o) {
    if (this == &o) return *this;
    // Storage only grows; a smaller source reuses the buffer and keeps capacity_.
    if (o.count > capacity_) {
        int32_t* grown = allocate(o.count);
        vek_free(entries);
        entries = grown;
        capacity_ = o.count;
    }
    count = o.count;
    std::copy_n(o.entries, count, entries);
    return *this;
}

hgram::~hgram() {
    vek_free(entries);
}

void hgram::smooth() {
    if (count < 2) return;
    const int32_t* h = entries;
    // h aliases entries, so prev keeps the old h[i - 1] after it is overwritten. For example, [4,
    // 8, 0] becomes [5, 5, 2].
    int64_t prev = h[0]; // the unsmoothed h[i - 1]
    entries[0] = int32_t((3 * int64_t(h[0]) + h[1]) / 4);
    for (int i = 1; i < count - 1; ++i) {
        const int64_t cur = h[i];
        entries[i] = int32_t((prev + 2 * cur + h[i + 1]) / 4);
        prev = cur;
    }
    entries[count - 1] = int32_t((3 * int64_t(h[count - 1]) + prev) / 4);
}

void hgram::diff() {
    if (count < 1) return;
    for (int i = 0; i < count - 1; ++i)
        entries[i] = entries[i + 1] - entries[i];
    // Each entry becomes its forward difference, so [1, 4, 2] gives [3, -2].
    --count;
}

void hgram::normalize_180x120() {
    int64_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += entries[i];
    // A zero sum leaves the bins unchanged; otherwise they are scaled to sum to about 21600.
    if (sum == 0) return;
    const float factor = 21600.0f / float(sum);
    for (int i = 0; i < count; ++i)
        entries[i] = int32_t(float(entries[i]) * factor);
}

void hgram::reverse_entry() {
    std::reverse(entries, entries + count);
}

int hgram::search_pinnacle_from(int i0) const {
    for (int i = std::max(i0, 1); i < count - 1; ++i)
        if (entries[i - 1] < entries[i] && entries[i] >= entries[i + 1]) return i;
    return -1;
}

int hgram::diff_detect_forward_increase_from(int a) const {
    for (int i = std::max(a + 1, 1); i < count - 1; ++i) {
        // Values are compared after dividing by 7, truncating toward zero; [6, 14, 13] gives 1.
        const int32_t q = entries[i] / 7;
        if (entries[i] >= 7 && q > entries[i - 1] / 7 && q >= entries[i + 1] / 7) return i;
    }
    return -1;
}

int hgram::diff_detect_reverse_increase_from(int a) const {
    // The backward scan starts at a + 1, clamped to count - 2, and looks for a quantised dip of
    // -287 or lower.
    for (int i = std::min(a + 1, count - 2); i >= 1; --i) {
        const int32_t q = entries[i] / 7;
        if (entries[i] <= -287 && q < entries[i + 1] / 7 && q <= entries[i - 1] / 7) return i;
    }
    return -1;
}

int hgram::find(int& low, int& second, int& top, int& gap, int32_t level) const {
    // Scans from the top bin down. The first run ends at a bin not above level or 21 bins below
    // top. A bin above level within 8 bins of that end resumes the first run; otherwise a second
    // run starts and low tracks its lowest bin. Returns 1 only when a second run is found.
    enum { kSeekTop, kFirstRun, kAfterGap, kSecondRun } state = kSeekTop;
    for (int i = count - 1; i >= 0; --i) {
        const bool above = entries[i] > level;
        switch (state) {
        case kSeekTop:
            if (above) top = i, state = kFirstRun;
            break;
        case kFirstRun:
            if (!above || top - i >= 21) gap = i, state = kAfterGap;
            break;
        case kAfterGap:
            if (!above) break;
            if (gap - i < 8 && top - i < 21) {
                state = kFirstRun;
            } else {
                second = low = i;
                state = kSecondRun;
            }
            break;
        case kSecondRun:
            if (above) low = i;
            break;
        }
    }
    return state == kSecondRun ? 1 : 0;
}

void hgram::get_info(int32_t& min, int32_t& max, int& first, int& last) const {
    // Zero bins are skipped, so min never exceeds 0 and max is never below 0. If every bin is
    // zero, first stays count - 1 and last stays 0.
    min = max = 0;
    first = count - 1;
    last = 0;
    for (int i = 0; i < count; ++i) {
        if (entries[i] == 0) continue;
        min = std::min(min, entries[i]);
        max = std::max(max, entries[i]);
        first = std::min(first, i);
        last = i;
    }
}

void hgram::report() const {}
