#pragma once
// What the host application offers an edit session: the versions the user selected, an
// editable file per version, per-plug-in user defaults, and the end of the session. Only the
// main thread may call it.

#include "framework/host/defaults_value.h"

#include <optional>
#include <string>
#include <vector>

namespace Nw::Host::Aperture {

class EditManager {
  public:
    virtual ~EditManager() = default;

    // The identifiers of the selected versions, in order.
    virtual std::vector<std::string> selectedVersionIds() = 0;
    // Unique identifiers of editable versions of the given versions, one per version, stacked
    // with the original when asked. Throws Nw::Exception when none can be made.
    virtual std::vector<std::string>
    editableVersionsOfVersions(const std::vector<std::string>& versionIds,
                               bool stackWithOriginal) = 0;
    // The file of an editable version, which the plug-in may read and replace by renaming a new
    // file over it; it may be a link to the original, so it is never written in place.
    virtual std::string pathOfEditableFileForVersion(const std::string& uniqueId) = 0;

    // The value stored for key, if any.
    virtual std::optional<DefaultsValue> userDefaultsObjectForKey(const std::string& key) = 0;
    virtual void setUserDefaultsValue(const DefaultsValue& value, const std::string& key) = 0;

    // The edited files are taken into the library.
    virtual void endEditSession() = 0;
    // The session ends without changes.
    virtual void cancelEditSession() = 0;
};

// Hands out the host application's services; the edit manager, or null when there is none.
class ApiManager {
  public:
    virtual ~ApiManager() = default;
    virtual EditManager* editManager() = 0;
};

} // namespace Nw::Host::Aperture
