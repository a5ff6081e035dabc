#pragma once
// Image filters of the plug-in on plain buffers (a data pointer, bounds and a row stride).
//
//  plugin/filters/image.h     FilterRect, FilterImage: the views the filters take
//  plugin/filters/minimax.h   minimaxErode, minimaxDilate: 16-bit RGBA minimum and maximum over
//                             a W x H window, in place if wanted
//  plugin/filters/gaussian.h  gaussianBlur: Deriche's recursive Gaussian on 8-bit, 16-bit and
//                             float images of 3 or 4 channels, with an SSE2 variant

#include "plugin/filters/gaussian.h"
#include "plugin/filters/image.h"
#include "plugin/filters/minimax.h"
