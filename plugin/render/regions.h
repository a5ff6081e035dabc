#pragma once
// The regions of a render: how far the soften matte, the light wrap and the backdrop blur reach
// beyond the output region, and where the (possibly transformed) foreground can land.

#include "framework/host/rect.h"
#include "plugin/bridge/wrapper.h"

// The light-wrap radius at image scale s when the composite is shown (mask mode 0) with the
// light wrap switched on; 0 otherwise.
double lightWrapReach(const VelkeyWrapper& state, int maskMode, double scale);

// Pixels the soften matte and a light wrap of reach f need around an output region:
// int((max(softenAmount, 5) + f) x 2.5 + 0.5) x 2.
int softenMargin(const VelkeyWrapper& state, double lightWrapReach);

// Pixels the backdrop blur needs for a picture pictureWidth wide:
// int((blur x pictureWidth x 0.1 / 100 + f) x 2.5 + 0.5) x 2.
int backdropBlurMargin(double blur, double pictureWidth, double lightWrapReach);

// r widened by d pixels on every side, saturating at the 32-bit range.
Nw::Host::VRect widenRect(const Nw::Host::VRect& r, int d);

// The integer box around r mapped through m: floor(min) - 1 to ceil(max) + 1 of the four mapped
// corners, saturating. A corner that does not map to a finite point gives an empty box.
Nw::Host::VRect mappedBox(const Nw::Host::VRect& r, const Transform& m);

// The inverse of a 3 x 3 matrix; false (and m left alone) when it is singular.
bool invertTransform(const Transform& m, Transform& inverse);
