// The key-editing tools over the three records, the key sliders and the keyed preview colour.
//
// Which records a tool edits follows the surface it moves: inner-surface edits go to the main
// and edge keys, outer-surface edits to the main and body keys, middle-surface edits to all
// three. Each engine call is followed on that record by the nesting repair the tool needs.

#include <climits>
#include <cstdint>
#include <vector>

#include "engine/colcor.h"
#include "engine/keying.h"
#include "engine/record.h"
#include "engine/tools.h"
#include "plugin/bridge/wrapper.h"

namespace {

enum Records : unsigned { kMain = 1, kEdge = 2, kBody = 4 };
constexpr int kNoRepair = -1; // remove_inconsistence does nothing for it

using BlockTool = void (*)(pixeli* samples, int width, int height, fixcoef* key);
using StepTool = int (*)(pixeli colour, fixcoef* key);

// A block tool that only reads its samples, in the table's signature.
template <void (*Tool)(const pixeli*, int, int, fixcoef*)>
void read_only(pixeli* samples, int width, int height, fixcoef* key) {
    Tool(samples, width, height, key);
}

struct SampleTool {
    BlockTool block; // edits with the whole block, or
    StepTool step;   // with each colour in turn
    unsigned records;
    int repair; // remove_inconsistence type after each call
};

// Indexed by tool mode; modes 0 and 3 (backing selection, fine-tune colour) are not sample tools.
const SampleTool kSampleTools[VelkeyWrapper::kToolModeCount] = {
    {nullptr, nullptr, 0, kNoRepair},
    {read_only<jut_in>, nullptr, kMain | kEdge, 0},
    {read_only<dnt_out>, nullptr, kMain | kBody, 2},
    {nullptr, nullptr, 0, kNoRepair},
    {jut_out, nullptr, kMain | kBody, kNoRepair},
    {read_only<dnt_mid>, nullptr, kMain | kEdge | kBody, 1},
    {read_only<jut_mid>, nullptr, kMain | kEdge | kBody, 1},
    {read_only<dnt_in>, nullptr, kMain | kEdge, 0},
    {nullptr, ljut_out, kMain | kBody, kNoRepair},
    {nullptr, ldnt_out, kMain | kBody, 2},
    {nullptr, ljut_mid, kMain | kEdge | kBody, 1},
    {nullptr, ldnt_mid, kMain | kEdge | kBody, 1},
    {nullptr, ljut_in, kMain | kEdge, 0},
    {nullptr, ldnt_in, kMain | kEdge, kNoRepair},
};

// Mean R, G, B summed in double and truncated; opaque.
pixeli mean_colour(const pixeli* colours, int64_t n) {
    double sum[3] = {0, 0, 0};
    for (int64_t i = 0; i < n; ++i) {
        sum[0] += colours[i].r;
        sum[1] += colours[i].g;
        sum[2] += colours[i].b;
    }
    return {uint16_t(sum[0] / n), uint16_t(sum[1] / n), uint16_t(sum[2] / n), 65535};
}

} // namespace

void VelkeyWrapper::applyTool() {
    const int64_t n = int64_t(sampleWidth) * sampleHeight;
    if (!sampleData || sampleWidth <= 0 || sampleHeight <= 0 || n > INT_MAX) return;
    if (toolMode < 0 || toolMode >= kToolModeCount) return;

    if (toolMode == kSelectBackground) {
        const pixeli backing = mean_colour(sampleData, n);
        velkey_select_bg_chromascreen(&backing, &keySet.mainKey);
        copyKEYp(&keySet.edgeKey, &keySet.mainKey);
        copyKEYp(&keySet.bodyKey, &keySet.mainKey);
        return;
    }
    if (toolMode == kFineTuneColor) {
        averageColor = mean_colour(sampleData, n);
        keySet.tuneColor[0] = averageColor.r;
        keySet.tuneColor[1] = averageColor.g;
        keySet.tuneColor[2] = averageColor.b;
        velkey_registtuneaxis(averageColor, &keySet.mainKey);
        return;
    }

    const SampleTool& tool = kSampleTools[toolMode];
    fixcoef* const keys[3] = {&keySet.mainKey, &keySet.edgeKey, &keySet.bodyKey};
    std::vector<pixeli> block;
    for (int r = 0; r < 3; ++r) {
        if (!(tool.records & (1u << r))) continue;
        fixcoef* key = keys[r];
        if (tool.block) {
            // Every record edits with the samples as picked: jut_out moves them in place.
            block.assign(sampleData, sampleData + n);
            tool.block(block.data(), sampleWidth, sampleHeight, key);
            remove_inconsistence(tool.repair, key);
        } else {
            for (int64_t i = 0; i < n; ++i) {
                tool.step(sampleData[i], key);
                remove_inconsistence(tool.repair, key);
            }
        }
    }
}

bool VelkeyWrapper::modifyKey(int kind, float amount) {
    if (!(amount >= -1.0f && amount <= 1.0f)) return false; // NaN included
    const float t = float((amount + 1.0) * 0.5);
    switch (kind) {
    case kRemoveSpill:
        velkey_modify_color(&keySet.mainKey, 1, t);
        velkey_modify_color(&keySet.bodyKey, 1, t);
        return true;
    case kTransparency:
        velkey_modify_high(&keySet.mainKey, 1, t);
        velkey_modify_high(&keySet.edgeKey, 1, t);
        velkey_modify_high(&keySet.bodyKey, 1, t);
        return true;
    case kRestoreDetails:
        velkey_modify_low(&keySet.mainKey, 1, t);
        velkey_modify_low(&keySet.edgeKey, 1, t);
        return true;
    default:
        return false;
    }
}

pixeli VelkeyWrapper::keyedColor() {
    const pixeli colour = {averageColor.r, averageColor.g, averageColor.b, 65535};
    pixeli keyed = {0, 0, 0, 0}; // stays so when a model key has no instance
    fixcoef* key = &keySet.mainKey;
    vekcoef_begin(key);
    try {
        key_npm_procd(&colour, &keyed, key);
    } catch (...) {
        vekcoef_finish(key);
        throw;
    }
    vekcoef_finish(key);
    const auto premultiplied = [&keyed](uint16_t c) {
        return uint16_t(uint32_t(c) * keyed.a / 65535);
    };
    return {premultiplied(keyed.r), premultiplied(keyed.g), premultiplied(keyed.b), keyed.a};
}
