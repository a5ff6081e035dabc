#pragma once
// Placement matrices: where the foreground and the backdrop and overlay pictures land in the
// output. Layer transforms are in full-resolution pixels and act about the picture centre; the
// host renders at an image scale s with picture bounds of areaWidth x areaHeight at that scale.
// Matrices map source coordinates to output coordinates (column vectors, composed right to
// left). A scale that is not a positive finite number counts as 1.

#include "plugin/transform_text.h"

// a · b: b applied first.
Transform composeTransforms(const Transform& a, const Transform& b);
Transform scalingTransform(double s);
Transform translationTransform(double tx, double ty);

// Scale(s) · Translate(c) · F · Translate(-c) · Scale(1/s), c = (areaWidth, areaHeight) / 2s.
Transform foregroundPlacement(const Transform& f, double scale, double areaWidth,
                              double areaHeight);

// Scale(s) · Translate(c) · T · Translate(-w/2, -h/2) for a w x h picture: its centre lands on
// the area's centre, one picture pixel per full-resolution pixel before T.
Transform picturePlacement(const Transform& t, double scale, double areaWidth, double areaHeight,
                           double pictureWidth, double pictureHeight);

// Scale(g), g = max(areaWidth / pictureWidth, areaHeight / pictureHeight): the picture covers
// the area. The identity for a picture without pixels.
Transform scaleToFitTransform(double areaWidth, double areaHeight, double pictureWidth,
                              double pictureHeight);
