#pragma once
// Operating-system services shared by the framework and the plug-in.
//
// Conventions:
//  - Failures are exceptions: Nw::Exception (message "context: detail"), Nw::SysException
//    (adds the error number), Nw::Interrupted (the user cancelled) and std::bad_alloc.
//  - Parallel work is cut into slices of one job; slice i of n takes rows
//    top + i * height / n up to top + (i + 1) * height / n. The calling thread runs slice 0,
//    whose progress token 0 is the only one that may touch what the user sees.

#include "framework/system/aligned_buffer.h" // 32-byte-aligned scratch memory
#include "framework/system/exceptions.h"     // Nw::Exception, SysException, Interrupted
#include "framework/system/lirra_thread.h"   // thread objects of the pixel-template library
#include "framework/system/processor.h"      // processor feature mask
#include "framework/system/progress.h"       // ProxyProgress: progress and cancellation
#include "framework/system/thread.h"         // job runner, processor count
