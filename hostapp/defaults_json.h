#pragma once
// User-defaults values to and from the JSON of the defaults file.

#include "framework/host/defaults_value.h"

#include <nlohmann/json.hpp>

#include <optional>

// The value a JSON entry holds, or nothing when it is of a kind no parameter stores (null, an
// object, an array with anything but numbers): such an entry is ignored like any other of the
// wrong kind.
std::optional<Nw::Host::Aperture::DefaultsValue> fromJson(const nlohmann::json& entry);

// Integers stay integers, so a stored count reads back without a fraction.
nlohmann::json toJson(const Nw::Host::Aperture::DefaultsValue& value);
