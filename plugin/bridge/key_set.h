#pragma once
// The engine state of the plug-in: three key records and the matte settings that go with them.

#include <cstdint>

#include "engine/types.h"

inline constexpr int kVelkeyShapeListSize = 100; // pointers per shape list, terminator included

struct VelkeyKeySet {
    uint16_t tuneColor[3];  // R, G, B of the last fine-tune colour
    int32_t softenAmount;   // soften-matte radius in pixels at full resolution
    float shrinkAmount;     // shrink-matte level, 0..1
    int32_t blurInward;     // 0 or 1: choke the softened matte
    VekMargins cropMargins; // handed to every processing call; all 0 keys the whole image
    bool hybrid;            // key with the edge and body records (hybrid matte) instead of main
    VelkeyShapeImpl* extShapeList[kVelkeyShapeListSize];  // null-terminated, not owned
    VelkeyShapeImpl* obeyShapeList[kVelkeyShapeListSize]; // null-terminated, not owned
    int32_t extShapeCount;
    int32_t obeyShapeCount;
    // mainKey keys the picture; its shape pointers are the two lists above. edgeKey receives
    // the inner-surface edits ("edge data"), bodyKey the outer-surface ones ("body data"); a
    // reset leaves their shape pointers null.
    fixcoef mainKey;
    fixcoef edgeKey;
    fixcoef bodyKey;
};
