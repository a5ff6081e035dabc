/*
 * Gives each run a random tag and hidden names built from it, holds a lock file in every folder
 * the run writes to, and removes files that runs with an unheld lock left behind. RunFiles lists
 * its folders in a fixed array. enter adds a folder only after clearing leftovers there and taking
 * its lock, then publishes the new count in gFolders, so removeAllNow can work from gRun, gFolders
 * and the listed paths alone. close, also run by the destructor, unlinks the run's names while
 * each lock is still held and only then closes the locks. gRun allows one RunFiles per process at
 * a time.
 */
#include "hostapp/run_files.h"

#include "framework/system/exceptions.h"
#include "hostapp/safe_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "velkey-";
constexpr std::string_view kLockEnd = ".lock";
// lockTag accepts a tag only of exactly this length.
constexpr std::size_t kTagLength = 8;

// The present run, for removeAllNow; its folder count is published after each new folder.
std::atomic<RunFiles*> gRun{nullptr};
// Stored only after the new folders_ entry is filled, so a reader of the count never reaches an
// unfilled slot.
std::atomic<std::size_t> gFolders{0};

// Eight characters, one per byte, chosen by byte % 36 from the letters and digits; for example
// byte 40 gives index 4, 'e'. When getrandom does not fill every byte, the bytes are shifted out
// of a seed made from the process id and the current time.
std::string newTag() {
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uint8_t bytes[kTagLength] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != sizeof bytes) {
        const auto seed = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15u ^
                          static_cast<std::uint64_t>(::time(nullptr));
        for (std::size_t i = 0; i < kTagLength; ++i)
            bytes[i] = static_cast<std::uint8_t>(seed >> (i * 7));
    }
    std::string tag;
    for (const std::uint8_t b : bytes)
        tag += kLetters[b % kLetters.size()];
    return tag;
}

// The tag of a lock file's name, or empty.
std::string_view lockTag(std::string_view name) {
    // For example ".velkey-abcd1234.lock" loses its dot and ".lock" to leave "velkey-abcd1234", 7
    // + 8 characters, and gives "abcd1234". A working name such as ".velkey-abcd1234-a.png" fails
    // the ".lock" test.
    if (!name.starts_with('.') || !name.ends_with(kLockEnd)) return {};
    name.remove_prefix(1);
    name.remove_suffix(kLockEnd.size());
    if (!name.starts_with(kPrefix) || name.size() != kPrefix.size() + kTagLength) return {};
    return name.substr(kPrefix.size());
}

// ".velkey-<tag><rest>"
std::string runName(std::string_view tag, std::string_view rest) {
    std::string name(1, '.');
    name.append(kPrefix).append(tag).append(rest);
    return name;
}

fs::path lockPath(const fs::path& folder, std::string_view tag) {
    return folder / runName(tag, kLockEnd);
}

// A lock file that is held before it appears under its name, so no other run ever sees it
// free. Falls back to creating it by name where the file system has no unnamed files.
int makeLock(const fs::path& folder, const fs::path& lock) {
    // The O_TMPFILE file has no name until linkat gives it one, and it is flocked first, so the
    // name only ever appears already locked. linkat fails when the name exists.
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
        if (::flock(unnamed, LOCK_EX) == 0 &&
            ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, lock.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return unnamed;
        ::close(unnamed);
    }
    // O_EXCL makes creation fail when the name already exists.
    const int fd = ::open(lock.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX) != 0) {
        // unlink and close may overwrite errno, so flock's error is restored for the caller.
        const int error = errno;
        ::unlink(lock.c_str());
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Unlinks, in the open folder dir, every name of the run tag; safe in a signal handler.
void removeNames(int dir, std::string_view tag) {
    // dirent64 records are read in place from the buffer, so the buffer is aligned for them.
    alignas(8) char buffer[4096];
    for (;;) {
        // getdents64 reads raw entries straight into the stack buffer with no allocation. A result
        // of 0 (end of folder) or a negative one (error) both end the loop.
        const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0) return;
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            // d_reclen is the length of the current record, so adding it moves to the next one.
            at += entry->d_reclen;
            if (RunFiles::belongsTo(entry->d_name, tag)) ::unlinkat(dir, entry->d_name, 0);
        }
    }
}

void removeRun(const fs::path& folder, std::string_view tag) {
    // FdCloser closes the folder on return, also when open failed and there is nothing to list.
    const FdCloser dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) removeNames(dir.get(), tag);
}

} // namespace

RunFiles::RunFiles(std::size_t maxFolders)
    : tag_(newTag()), folders_(std::make_unique<Folder[]>(maxFolders)), capacity_(maxFolders) {
    RunFiles* none = nullptr;
    // Registers this object only when no run is registered yet, so a second live RunFiles throws
    // instead of replacing the first.
    if (!gRun.compare_exchange_strong(none, this))
        throw Nw::Exception("working files", "another run is active in this process");
    gFolders.store(0);
}

RunFiles::~RunFiles() {
    close();
    // gRun is cleared only after close has set gFolders to 0, so removeAllNow finds no folders in
    // between.
    gRun.store(nullptr);
}

void RunFiles::close() {
    if (closed_) return;
    // Set first so that a second call does nothing and workingName refuses afterwards.
    closed_ = true;
    // The count is taken and zeroed before anything is removed, so removeAllNow no longer reaches
    // folders that are being emptied.
    const std::size_t used = gFolders.exchange(0);
    for (std::size_t i = 0; i < used; ++i) {
        removeRun(folders_[i].path, tag_); // the lock file with the rest, while still held
        ::close(folders_[i].lock);
    }
}

// One or two leading dots are accepted; the second covers files a writer makes beside a working
// file. With tag "abcd1234", ".velkey-abcd1234-a.png", "..velkey-abcd1234-a.png.tmp" and
// ".velkey-abcd1234.lock" match. ".velkey-abcd12345-a" does not, because '5' follows the tag.
bool RunFiles::belongsTo(std::string_view name, std::string_view tag) {
    if (!name.starts_with('.')) return false;
    name.remove_prefix(name.starts_with("..") ? 2 : 1);
    if (!name.starts_with(kPrefix)) return false;
    name.remove_prefix(kPrefix.size());
    if (!name.starts_with(tag)) return false;
    name.remove_prefix(tag.size());
    return name.starts_with('-') || name == kLockEnd;
}

void RunFiles::removeAllNow() noexcept {
    // Reads only atomics and paths that never change once listed. Each folder is opened afresh,
    // and the lock descriptors are left open.
    RunFiles* run = gRun.load();
    if (run == nullptr) return;
    const std::size_t used = gFolders.load();
    for (std::size_t i = 0; i < used; ++i) {
        const int dir = ::open(run->folders_[i].path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) continue;
        removeNames(dir, run->tag_);
        ::close(dir);
    }
}

// For folder "out" and name "a.png" this gives "out/.velkey-<tag>-a.png", with the extension still
// at the end.
fs::path RunFiles::workingName(const fs::path& folder, std::string_view name) {
    if (closed_) throw Nw::Exception("working files", "the run has ended");
    enter(folder);
    std::string rest(1, '-');
    rest.append(name);
    return folder / runName(tag_, rest);
}

void RunFiles::enter(const fs::path& folder) {
    // An empty folder is listed as ".". Paths are compared as strings, so "out" and "./out" count
    // as two folders.
    const std::string path = folder.empty() ? std::string(".") : folder.string();
    const std::size_t used = gFolders.load();
    for (std::size_t i = 0; i < used; ++i)
        if (folders_[i].path == path) return;
    if (used == capacity_) throw Nw::Exception(path, "too many folders for one run");
    // Runs before this run's lock exists, so the sweep handles only other runs' lock files.
    removeLeftovers(path);
    const int lock = makeLock(path, lockPath(path, tag_));
    if (lock < 0) throw Nw::SysException(path);
    // The entry is complete before the count that exposes it is raised.
    folders_[used] = {path, lock};
    gFolders.store(used + 1);
}

// Works in two passes. The first collects the tags of lock-file names. The second opens each lock
// without following links and without blocking on it, skips anything that is not a regular file,
// and takes the lock without waiting. Success means no live run holds it, so that run's names are
// unlinked.
std::vector<std::string> removeLeftovers(const fs::path& folder) {
    std::vector<std::string> tags;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (const std::string_view tag = lockTag(name); !tag.empty()) tags.emplace_back(tag);
    }
    std::vector<std::string> removed;
    for (const std::string& tag : tags) {
        const fs::path lock = lockPath(folder, tag);
        const FdCloser fd(::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat st;
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue; // its run is alive
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (RunFiles::belongsTo(name, tag) && name != lock.filename().string() &&
                ::unlink(it->path().c_str()) == 0)
                removed.push_back(name);
        }
        // The lock file goes last, while this process still holds it; FdCloser releases it when fd
        // closes.
        if (::unlink(lock.c_str()) == 0) removed.push_back(lock.filename().string());
    }
    return removed;
}
