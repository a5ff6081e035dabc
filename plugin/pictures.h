#pragma once
// Backdrop and overlay pictures without the loader: list texts, placement, alpha form.
//
//  plugin/pictures/picture_list.h   splitPictureList: paths of a "Backdrop files" or
//                                   "Overlay files" text (white space, quotes, backslashes)
//  plugin/pictures/placement.h      foregroundPlacement, picturePlacement, scaleToFitTransform:
//                                   layer transforms about the picture centre as output matrices
//  plugin/pictures/premultiplied.h  isPremultiplied: no colour above its alpha in 8-bit RGBA

#include "plugin/pictures/picture_list.h"
#include "plugin/pictures/placement.h"
#include "plugin/pictures/premultiplied.h"
