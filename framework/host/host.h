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

#include "framework/host/aperture_host.h" // Aperture::Host: virtual slots, errors, progress
#include "framework/host/image_buffer.h"  // ImageBuffer: bounds, valid area, depth, ownership
#include "framework/host/progressor.h"    // nested progress stages
#include "framework/host/rect.h"          // VRect
#include "framework/host/scale_image.h"   // scaleImage: area-average reduce, bilinear enlarge
