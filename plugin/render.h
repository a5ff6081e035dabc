#pragma once
// The plug-in's render operation without the plug-in object.
//
//  plugin/render/regions.h   lightWrapReach, softenMargin, sourceRegion: how far a render
//                            reaches beyond its output region, the source area it needs
//  plugin/render/pipeline.h  RenderContext, render16: the render pipelines by output format

#include "plugin/render/pipeline.h"
#include "plugin/render/regions.h"
