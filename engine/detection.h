#pragma once
// Backing colour detection and histogram shaping of a key record.
//
// Conventions shared by every operation here:
//  - Images are dense width x height pixeli arrays, read only; alpha is ignored.
//  - Chroma of a colour (R, G, B): cu = -0.81649655 R + 0.40824828 G + 0.40824828 B and
//    cv = -0.70710677 G + 0.70710677 B, the plane perpendicular to the grey axis.
//  - Detection looks for the dominant hue peak among saturated pixels (chroma above 3000) in the
//    hue bins 24..100 (from just past magenta through blue, cyan and green to just short of
//    yellow): red, yellow and grey screens are never detected.
//  - Shaping projects every sample onto the backing's chroma direction, histograms the
//    projection (bin 128 = backing side, lower bins toward grey and beyond) and feeds the
//    samples of the slopes it finds to the editing tools (tools.h), each tool followed by its
//    remove_inconsistence repair. The record must be prepared again with vekcoef_begin.
//  - Bad input (a null image or record, a size below 1) changes nothing: detection and the
//    automatic keys return -1, shaping returns 0.

#include <cstdint>

#include "engine/types.h"

// --- Histogram of int32 counts ------------------------------------------------------------------

class hgram {
  public:
    explicit hgram(int n); // n zeroed entries (n below 0 counts as 0)
    hgram(const hgram& o);
    hgram& operator=(const hgram& o); // copies count and entries, growing the storage if needed
    ~hgram();

    // new[i] = (h[i-1] + 2 h[i] + h[i+1]) / 4, the ends (3 h[end] + h[next]) / 4.
    void smooth();
    void diff();              // h[i] = h[i+1] - h[i]; one entry fewer
    void normalize_180x120(); // scales to a sum of about 21600; an empty histogram stays empty
    void reverse_entry();

    // First i >= max(i0, 1), i < count - 1 with h[i-1] < h[i] >= h[i+1]; -1 if none.
    int search_pinnacle_from(int i0) const;
    // On a difference histogram: first i after a with h[i] >= 7 rising in steps of 7
    // (h[i]/7 > h[i-1]/7, h[i]/7 >= h[i+1]/7); -1 if none.
    int diff_detect_forward_increase_from(int a) const;
    // First i from a + 1 down to 1 with h[i] <= -287, h[i]/7 < h[i+1]/7, h[i]/7 <= h[i-1]/7;
    // -1 if none.
    int diff_detect_reverse_increase_from(int a) const;
    // Runs of bins above level, scanning down from the top bin: top and gap bound the first
    // run, second starts the next one and low is its lowest bin. 1 when a second run exists.
    // Outputs that the scan never reaches are left as they were.
    int find(int& low, int& second, int& top, int& gap, int32_t level) const;
    // Smallest and largest count (both from 0) and the first and last non-empty bins
    // (count - 1 and 0 when all are empty).
    void get_info(int32_t& min, int32_t& max, int& first, int& last) const;
    void report() const; // diagnostics hook; prints nothing

    int32_t* entries; // owned
    int32_t count;

  private:
    int32_t capacity_;
};

// --- Detection ----------------------------------------------------------------------------------

// Finds the backing colour: writes R, G, B (not alpha) to *out and returns 1, or returns -1 with
// *out untouched when no candidate holds more than 5 % of the pixels. lower/upper (three
// channels each, or null) bound the colour strictly; a candidate outside them is passed over,
// and when none is left the result is -1 as well.
int autodetection_bgcolor(const pixeli* image, int width, int height, pixeli* out,
                          const int32_t* lower, const int32_t* upper);

// Detects the backing (with bounds), makes it the record's backing when outBacking is given,
// sets every rad_in to 2550 and shapes the middle and outer surfaces from the image. second is
// only tested for null; both null returns -1, as does a failed detection (with a line on
// standard error). With VEK_ADJ_LIGHT the image is lighting-corrected first.
int autocompute_pixel(const pixeli* image, int width, int height, pixeli* outBacking,
                      pixeli* second, fixcoef* key, float innerWiden, float middleWiden,
                      float spillPush, float spillFactor, int midSponge, const int32_t* lower,
                      const int32_t* upper);
// The same for saturated screens: chroma-screen backing selection, spill push 1, spill factor
// 1.02, no bounds.
int autocompute_pixel_chromascreen(const pixeli* image, int width, int height, pixeli* outBacking,
                                   pixeli* second, fixcoef* key, float innerWiden,
                                   float middleWiden, int midSponge);
// Spill shaping around a known backing (no detection, inner and middle stages off). Returns 1
// (-1 for bad input).
int autocompute_pixel_spill(const pixeli* image, int width, int height, const pixeli* backing,
                            fixcoef* key, float innerWiden, float middleWiden, float spillPush,
                            float spillFactor);
// Cleans a key from its own matte. options: 1 detect and shape first (a = inner, b = middle
// widening); 2 pixels whose softened alpha rose above threshold go to dnt_out; 4 pixels whose
// alpha fell on a second softening go to jut_in. softness = min(c, 0.99), threshold = d.
// Returns 1 (-1 for bad input); failures inside, a failed detection among them, are swallowed.
int autocompute_cleaner(const pixeli* image, int width, int height, pixeli* outBacking,
                        pixeli* second, fixcoef* key, float a, float b, float c, float d,
                        unsigned radius, int options);
// White screens: white backing, subject colours from the colour analysis and from the
// softened matte go to dnt_out. Writes white to outBacking and the last colour fed to dnt_out
// to outSample when given; -1 when both are null, else 1.
int autocompute_pixel_whitescreen(const pixeli* image, int width, int height, pixeli* outBacking,
                                  pixeli* outSample, fixcoef* key);

// --- Shaping ------------------------------------------------------------------------------------

// Middle-surface shaping around the record's backing (truncated to 16 bits); skipInner = flag,
// middle widening 1 with VEK_ADJ_LIGHT. Returns histogram_proc's result.
int select_fg_histogram(const pixeli* image, int width, int height, fixcoef* key, int flag);
// The same on a float image in 0..white (converted to a 16-bit scratch copy).
int select_fg_histogram(float white, const pixelf* image, int width, int height, fixcoef* key,
                        bool flag);

// Sampled form: every stepX-th pixel of every stepY-th row; each list given to a tool is cut to
// 10000 evenly spaced entries; the spill stage runs whenever the middle stage does.
// 1 when any sample reached a tool, else 0.
int histogram_proc(const pixeli* backing, const pixeli* image, int width, int height, fixcoef* key,
                   bool doInner, bool doMiddle, float innerWiden, float middleWiden, bool skipInner,
                   bool doMidSponge, int stepX, int stepY, float spillPush, float spillFactor);
// Every pixel, no cap; the spill stage has its own switch. 1 when any sample reached a tool.
int histogram_proc(const pixeli* backing, const pixeli* image, int width, int height, fixcoef* key,
                   int doInner, int doMiddle, int doSpill, int skipInner, int doMidSponge,
                   float innerWiden, float middleWiden, float spillPush, float spillFactor);

// The projections of shaping as dot products with (R, G, B, 1): a gives the offset along the
// backing's chroma direction (E), b the offset across it (D).
void pix_backcolor_proc(const pixeli* backing, float a[4], float b[4]);

// Whether (r, g, b) is dominated by the backing's strongest channel: blue and green backings by
// the factor f (green: G > 2B only needs 1.2 G > R); any other backing needs red dominant.
bool spill_dominance(float r, float g, float b, const pixeli& backing, float f);
// The farthest point from the backing along the backing-to-pixel direction that stays in
// range, bright enough (sum >= 30720) and dominated, found by 15 halving steps from the pixel;
// the pixel moved spillPush of the way there, alpha 0.
pixeli spill_boundary(const pixeli& pixel, const pixeli& backing, float spillPush,
                      float spillFactor);
