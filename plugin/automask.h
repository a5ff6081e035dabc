#pragma once
// The automatic mask: a key built from the picture alone, without user picks.
//
// The backing colour is found by growing regions of similar hue and value from two seeds near
// the upper corners, (10, 10) and (width - 10, 10). A first key made from that colour is keyed
// once to classify the picture; the key is then reset around the backing and refined with
// samples of sure background (0 after eroding, then dilating the matte) and sure foreground
// (opaque after dilating, then eroding it). Every tool receives only the first and every 16th
// sample of its list.
//
// Images are dense width x height 16-bit RGBA arrays, read only. Working memory comes from the
// engine's allocator and is released on every path out, also when an exception passes.

#include "engine/types.h"
#include "framework/system/lirra_thread.h"
#include "plugin/bridge/key_set.h"

// Builds a key into *key, starting from the record given, and writes the average backing colour
// (all four channels) to *colour. radius, a fraction (the radius parameter / 100), sizes the
// erosion and dilation window: min(width, height) * radius / 4 pixels plus 3. Returns false
// with key and colour untouched for null arguments, images below 16 x 16, and pictures in which
// neither seed region grows. Throws std::bad_alloc when working memory cannot be had.
bool autoKey(const pixeli* image, int width, int height, const Lirra_Environ& env, pixeli* colour,
             fixcoef* key, float radius);

// The guided key: the layout of the picture (backing along the frame and smooth, subject
// connected and away from the outline) gives sure backing and sure subject; the key is selected
// on the backing sampled over the whole frame, cleaned with both, and refined with strokes from
// the sure pixels it still gets wrong, each kept only when it brings the matte closer to the
// layout. *adjustLighting tells whether the backing is uneven enough for adjust lighting; the
// key is then shaped on the lighting-corrected picture, as the render will key it. Returns
// false with key and colour untouched for null arguments, images below 16 x 16 and frames
// without a coloured backing.
bool guidedKey(const pixeli* image, int width, int height, pixeli* colour, fixcoef* key,
               bool* adjustLighting);

enum class AutoMaskMethod : int {
    kClassic = 0, // autoKey and its radius
    kGuided = 1,  // guidedKey
};

// The automatic-mask settings as fractions (their parameters / 100).
struct AutoMaskSettings {
    float radius = 0.4f;
    float easeBleach = 0.75f;     // spill push; 0 skips the spill adjustment
    float colorCorrection = 0.0f; // the spill factor is 2 - this
    AutoMaskMethod method = AutoMaskMethod::kClassic;
};

// Runs the method's key on the main key record. On success: for a backing that is not grey and
// a positive easeBleach, the engine's spill adjustment around the colour found; then that
// colour becomes the backing of all three records and the main record is copied over the edge
// and body records. On failure all three records are left as they were. *adjustLighting (when
// given) is set when the guided key asks for adjust lighting. Returns the key's result.
bool applyAutoMask(const pixeli* image, int width, int height, const Lirra_Environ& env,
                   VelkeyKeySet& keys, const AutoMaskSettings& settings,
                   bool* adjustLighting = nullptr);
