// The key set's reset and the collection of a stroke of picked colours.

#include <climits>
#include <cstdint>
#include <initializer_list>

#include "engine/record.h"
#include "plugin/bridge/wrapper.h"

void VelkeyWrapper::resetKeySet() {
    for (fixcoef* key : {&keySet.mainKey, &keySet.edgeKey, &keySet.bodyKey}) {
        // The flags are ORed in after initialize_data, so its own flags stay and only these two
        // are added.
        initialize_data(key);
        key->repl_color = {0x7FFF, 0x7FFF, 0x7FFF, 0xFFFF};
        key->flags |= VEK_KEY_ONLY | VEK_FLOAT_PATH;
        key->name1[0] = '\0';
        key->name2[0] = '\0';
    }
    keySet.hybrid = false;
    keySet.softenAmount = 0;
    keySet.shrinkAmount = 0.0f;
    keySet.blurInward = 0;
    keySet.cropMargins = {0, 0, 0, 0};
    for (int i = 0; i < kVelkeyShapeListSize; ++i) {
        keySet.extShapeList[i] = nullptr;
        keySet.obeyShapeList[i] = nullptr;
    }
    keySet.extShapeCount = 0;
    keySet.obeyShapeCount = 0;
    // Only mainKey gets shape lists, and they point into this keySet. A copied VelkeyKeySet
    // therefore still points at the original's lists.
    keySet.mainKey.ext_shapes = keySet.extShapeList;
    keySet.mainKey.obey_shapes = keySet.obeyShapeList;
}

void VelkeyWrapper::clearSamples() {
    samplesPending = false;
    sampleWidth = 0;
    // Height 1 makes width alone count the picks of a stroke.
    sampleHeight = 1;
}

void VelkeyWrapper::addSample(int phase, pixeli colour) {
    // Resetting on each call means a stroke never reads a block left behind by applyToolToBlock.
    sampleData = samples;
    if (phase == kStrokeEnd) {
        if (samplesPending) applyTool();
        samplesPending = false;
        return;
    }
    if (phase == kStrokeStart)
        clearSamples();
    else if (phase != kStrokeContinue)
        return;
    // Worked example: after 3 picks the width is 3, so this pick goes to samples[3] and the width
    // becomes 4. At 1000 picks further picks are dropped.
    const int64_t count = int64_t(sampleWidth) * sampleHeight;
    if (count < 0 || count >= kMaxSamples) return; // a stroke holds at most kMaxSamples picks
    samples[count] = colour;
    sampleWidth = int32_t(count) + 1;
    sampleHeight = 1;
    samplesPending = true;
}

void VelkeyWrapper::applyToolToBlock(const pixeli* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0 || int64_t(width) * height > INT_MAX) return;
    // The block is the caller's: it is not kept once the tool has run, whatever happens.
    struct Forget {
        VelkeyWrapper& self;
        // Runs on both a normal return and an exception from applyTool, so the caller's pointer
        // never outlives the call.
        ~Forget() {
            self.sampleData = self.samples;
            self.clearSamples();
        }
    } forget{*this};
    sampleData = pixels;
    sampleWidth = width;
    sampleHeight = height;
    applyTool();
}
