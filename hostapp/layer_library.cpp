/*
 * The edit manager for `velkey layer`. It makes OUT a symbolic link to IN's absolute path the
 * first time editable versions are asked for. The writer later renames the finished picture over
 * that link. endEditSession treats a link still at OUT as "nothing written" and removes it;
 * otherwise it marks the picture written. Cancel, and a destructor run before any end, remove what
 * is there. The linked_, ended_ and written_ flags carry this state between calls, and each end
 * also saves the session defaults.
 */
#include "hostapp/layer_library.h"

#include "framework/system/exceptions.h"
#include "hostapp/safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The one version the session offers, and the one editable version it maps to.
constexpr std::string_view kVersionId = "1";
constexpr std::string_view kEditableId = "layer-1";

} // namespace

LayerLibrary::LayerLibrary(fs::path in, fs::path out, DefaultsFile& defaults, Warning warn,
                           DefaultsUse use)
    : in_(std::move(in)), out_(std::move(out)), defaults_(defaults, warn, use),
      warn_(std::move(warn)) {}

LayerLibrary::~LayerLibrary() {
    // Cleanup happens only when a link was made and no end ran. A real picture renamed over the
    // link is kept.
    if (ended_ || !linked_) return;
    try {
        if (outputIsLink()) removeOutput();
    } catch (...) {
        // A warning that cannot be delivered.
    }
}

std::vector<std::string> LayerLibrary::selectedVersionIds() {
    return {std::string(kVersionId)};
}

std::vector<std::string>
LayerLibrary::editableVersionsOfVersions(const std::vector<std::string>& versionIds, bool) {
    if (ended_) throw Nw::Exception("edit session", "has already ended");
    for (const std::string& id : versionIds)
        if (id != kVersionId) throw Nw::Exception("version \"" + id + "\"", "no such version");
    // The link is made once; a repeated request or an empty list makes no new link.
    if (!linked_ && !versionIds.empty()) {
        const std::string name = in_.string();
        // Non-blocking, so a FIFO given as the input cannot hang the program.
        const FdCloser file(::open(in_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (file.get() < 0) throw Nw::SysException(name);
        struct stat source;
        if (::fstat(file.get(), &source) != 0) throw Nw::SysException(name);
        if (S_ISDIR(source.st_mode)) throw Nw::SysException(name, EISDIR);
        // Anything other than a file or a directory, a FIFO for instance, is refused here.
        if (!S_ISREG(source.st_mode)) throw Nw::Exception(name, "not a regular file");
        std::error_code ec;
        // An absolute target keeps the link pointing at IN whatever folder OUT is in.
        const fs::path target = fs::absolute(in_, ec);
        if (ec) throw Nw::SysException(name, ec.value());
        // symlink never overwrites, so anything at OUT, even something that appeared after the
        // caller's check, fails with EEXIST.
        if (::symlink(target.c_str(), out_.c_str()) != 0) {
            if (errno == EEXIST)
                throw Nw::Exception(out_.string(), "already exists; it is never replaced");
            throw Nw::SysException(out_.string());
        }
        linked_ = true;
    }
    // One editable id for each requested id.
    return std::vector<std::string>(versionIds.size(), std::string(kEditableId));
}

std::string LayerLibrary::pathOfEditableFileForVersion(const std::string& uniqueId) {
    if (uniqueId != kEditableId || !linked_)
        throw Nw::Exception("editable version \"" + uniqueId + "\"", "no such version");
    return out_.string();
}

std::optional<Nw::Host::Aperture::DefaultsValue>
LayerLibrary::userDefaultsObjectForKey(const std::string& key) {
    return defaults_.get(key);
}

void LayerLibrary::setUserDefaultsValue(const Nw::Host::Aperture::DefaultsValue& value,
                                        const std::string& key) {
    defaults_.set(value, key);
}

void LayerLibrary::endEditSession() {
    if (ended_) return;
    ended_ = true;
    if (linked_) {
        // The writer replaces the link by renaming the new picture over it.
        if (outputIsLink())
            removeOutput();
        else
            written_ = true;
    }
    defaults_.save();
}

void LayerLibrary::cancelEditSession() {
    if (ended_) return;
    ended_ = true;
    // Unlike endEditSession, this removes OUT even when a picture was already renamed over the
    // link.
    if (linked_) removeOutput();
    defaults_.save();
}

std::string LayerLibrary::naming(std::string text) const {
    const std::string out = out_.string(), in = in_.string();
    // The search resumes past the inserted text, so an IN path that contains the OUT path is not
    // replaced again. Example: OUT "/tmp/x.png", IN "a.png": "cannot read /tmp/x.png" becomes
    // "cannot read a.png".
    for (std::size_t at = text.find(out); at != std::string::npos;
         at = text.find(out, at + in.size()))
        text.replace(at, out.size(), in);
    return text;
}

bool LayerLibrary::outputIsLink() const {
    struct stat now;
    return ::lstat(out_.c_str(), &now) == 0 && S_ISLNK(now.st_mode);
}

void LayerLibrary::removeOutput() {
    // An already-missing OUT counts as removed. Any other failure is only warned about.
    if (::unlink(out_.c_str()) == 0 || errno == ENOENT) return;
    warn_(out_.string() + ": cannot be removed (" + std::generic_category().message(errno) + ")");
}
