#pragma once
// VelkeyWrapper: the plug-in's keying state and every operation the plug-in runs on it.
//
// Colours are 16-bit pixeli. The wrapper never prepares its records for processing except
// around keyedColor: callers bracket process16, key16 and keyFloat with vekcoef_begin and
// vekcoef_finish on the keys in use (mainKey, or edgeKey and bodyKey when keySet.hybrid is set).

#include <cstdint>

#include "engine/types.h"
#include "plugin/bridge/key_set.h"
#include "plugin/transform_text.h"

// The three placed layers: indices into VelkeyWrapper::transforms.
enum VelkeyLayer : int { kBackdropLayer = 0, kForegroundLayer = 1, kOverlayLayer = 2 };
inline constexpr int kVelkeyLayerCount = 3;

class VelkeyWrapper {
  public:
    static constexpr int kMaxSamples = 1000; // picks kept per stroke

    // Key-editing tools (toolMode). Block tools edit with the whole sample block; step tools
    // nudge the surface at each picked colour's face in turn.
    enum ToolMode : int32_t {
        kSelectBackground = 0, // backing = mean colour, shape made for a saturated screen
        kCleanBackground = 1,  // jut_in: sampled colours become fully transparent
        kCleanForeground = 2,  // dnt_out: sampled colours stay opaque and untouched
        kFineTuneColor = 3,    // registers the mean colour's face for the key sliders
        kSpillSponge = 4,      // jut_out: sampled colours lose their spill
        kMatteSponge = 5,      // dnt_mid: sampled colours become opaque
        kMakeTransparent = 6,  // jut_mid: sampled colours become partly transparent
        kRestoreDetail = 7,    // dnt_in: sampled colours are no longer fully transparent
        kSpillMinus = 8,       // ljut_out
        kSpillPlus = 9,        // ldnt_out
        kMatteMinus = 10,      // ljut_mid
        kMattePlus = 11,       // ldnt_mid
        kDetailMinus = 12,     // ljut_in
        kDetailPlus = 13,      // ldnt_in
        kToolModeCount = 14
    };

    // Phases of addSample.
    enum StrokePhase : int { kStrokeStart = 0, kStrokeContinue = 1, kStrokeEnd = 2 };

    // Kinds of modifyKey: the outer, middle and inner surface at the registered face.
    enum KeySlider : int { kRemoveSpill = 0, kTransparency = 1, kRestoreDetails = 2 };

    virtual ~VelkeyWrapper() = default;
    VelkeyWrapper(const VelkeyWrapper&) = delete; // holds pointers into itself
    VelkeyWrapper& operator=(const VelkeyWrapper&) = delete;

    virtual int interfaceVersion() const { return 1; }

    // Each record: initialize_data, repl_color 0x7FFF grey (opaque), VEK_KEY_ONLY and
    // VEK_FLOAT_PATH, names emptied. Soften, shrink, blur inward, margins and hybrid back to 0,
    // both shape lists emptied and attached to mainKey.
    void resetKeySet();

    // Forgets the current stroke: no picks, nothing pending.
    void clearSamples();

    // Collects a stroke: kStrokeStart begins a new one, kStrokeContinue adds to it (picks beyond
    // kMaxSamples are dropped), kStrokeEnd applies the current tool once if any pick arrived.
    // Other phases are ignored. The colour is unused at kStrokeEnd.
    void addSample(int phase, pixeli colour = {});

    // Applies the current tool to width x height pixels at once. The block is only read, and the
    // stroke is forgotten afterwards. Null or empty blocks change nothing.
    void applyToolToBlock(const pixeli* pixels, int width, int height);

    // Moves the surface of the given kind at the face registered by kFineTuneColor; amount
    // -1..1, 0 = the registered radii. False (nothing changed) for other kinds and amounts.
    bool modifyKey(int kind, float amount);

    // averageColor keyed with mainKey as one opaque pixel: colour premultiplied by the matte
    // (truncated), alpha = the matte.
    pixeli keyedColor();

    // Keys 16-bit pixels with mainKey (hybrid: edgeKey and bodyKey) within the crop margins.
    // Results are the engine driver's: 1 when the output was written.
    int process16(const pixeli* fg, pixeli* out, const pixeli* bg, const pixeli* mask, int width,
                  int height);
    // process16 without a mask; the matte is then scaled by the source's own alpha.
    int key16(const pixeli* fg, const pixeli* bg, pixeli* out, int width, int height);
    // Float pixels in 0..whiteLevel; the output alpha is the matte scaled by the source alpha
    // (so in the source's alpha scale), negative components become 0. Like the engine's float
    // driver, rescales fg and bg colours in place to 0..65535 when whiteLevel != 65535.
    int keyFloat(pixelf* fg, pixelf* bg, pixelf* out, int width, int height);
    // The same two with the records of keys (a prepared copy of keySet) instead of keySet's:
    // the engine writes a record's flags while it keys, so threads keying parts of one picture
    // at once each need their own copy.
    int key16(VelkeyKeySet& keys, const pixeli* fg, const pixeli* bg, pixeli* out, int width,
              int height) const;
    int keyFloat(VelkeyKeySet& keys, pixelf* fg, pixelf* bg, pixelf* out, int width,
                 int height) const;

    // Softens the alpha with radius int(softenAmount * scale + 0.5), choked when blurInward,
    // lifted by shrinkAmount; a radius of 0 (or below) leaves the matte as it is.
    void softenMatte16(pixeli* matte, int width, int height, double scale) const;
    void softenMatteFloat(pixelf* matte, int width, int height, double scale) const;

    // Captures the keying state into every parameter of a set, or applies every parameter to
    // it: the set's valueWillChange or valueChanged for each index in table order.
    template <class Parameters> static void storeAll(Parameters& parameters) {
        parameters.allWillChange();
    }
    template <class Parameters> static void loadAll(Parameters& parameters) {
        parameters.allChanged();
    }

    pixeli samples[kMaxSamples] = {};   // the current stroke's picks
    const pixeli* sampleData = samples; // what the next tool application reads
    int32_t toolMode = kSelectBackground;
    int32_t sampleWidth = 0; // extent of sampleData; a stroke is picks x 1
    int32_t sampleHeight = 1;
    pixeli averageColor = {}; // mean of the last fine-tune sample set (R, G, B)
    VelkeyKeySet keySet = {};
    float whiteLevel = 1.0f; // white of the float images handed to keyFloat and the matte filter
    bool autoMaskOn = false;
    bool autoMaskJustOn = false; // newly switched on: the next render builds the mask once
    bool fitOn = false;
    bool fitJustOn = false; // newly switched on: the next render fits the backdrop once
    float autoMaskRadius = 0.4f;
    bool lightWrapOn = false;
    float lightWrapRadius = 0.0f;
    float lightWrapBrightness = 1.0f;
    // Layer placements in full-resolution pixels, indexed by VelkeyLayer.
    Transform transforms[kVelkeyLayerCount] = {kIdentityTransform, kIdentityTransform,
                                               kIdentityTransform};
    bool samplesPending = false; // a pick arrived since the last tool application

  protected:
    VelkeyWrapper() = default;

  private:
    void applyTool(); // the current tool on sampleData
};
