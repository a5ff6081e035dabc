#pragma once
// The plug-in's render operation without the plug-in object.
//
//  plugin/render/regions.h          lightWrapReach, softenMargin, sourceRegion: how far a
//                                   render reaches beyond its output region, the source
//                                   area it needs
//  plugin/render/pipeline.h         RenderContext, renderPipeline: the pipelines by depth
//  plugin/render/adjust_lighting.h  LightingCache, adjustLighting16/Float: the adjust-lighting
//                                   stage and its cache

#include "plugin/render/adjust_lighting.h"
#include "plugin/render/pipeline.h"
#include "plugin/render/regions.h"
