#include "hostapp/file_library.h"

#include "framework/system/exceptions.h"
#include "hostapp/defaults_json.h"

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
// Copy names tried before giving up: " (Velkey)", " (Velkey 2)", ...
constexpr int kMaxCopyNames = 10000;

class FdCloser {
  public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() { ::close(fd_); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

  private:
    int fd_;
};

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

// Every byte of in to out: 0, or the error number.
int copyBytes(int in, int out) {
    constexpr size_t kChunk = 1 << 20;
    const auto buffer = std::make_unique<char[]>(kChunk);
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), kChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.get() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return errno;
            done += w;
        }
    }
}

std::string copyName(const fs::path& original, int n) {
    const std::string mark = n == 1 ? " (Velkey)" : " (Velkey " + std::to_string(n) + ")";
    return original.stem().string() + mark + original.extension().string();
}

} // namespace

FileLibrary::FileLibrary(std::vector<fs::path> files, std::optional<fs::path> outDir,
                         DefaultsFile& defaults, Warning warn, DefaultsUse use)
    : files_(std::move(files)), outDir_(std::move(outDir)), defaults_(defaults),
      warn_(std::move(warn)), use_(use), copies_(files_.size()) {}

FileLibrary::~FileLibrary() {
    if (ended_) return;
    try {
        removeUntouched();
    } catch (...) {
        // A warning that cannot be delivered leaves the copy where it is; nothing is lost.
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
        if (!copies_[i]) copies_[i] = copyOriginal(files_[i]);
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
    if (!use_.read) return std::nullopt;
    const std::optional<nlohmann::json> entry = defaults_.get(key);
    if (!entry) return std::nullopt;
    return fromJson(*entry);
}

void FileLibrary::setUserDefaultsValue(const Nw::Host::Aperture::DefaultsValue& value,
                                       const std::string& key) {
    if (use_.write) defaults_.set(toJson(value), key);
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

void FileLibrary::endEditSession() {
    if (ended_) return;
    ended_ = true;
    removeUntouched();
    saveDefaults();
}

void FileLibrary::cancelEditSession() {
    if (ended_) return;
    ended_ = true;
    // Whatever is at a copy's path now is this session's: the copy or what replaced it.
    for (const std::optional<Copy>& copy : copies_)
        if (copy) remove(copy->path);
    saveDefaults();
}

FileLibrary::Copy FileLibrary::copyOriginal(const fs::path& original) {
    const std::string name = original.string();
    // Non-blocking, so a FIFO given as a file cannot hang the program.
    const int in = ::open(original.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) throw Nw::SysException(name);
    const FdCloser closeIn(in);
    struct stat source;
    if (::fstat(in, &source) != 0) throw Nw::SysException(name);
    if (S_ISDIR(source.st_mode)) throw Nw::SysException(name, EISDIR);
    if (!S_ISREG(source.st_mode)) throw Nw::Exception(name, "not a regular file");

    if (outDir_) {
        std::error_code ec;
        fs::create_directories(*outDir_, ec);
        if (ec) throw Nw::SysException(outDir_->string(), ec.value());
    }
    const fs::path folder = outDir_ ? *outDir_ : original.parent_path();
    // The copy is readable and writable by its owner whatever the original allows.
    const mode_t mode = (source.st_mode & 0777) | S_IRUSR | S_IWUSR;

    // O_EXCL: a name taken by anything, even a moment ago, is never overwritten.
    Copy copy{};
    int out = -1;
    for (int n = 1; out < 0; ++n) {
        copy.path = folder / copyName(original, n);
        out = ::open(copy.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (out < 0 && (errno != EEXIST || n == kMaxCopyNames))
            throw Nw::SysException(copy.path.string());
    }
    int error = copyBytes(in, out);
    if (error == 0 && ::fchmod(out, mode) != 0) error = errno; // the umask must not narrow it
    struct stat made;
    if (error == 0 && ::fstat(out, &made) != 0) error = errno;
    if (::close(out) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(copy.path.c_str());
        throw Nw::SysException("copying " + name + " to " + copy.path.string(), error);
    }
    copy.device = made.st_dev;
    copy.inode = made.st_ino;
    copy.size = made.st_size;
    copy.modified = made.st_mtim;
    return copy;
}

void FileLibrary::remove(const fs::path& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return;
    const std::string why = std::generic_category().message(errno);
    warn_(path.string() + ": cannot be removed (" + why + ")");
}

// A copy still the same file (device, inode), size and time as made holds nothing new; the
// writer replaces a file by renaming a new one over it, so a rewritten copy is another inode.
void FileLibrary::removeUntouched() {
    for (const std::optional<Copy>& copy : copies_) {
        if (!copy) continue;
        struct stat now;
        if (::lstat(copy->path.c_str(), &now) != 0) {
            if (errno != ENOENT) kept_.push_back(copy->path); // cannot tell: left as it is
            continue;
        }
        const bool untouched = now.st_dev == copy->device && now.st_ino == copy->inode &&
                               now.st_size == copy->size &&
                               now.st_mtim.tv_sec == copy->modified.tv_sec &&
                               now.st_mtim.tv_nsec == copy->modified.tv_nsec;
        if (untouched)
            remove(copy->path);
        else
            kept_.push_back(copy->path);
    }
}

void FileLibrary::saveDefaults() {
    if (!use_.write) return;
    try {
        defaults_.save();
    } catch (const Nw::Exception& e) {
        warn_(e.message);
    }
}
