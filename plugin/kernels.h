#pragma once
// The plug-in's parallel pixel kernels: row jobs for the job runner, one record each.
//
//  plugin/kernels/rows.h       sliceRows, reportRow, runRows: the row-slice and progress
//                              convention every job follows
//  plugin/kernels/transform.h  transformJob, pictureJob: projective placement of images and
//                              pictures with bilinear sampling; identity copies exactly
//  plugin/kernels/convert.h    toWorkingJob, fillJob, copyJob, greyJob, overJob: format
//                              conversions, fills and "over" between host and working buffers

#include "plugin/kernels/convert.h"
#include "plugin/kernels/rows.h"
#include "plugin/kernels/transform.h"
