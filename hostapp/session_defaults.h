#pragma once
// The user defaults as an edit session sees them: the values it reads from the defaults file
// and stores into it, as far as the session may, and the file saved when the session ends.

#include "framework/host/defaults_value.h"
#include "hostapp/defaults_file.h"

#include <optional>
#include <string>

// What a session does with the user defaults: read them (else every parameter starts at its
// default), and store the values the session sets.
struct DefaultsUse {
    bool read = true;
    bool write = true;
};

class SessionDefaults {
  public:
    SessionDefaults(DefaultsFile& file, Warning warn, DefaultsUse use)
        : file_(file), warn_(std::move(warn)), use_(use) {}

    // The stored value of key; nothing when the session does not read the defaults, the key is
    // not stored, or its value is of a kind no parameter stores (reported once a session).
    std::optional<Nw::Host::Aperture::DefaultsValue> get(const std::string& key);
    // Stores value under key when the session stores values.
    void set(const Nw::Host::Aperture::DefaultsValue& value, const std::string& key);
    // Writes the file when the session stores values; a failure is a warning.
    void save();

  private:
    DefaultsFile& file_;
    Warning warn_;
    DefaultsUse use_;
    bool warnedKind_ = false;
};
