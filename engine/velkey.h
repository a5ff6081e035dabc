#pragma once
// The Velkey keying engine: a library of free functions over plain structures.
//
// Conventions shared by every operation:
//  - Colours inside the engine are 16-bit values (0..65535) in R, G, B order held as floats.
//  - 16-bit values are normalised with the factor 65537/2^32 (1.5259022e-05f) in single
//    precision; float-to-integer conversions clamp first, then truncate.
//  - Status results: 1 success, -1 file not opened or nothing found, -2 and below format or
//    internal errors. Diagnostics are single lines on standard error.
//  - Every scratch buffer comes from gVekCB (memory.h).
//
// Calling order: once per process gen_axtable and setVelkeyRenderThreads; per record
// initialize_data, then a backing colour and shape; then vekcoef_begin, any number of
// processing calls, vekcoef_finish. Any change to the backing, radii, flags or grain settings
// needs a new vekcoef_begin.
//
// Threads: previews render on the main thread, inside the window's drawing pass, where the
// editing tools also run; an export renders on a thread of its own while the window waits
// behind the export's modal progress dialog. That is why the shared fine-tuning models
// g_vekRt and g_vekRtPlus (models/base.h) need no lock: the first initialize_data creates them,
// and the tools and vekcoef_begin (which translates them to its record) change them, always on
// the one thread that renders at that moment and never during a processing call; the worker
// threads of a processing call only read them (the row routines are const). Rendering a
// preview off the main thread, or running a tool while an export renders, breaks this.

#include "engine/colcor.h"    // foreground/background colour correction, colour slider
#include "engine/coldetect.h" // automatic colour detection (vek_analyze)
#include "engine/composite.h" // alpha, matte and mask composites; median of samples
#include "engine/detection.h" // backing colour detection, automatic key shaping
#include "engine/drivers.h"   // doVekProc, doVekProc_Float, 8-bit and layer drivers
#include "engine/filters.h"   // defocus, box blur, grain removal
#include "engine/geometry.h"  // axis and face tables, face lookup, surface ratios
#include "engine/keyfile.h"   // key files: versions 5-7, layers
#include "engine/keying.h"    // per-pixel rule, row routines, status forms
#include "engine/lighting.h"  // adjust lighting, hybrid matte
#include "engine/memory.h"    // gVekCB and scratch buffers
#include "engine/record.h"    // key record initialisation, vekcoef_begin/finish
#include "engine/shapes.h"    // mask shapes: outlines, text form, rendering, obey composite
#include "engine/threads.h"   // VekThread, render_threads
#include "engine/tools.h"     // key shape editing: jut/dent tools, backing selection, tuning
#include "engine/types.h"     // pixel formats, flags, fixcoef
