#pragma once
// The user defaults of one plug-in: one JSON object in a file of the user's configuration
// folder. Values are stored as given; their types are checked by whoever reads them.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// The effect's user defaults: <config>/velkey/chromakey.json, shared by every command.
inline constexpr std::string_view kEffectDefaultsName = "chromakey";

// Receives one line for the user about a problem that did not stop the program.
using Warning = std::function<void(std::string_view)>;

// Writes the line to standard error.
void warnOnStderr(std::string_view line);

// A defaults file's text read: one JSON object whose values are at most lists, or why not.
struct DefaultsText {
    nlohmann::json values = nlohmann::json::object();
    std::string problem; // empty when the text is sound
};
DefaultsText readDefaultsText(std::string_view text);

class DefaultsFile {
  public:
    // $XDG_CONFIG_HOME/velkey/<pluginName>.json, or ~/.config/velkey/<pluginName>.json when
    // XDG_CONFIG_HOME is unset, empty or relative. Throws Nw::Exception when HOME is unset or
    // relative, or the name cannot be a file name.
    static std::filesystem::path location(std::string_view pluginName);

    // The file is read on the first get or set. A file that is not a JSON object whose values
    // are at most lists (nested deeper, say) is moved aside to "<file>.bad" (or ".bad.1",
    // ".bad.2", ...) and the defaults start empty; a file that cannot be read is left alone
    // and never overwritten. Either is told once to warn.
    explicit DefaultsFile(std::filesystem::path file, Warning warn = warnOnStderr);

    std::optional<nlohmann::json> get(const std::string& key);
    void set(const nlohmann::json& value, const std::string& key);

    // Writes the object when something was set since the last load or save, with only the
    // keys asked for or set (what no parameter knows is dropped): to a new file in the same
    // folder (created 0700 when missing), then renamed over the old one, never over anything
    // but a regular file. Throws Nw::Exception naming the file on failure, and when the file
    // could not be read.
    void save();

    const std::filesystem::path& file() const { return file_; }

  private:
    void load();
    void moveAside(const std::string& reason);

    std::filesystem::path file_;
    Warning warn_;
    nlohmann::json values_ = nlohmann::json::object();
    std::set<std::string> known_; // keys asked for or set
    bool loaded_ = false;
    bool unreadable_ = false; // the file's contents are unknown: never replace it
    bool changed_ = false;
};
