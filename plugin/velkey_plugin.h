#pragma once
// The effect as the host sees it.
//
//  plugin/object/velkey_plugin.h       VelkeyPlugin<Nw::Host::Aperture::Host>: parameter
//                                      factories, beginBatch, beginRender, prepareRender, render,
//                                      inputRegion, tileSize, messages and the about box
//  plugin/object/velkey_edit_plugin.h  VelkeyApertureEditPlugin: edit sessions on the effect
//  plugin/object/picture_strokes.h     sampling strokes on a whole picture for the bridge's
//                                      tools, for keys made without a window

#include "plugin/object/picture_strokes.h"
#include "plugin/object/velkey_edit_plugin.h"
#include "plugin/object/velkey_plugin.h"
