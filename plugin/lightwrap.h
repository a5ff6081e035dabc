#pragma once
// Light wrap of the keyed foreground by the blurred background.
//
//  plugin/pictures/lightwrap.h        lightWrapFloat, lightWrap16, lightWrap8: wrap source, blur
//                                     and blend over a work buffer, one per render pipeline
//  plugin/pictures/lightwrap_blend.h  LightWrapMode, blendLightWrap: the six blend modes on one
//                                     pixel, float and 16-bit

#include "plugin/pictures/lightwrap.h"
#include "plugin/pictures/lightwrap_blend.h"
