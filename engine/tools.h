#pragma once
// Key shape editing: the sampling tools that move the three surfaces, backing selection, whole
// shape resets and interpolation, the nesting repair and the tuning sliders.
//
// Conventions shared by every tool:
//  - A sample block is width x height pixeli colours (alpha ignored). Blocks larger than 2 x 2
//    are replaced by their 3x3 medians first when the record has VEK_MEDIAN_SAMPLES.
//  - A tool moves the radii at the three corner axes of the face each sample falls in, just
//    far enough to put the sample on the wanted side of its surface; samples are taken in
//    order, each seeing the radii left by the one before. Samples that cannot be placed (on the
//    backing, or outside any workable scale) are skipped.
//  - Face lookups always use the comparison tree: radii are indexed by the main axis table.
//  - When the record's flags ask, the samples also go to the fine-tuning models: RTPlus first,
//    then RT (the shared instances, created on first use).
//  - The tools do not restore rad_in <= rad_mid <= rad_out: callers follow each tool with
//    remove_inconsistence (0 after growing the inner surface, 1 after changing the middle one,
//    2 after shrinking the outer one), and prepare the record again with vekcoef_begin.
//  - Null samples or colours and empty blocks change nothing.

#include "engine/types.h"

// --- Block tools: grow (jut) or shrink (dnt) one surface to the samples ----------------------

void jut_in(const pixeli* samples, int width, int height, fixcoef* key);  // backing: clear it
void jut_mid(const pixeli* samples, int width, int height, fixcoef* key); // more transparent
// Spill: each sample is first moved 10 % further from the backing, in place in the caller's
// block (not when the median pre-filter made a copy).
void jut_out(pixeli* samples, int width, int height, fixcoef* key);
void dnt_in(const pixeli* samples, int width, int height, fixcoef* key);  // restore detail
void dnt_mid(const pixeli* samples, int width, int height, fixcoef* key); // more opaque
void dnt_out(const pixeli* samples, int width, int height, fixcoef* key); // subject: keep it

// --- Single-colour step tools: scale the three corner radii by 1 + 0.07 w (ljut) or
// 1 - 0.0654 w (ldnt), w the corner's weight. 1, or getcontrib's negative result. ----------

int ljut_in(pixeli colour, fixcoef* key);
int ljut_mid(pixeli colour, fixcoef* key);
int ljut_out(pixeli colour, fixcoef* key);
int ldnt_in(pixeli colour, fixcoef* key);
int ldnt_mid(pixeli colour, fixcoef* key);
int ldnt_out(pixeli colour, fixcoef* key);

// Weights of the colour's face corners (face-table order), summing to 1. Returns 1; -1 when the
// colour is within 1 of the backing; -2 ... -5 when the direction is degenerate for the face
// (-2, -4 and -5 print a line on standard error).
int getcontrib(const pixeli* colour, int axes[3], float weights[3], const fixcoef* key);

// --- Face moves of one sample (the per-sample step of the block tools) -------------------------

// New radii for the face's three corners (in/out) that put the sample just outside (push) or
// just inside (swell) the face; 1, or -1 when no scale fits.
int push_plane(const pixeli* sample, const int axes[3], const float contrib[3], float radii[3],
               const fixcoef* key);
int swell_plane(const pixeli* sample, const int axes[3], const float contrib[3], float radii[3],
                const fixcoef* key);

// --- Backing and whole shapes -------------------------------------------------------------------

// New backing c: inner surface at radius 1, outer surface shrunk around synthetic subject
// colours (32640 everywhere when the backing is too grey for them), middle = outer; then c goes
// to the models' selectBGColor.
void velkey_select_bg(const pixeli* colour, fixcoef* key);
// The same shaping for saturated screens, always with synthetic colours; models untouched.
void velkey_select_bg_chromascreen(const pixeli* colour, fixcoef* key);
void setcentercolor(const pixeli* colour, fixcoef* key); // backing = the colour
void makesmallestshape(fixcoef* key);                    // every radius = 1
// All 66 radii of one surface = radius: which 0 inner, 1 middle, anything else outer.
void makesphereshape(int radius, int which, fixcoef* key);

// Synthetic subject colours for a backing: 10000 colours of roughly opposite hue over a range of
// saturations and values, plus white placeholders. *list always receives 10000 pixels from
// gVekCB (release with vek_free); the result is 10000, or 0 when the backing is too grey or
// too dark for a list (generate_fakefg only). offset: how far the lattice leans off grey.
int generate_fakefg(pixeli** list, const float* backing);
int generate_fakefg2(pixeli** list, const float* backing, float offset);

// Per axis: 0 raises mid then out to the surface inside; 1 clamps in and out to mid; 2 lowers
// mid then in to the surface outside. Other types do nothing.
void remove_inconsistence(int type, fixcoef* key);

// out = a (1 - x) + b x: backing, radii, colour corrections, garbage wipe (truncated), grain
// tolerance and replacement colour (truncated, alpha kept); the models' radii likewise; flags
// 0; the carried words and grain type from a. Other fields of out are left alone.
void weightave(fixcoef* out, const fixcoef* a, const fixcoef* b, float x);

// --- Tuning sliders -----------------------------------------------------------------------------

// The face registered by velkey_registtuneaxis: its corners, their weights and their radii at
// registration. Read by the sliders, which always start again from these radii.
struct VekTuneState {
    bool valid; // false until a registration succeeds, and after one fails
    int axes[3];
    float weights[3];
    float rad_in[3], rad_mid[3], rad_out[3];
};
const VekTuneState& velkey_tune_state();

// Registers the colour's face (and the colour with the models). 1, or -1 when the colour has no
// usable face weights; then nothing is registered and the sliders move only the models.
int velkey_registtuneaxis(pixeli colour, fixcoef* key);
// value 0..1, 0.5 = the registered radii. The models always follow; with mode 1 the registered
// corners of rad_in (low) or rad_mid (high) move by weight * (value - 0.5) * 2 * 65535, at
// least 1, and the nesting is repaired (type 0 for low, 1 for high).
void velkey_modify_low(fixcoef* key, int mode, float value);
void velkey_modify_high(fixcoef* key, int mode, float value);
