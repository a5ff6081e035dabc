#pragma once
// Backdrop and overlay picture files decoded into picture entries; the only part of the plug-in
// that uses the GUI toolkit, and it needs no display.
//
//  plugin/pictures/loader.h  PictureEntry, loadPictureList: keeps a list of decoded pictures in
//                            step with a "Backdrop files" or "Overlay files" text

#include "plugin/pictures/loader.h"
