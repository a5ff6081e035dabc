/*
 * Filters the session's access to the defaults file through its DefaultsUse. Reads are skipped
 * when reading is off, and stores and saving when writing is off. A stored value that fromJson
 * cannot convert is dropped.
 */
#include "hostapp/session_defaults.h"

#include "framework/system/exceptions.h"
#include "hostapp/defaults_json.h"

std::optional<Nw::Host::Aperture::DefaultsValue> SessionDefaults::get(const std::string& key) {
    if (!use_.read) return std::nullopt;
    const std::optional<nlohmann::json> entry = file_.get(key);
    if (!entry) return std::nullopt;
    std::optional<Nw::Host::Aperture::DefaultsValue> value = fromJson(*entry);
    // warnedKind_ limits the warning to the first such key of the session.
    if (!value && !warnedKind_) {
        warnedKind_ = true;
        warn_(file_.file().string() + ": \"" + key + "\" holds a kind of value no " +
              "parameter stores; it is not used");
    }
    return value;
}

void SessionDefaults::set(const Nw::Host::Aperture::DefaultsValue& value, const std::string& key) {
    if (use_.write) file_.set(toJson(value), key);
}

void SessionDefaults::save() {
    if (!use_.write) return;
    try {
        file_.save();
    } catch (const Nw::Exception& e) {
        warn_(e.message);
    }
}
