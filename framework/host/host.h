#pragma once
// The host layer without the desktop: the host object's interface and services.
//
// Conventions:
//  - Rectangles (VRect) are left/top inclusive, right/bottom exclusive, in picture pixels at
//    the buffer's scale.
//  - Image buffers address pixels relative to their bounds' origin through one helper
//    (ImageBuffer::offset); all offsets are ptrdiff_t.
//  - Cancellation is cooperative: checkInterrupt and progress throw Nw::Interrupted; only
//    progress token 0 reaches what the user sees.

#include "framework/host/convert_depth.h" // convertDepth: 8/16-bit and float samples
#include "framework/host/edit_manager.h"  // EditManager, ApiManager: what the host app offers
#include "framework/host/edit_plugin.h"   // EditPlugin: init, begin, export or cancel
#include "framework/host/host_object.h"   // Aperture::Host: slots, session, export, progress
#include "framework/host/image_buffer.h"  // ImageBuffer: bounds, valid area, depth, ownership
#include "framework/host/image_files.h"   // ImageFiles: picture files with their metadata
#include "framework/host/progressor.h"    // nested progress stages
#include "framework/host/rect.h"          // VRect
#include "framework/host/scale_image.h"   // scaleImage: area-average reduce, bilinear enlarge
#include "framework/host/session_view.h"  // SessionView: panels, progress sheet, main thread
#include "framework/host/user_defaults.h" // parameter values in the user defaults
