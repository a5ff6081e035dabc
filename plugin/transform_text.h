#pragma once
// Transform text: a layer transform (a 3x3 row-major matrix of doubles applied to (x, y, 1)
// with a perspective divide) as "[ m0 m1 ... m8 ]", each entry in the standard stream format of
// a double (six significant digits, shortest form). Written and read in the C locale's notation
// whatever the process locale.

#include <array>
#include <string>
#include <string_view>

using Transform = std::array<double, 9>;

inline constexpr Transform kIdentityTransform{1, 0, 0, 0, 1, 0, 0, 0, 1};

// "[ 1 0 0 0 1 0 0 0 1 ]" for the identity.
std::string writeTransformText(const Transform& m);

// The identity unless the text begins with "["; then up to nine numbers after it in row-major
// order, reading stopping at the first entry that is not a finite number: the entries not read
// keep their identity values. What follows the ninth number is not looked at.
Transform readTransformText(std::string_view text);
