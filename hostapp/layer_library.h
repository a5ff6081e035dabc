#pragma once
// The edit manager of `velkey layer`: one picture in, one picture out at a path the caller
// chose (a photo editor's layer handed over in a file). The editable version is a symbolic link
// at the output path to the input until the writer renames the finished picture over it; a
// session that ends without a written picture, or is cancelled, leaves nothing at the output
// path. Nothing is ever made beside the input, and no file but the output path is kept.

#include "framework/host/edit_manager.h"
#include "hostapp/file_library.h"
#include "hostapp/session_defaults.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class LayerLibrary final : public Nw::Host::Aperture::EditManager {
  public:
    LayerLibrary(std::filesystem::path in, std::filesystem::path out, DefaultsFile& defaults,
                 Warning warn = warnOnStderr, DefaultsUse use = {});
    // A session that never ended leaves only a written picture at the output path.
    ~LayerLibrary() override;
    LayerLibrary(const LayerLibrary&) = delete;
    LayerLibrary& operator=(const LayerLibrary&) = delete;

    // "1".
    std::vector<std::string> selectedVersionIds() override;
    // Makes the link at the output path once. Throws Nw::Exception naming the file when the
    // input is not a readable regular file or something is at the output path already: a
    // file the caller did not hand over is never replaced.
    std::vector<std::string> editableVersionsOfVersions(const std::vector<std::string>& versionIds,
                                                        bool stackWithOriginal) override;
    std::string pathOfEditableFileForVersion(const std::string& uniqueId) override;

    std::optional<Nw::Host::Aperture::DefaultsValue>
    userDefaultsObjectForKey(const std::string& key) override;
    void setUserDefaultsValue(const Nw::Host::Aperture::DefaultsValue& value,
                              const std::string& key) override;

    // Keeps the output when the picture was written there, removes the link otherwise; then
    // saves the defaults.
    void endEditSession() override;
    // Removes whatever the session put at the output path, then saves the defaults.
    void cancelEditSession() override;

    // Whether the session ended with the picture written at the output path.
    bool written() const { return written_; }
    // text with the output path replaced by the input's, so messages name the user's picture.
    std::string naming(std::string text) const;

  private:
    bool outputIsLink() const;
    void removeOutput();

    std::filesystem::path in_;
    std::filesystem::path out_;
    SessionDefaults defaults_;
    Warning warn_;
    bool linked_ = false;
    bool ended_ = false;
    bool written_ = false;
};
