#pragma once
// A parameter set's values in the host's user defaults, keyed by parameter name. Only the
// value types (integer, real, switch, texts, colour, point) are stored; a stored value of the
// wrong kind is ignored, so the parameter keeps its value.

#include "framework/host/edit_manager.h"
#include "framework/param/parameters.h"

#include <string>
#include <vector>

namespace Nw::Host::Aperture {

// Reals with Param::Flag_StepScaledDefaults are stored times their step; reals and integers
// are clamped to their hard bounds on load. Values are written directly: no change hooks run
// and points are stored as kept, unscaled. Loading returns the names whose stored value was of
// the wrong kind.
std::vector<std::string> loadUserDefaults(Param::Parameters& set, EditManager& store);
void saveUserDefaults(const Param::Parameters& set, EditManager& store);

} // namespace Nw::Host::Aperture
