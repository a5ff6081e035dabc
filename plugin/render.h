#pragma once
// The plug-in's render operation without the plug-in object.
//
//  plugin/render/regions.h          lightWrapReach, softenMargin, widenRect, mappedBox: how
//                                   far a render reaches beyond its output region
//  plugin/render/render_settings.h  RenderSettings, renderSettings, sourceRegion: what a
//                                   render reads of the set and the keying state, built once
//                                   per render; the source area it needs
//  plugin/render/pipeline.h         RenderContext, renderPipeline: the pipelines by depth
//  plugin/render/adjust_lighting.h  LightingCache, adjustLighting16/Float: the adjust-lighting
//                                   stage and its cache

#include "plugin/render/adjust_lighting.h"
#include "plugin/render/pipeline.h"
#include "plugin/render/regions.h"
#include "plugin/render/render_settings.h"
