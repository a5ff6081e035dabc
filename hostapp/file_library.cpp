#include "hostapp/file_library.h"

#include "framework/system/exceptions.h"
#include "hostapp/safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCopyIdPrefix = "copy-";
// Result names tried before giving up: " (Velkey)", " (Velkey 2)", ...
constexpr int kMaxResultNames = 10000;

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Index of the version whose id ("1", "2", ...) follows prefix in id, or -1.
long versionIndex(std::string_view id, std::string_view prefix, size_t versions) {
    if (!id.starts_with(prefix)) return -1;
    id.remove_prefix(prefix.size());
    size_t n = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
    if (ec != std::errc() || end != id.data() + id.size() || n < 1 || n > versions) return -1;
    if (std::to_string(n) != id) return -1; // one spelling per version: no "01"
    return static_cast<long>(n - 1);
}

std::string resultName(const fs::path& original, const std::string& extension, int n) {
    const std::string mark = n == 1 ? " (Velkey)" : " (Velkey " + std::to_string(n) + ")";
    return original.stem().string() + mark + extension;
}

} // namespace

FileLibrary::FileLibrary(std::vector<fs::path> files, std::optional<fs::path> outDir,
                         DefaultsFile& defaults, Warning warn, DefaultsUse use)
    : files_(std::move(files)), outDir_(std::move(outDir)), defaults_(defaults, warn, use),
      warn_(std::move(warn)), umask_(currentUmask()), run_(files_.size() + 1),
      copies_(files_.size()) {}

void FileLibrary::setOutFolders(std::vector<std::optional<fs::path>> folders) {
    outFolders_ = std::move(folders);
}

void FileLibrary::setResultExtension(std::string extension) {
    extension_ = std::move(extension);
}

std::string FileLibrary::resultExtension(std::size_t index) const {
    return extension_ ? *extension_ : files_[index].extension().string();
}

FileLibrary::~FileLibrary() {
    if (ended_) return;
    try {
        keepRewritten();
    } catch (...) {
        // A warning that cannot be delivered: the working copies go with the run's files.
    }
}

std::vector<std::string> FileLibrary::selectedVersionIds() {
    std::vector<std::string> ids;
    for (size_t i = 1; i <= files_.size(); ++i)
        ids.push_back(std::to_string(i));
    return ids;
}

std::vector<std::string>
FileLibrary::editableVersionsOfVersions(const std::vector<std::string>& versionIds, bool) {
    if (ended_) throw Nw::Exception("edit session", "has already ended");
    std::vector<std::string> uniqueIds;
    for (const std::string& id : versionIds) {
        const long i = versionIndex(id, "", files_.size());
        if (i < 0) throw Nw::Exception("version \"" + id + "\"", "no such version");
        if (!copies_[i]) copies_[i] = linkOriginal(static_cast<std::size_t>(i));
        uniqueIds.push_back(std::string(kCopyIdPrefix) + id);
    }
    return uniqueIds;
}

std::string FileLibrary::pathOfEditableFileForVersion(const std::string& uniqueId) {
    const long i = versionIndex(uniqueId, kCopyIdPrefix, files_.size());
    if (i < 0 || !copies_[i])
        throw Nw::Exception("editable version \"" + uniqueId + "\"", "no such version");
    return copies_[i]->path.string();
}

std::optional<Nw::Host::Aperture::DefaultsValue>
FileLibrary::userDefaultsObjectForKey(const std::string& key) {
    return defaults_.get(key);
}

void FileLibrary::setUserDefaultsValue(const Nw::Host::Aperture::DefaultsValue& value,
                                       const std::string& key) {
    defaults_.set(value, key);
}

bool FileLibrary::isCopyName(const fs::path& path) {
    const std::string name = path.stem().string();
    std::string_view stem = name;
    if (stem.ends_with(" (Velkey)")) return true;
    if (!stem.ends_with(')')) return false;
    stem.remove_suffix(1);
    const std::size_t digits = stem.find_last_not_of("0123456789");
    if (digits == std::string_view::npos || digits + 1 == stem.size()) return false;
    return stem.substr(0, digits + 1).ends_with(" (Velkey ");
}

std::optional<fs::path> FileLibrary::originalOf(const fs::path& copy) const {
    for (std::size_t i = 0; i < copies_.size(); ++i)
        if (copies_[i] && copies_[i]->path == copy) return files_[i];
    return std::nullopt;
}

std::string FileLibrary::naming(std::string text) const {
    for (std::size_t i = 0; i < copies_.size(); ++i) {
        if (!copies_[i]) continue;
        const std::string copy = copies_[i]->path.string(), original = files_[i].string();
        for (std::size_t at = text.find(copy); at != std::string::npos;
             at = text.find(copy, at + original.size()))
            text.replace(at, copy.size(), original);
    }
    return text;
}

void FileLibrary::endEditSession() {
    if (ended_) return;
    ended_ = true;
    keepRewritten();
    run_.close();
    defaults_.save();
}

void FileLibrary::cancelEditSession() {
    if (ended_) return;
    ended_ = true;
    // Whatever is at a working copy's path now is this run's: the copy or what replaced it.
    for (const std::optional<Copy>& copy : copies_)
        if (copy) remove(copy->path);
    run_.close();
    defaults_.save();
}

FileLibrary::Copy FileLibrary::linkOriginal(std::size_t index) {
    const fs::path& original = files_[index];
    const std::string name = original.string();
    // Non-blocking, so a FIFO given as a file cannot hang the program.
    const FdCloser in(::open(original.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) throw Nw::SysException(name);
    struct stat source;
    if (::fstat(in.get(), &source) != 0) throw Nw::SysException(name);
    if (S_ISDIR(source.st_mode)) throw Nw::SysException(name, EISDIR);
    if (!S_ISREG(source.st_mode)) throw Nw::Exception(name, "not a regular file");
    std::error_code ec;
    const fs::path target = fs::absolute(original, ec);
    if (ec) throw Nw::SysException(name, ec.value());

    const std::optional<fs::path>& outDir =
        index < outFolders_.size() && outFolders_[index] ? outFolders_[index] : outDir_;
    if (outDir) {
        fs::create_directories(*outDir, ec);
        if (ec) throw Nw::SysException(outDir->string(), ec.value());
    }
    const fs::path folder = outDir ? *outDir : original.parent_path();
    Copy copy{};
    copy.path = run_.workingName(folder, std::to_string(index + 1) + resultExtension(index));
    // The original's permission bits under the umask; the owner may always read and write.
    copy.mode = ((source.st_mode & 0777) | S_IRUSR | S_IWUSR) & ~umask_;
    // A link, not a copy: writers replace the file by renaming a new one over the link, so the
    // original is only ever read, and the picture is written once.
    if (::symlink(target.c_str(), copy.path.c_str()) != 0)
        throw Nw::SysException("making the editable version of " + name + " in " + folder.string());
    return copy;
}

void FileLibrary::remove(const fs::path& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return;
    const std::string why = std::generic_category().message(errno);
    warn_(path.string() + ": cannot be removed (" + why + ")");
}

// A version still the link it was made as holds nothing new; the writer replaces the link by
// renaming a new file over it.
void FileLibrary::keepRewritten() {
    for (std::size_t i = 0; i < copies_.size(); ++i) {
        const std::optional<Copy>& copy = copies_[i];
        if (!copy) continue;
        struct stat now;
        if (::lstat(copy->path.c_str(), &now) != 0) continue;
        if (S_ISREG(now.st_mode))
            name(i);
        else
            remove(copy->path);
    }
}

// Renames a finished copy to the first free result name; a name taken by anything, even a
// moment ago, is never replaced.
void FileLibrary::name(std::size_t index) {
    const fs::path& working = copies_[index]->path;
    {
        const FdCloser file(::open(working.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (file.get() < 0 || ::fchmod(file.get(), copies_[index]->mode) != 0)
            warn_(working.string() + ": its permissions cannot be set (" +
                  std::generic_category().message(errno) + ")");
    }
    int error = EEXIST;
    for (int n = 1; n <= kMaxResultNames && error == EEXIST; ++n) {
        const fs::path result =
            working.parent_path() / resultName(files_[index], resultExtension(index), n);
        error = renameNoReplace(working, result);
        if (error == 0) kept_.push_back(result);
    }
    if (error == 0) return;
    warn_(files_[index].string() + ": the keyed picture cannot be given a name in " +
          working.parent_path().string() + " (" + std::generic_category().message(error) + ")");
    remove(working);
}
