#pragma once
// The stand-in host's edit manager. The selected versions are the files named on the command
// line; the editable version of each is a hidden working name beside it or in the output
// folder (see run_files.h), a symbolic link to its original until the writer renames the new
// picture over it: the original is read through it and never written, and the picture is
// written only once. When the session ends, each rewritten version is renamed to
// "<stem> (Velkey)<ext>" (or "(Velkey 2)", ... when the name is taken) with the original's
// permission bits, so a result's name only ever holds a finished picture. Originals are only
// ever read, and no file the session did not create is written or removed.

#include "framework/host/edit_manager.h"
#include "hostapp/run_files.h"
#include "hostapp/session_defaults.h"

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class FileLibrary final : public Nw::Host::Aperture::EditManager {
  public:
    // files: the originals, one version each in this order (a file given twice is two
    // versions). outDir: where the copies go instead of beside their originals; it is
    // created, with its parents, on the first copy. warn reports what goes wrong while the
    // session ends, which no longer stops anything.
    FileLibrary(std::vector<std::filesystem::path> files,
                std::optional<std::filesystem::path> outDir, DefaultsFile& defaults,
                Warning warn = warnOnStderr, DefaultsUse use = {});
    // Where each version's result goes instead of the output folder given (a result tree
    // mirroring the input folders); a version without an entry, or an empty one, uses it.
    void setOutFolders(std::vector<std::optional<std::filesystem::path>> folders);
    // The results' type by their extension (".png") instead of each original's.
    void setResultExtension(std::string extension);

    // A session that never ended names its rewritten copies as results and removes the others.
    ~FileLibrary() override;
    FileLibrary(const FileLibrary&) = delete;
    FileLibrary& operator=(const FileLibrary&) = delete;

    // "1", "2", ...
    std::vector<std::string> selectedVersionIds() override;
    // Makes each original's editable version once per session; asking again for a version
    // gives the same one. There are no stacks in a folder, so stackWithOriginal changes
    // nothing. Throws Nw::Exception naming the file when the original is not a readable regular
    // file or its editable version cannot be made.
    std::vector<std::string> editableVersionsOfVersions(const std::vector<std::string>& versionIds,
                                                        bool stackWithOriginal) override;
    std::string pathOfEditableFileForVersion(const std::string& uniqueId) override;

    std::optional<Nw::Host::Aperture::DefaultsValue>
    userDefaultsObjectForKey(const std::string& key) override;
    void setUserDefaultsValue(const Nw::Host::Aperture::DefaultsValue& value,
                              const std::string& key) override;

    // Gives the copies that were rewritten their result names and removes the others, then
    // saves the defaults. Failures are reported through warn; a second end or cancel does
    // nothing.
    void endEditSession() override;
    // Removes every copy of the session, then saves the defaults.
    void cancelEditSession() override;

    // Whether path is named as a copy of this library: "<stem> (Velkey).<ext>" or
    // "<stem> (Velkey N).<ext>".
    static bool isCopyName(const std::filesystem::path& path);
    // The original a copy of this session was made from; empty for any other path.
    std::optional<std::filesystem::path> originalOf(const std::filesystem::path& copy) const;
    // text with each working copy's path replaced by its original's.
    std::string naming(std::string text) const;

    // The results named by endEditSession, in version order.
    const std::vector<std::filesystem::path>& kept() const { return kept_; }

  private:
    // An editable version: a link to its original at a working name until it is rewritten.
    struct Copy {
        std::filesystem::path path;
        mode_t mode; // the result's permission bits
    };

    Copy linkOriginal(std::size_t index);
    void remove(const std::filesystem::path& path);
    std::string resultExtension(std::size_t index) const;
    void keepRewritten();
    void name(std::size_t index);

    std::vector<std::filesystem::path> files_;
    std::optional<std::filesystem::path> outDir_;
    std::vector<std::optional<std::filesystem::path>> outFolders_; // per version, may be empty
    std::optional<std::string> extension_;
    SessionDefaults defaults_;
    Warning warn_;
    mode_t umask_;
    RunFiles run_;
    std::vector<std::optional<Copy>> copies_; // per version
    std::vector<std::filesystem::path> kept_;
    bool ended_ = false;
};

// Hands out a file library as the session's edit manager.
class LibraryApi final : public Nw::Host::Aperture::ApiManager {
  public:
    explicit LibraryApi(FileLibrary& library) : library_(library) {}
    Nw::Host::Aperture::EditManager* editManager() override { return &library_; }

  private:
    FileLibrary& library_;
};
