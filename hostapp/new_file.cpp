/*
 * Writes a file's new contents without exposing a half-written file. A temporary file is made
 * beside the target, filled by write, then given its mode, flushed and renamed over the target by
 * replaceTarget. The destructor unlinks the temporary file unless the rename has happened. Errors
 * throw Nw::Exception naming the target and the system's text.
 */
#include "hostapp/new_file.h"

#include "framework/system/exceptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// what, then the system's text for error.
[[noreturn]] void fail(const fs::path& target, const std::string& what, int error = errno) {
    throw Nw::Exception(target.string(), what + ": " + std::generic_category().message(error));
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Closes now: 0, or the error number.
    int close() {
        // fd_ is cleared before closing, so the destructor never closes the descriptor a second
        // time, even when close fails.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

} // namespace

NewFile::NewFile(const fs::path& target) : target_(target) {
    const std::string ext = target.extension().string();
    std::string leaf = ".";
    leaf += target.filename().string();
    leaf += ".velkey-XXXXXX";
    leaf += ext;
    std::string name = (target.parent_path() / leaf).string();
    // Example: target "dir/pic.png" gives "dir/.pic.png.velkey-XXXXXX.png" with a suffix length of
    // 4, so the extension survives and the X's are replaced. The descriptor is closed at once;
    // write reopens the file by name.
    const Descriptor fd(::mkstemps(name.data(), static_cast<int>(ext.size())));
    if (fd.get() < 0) fail(target, "cannot create a temporary file beside it");
    path_ = name;
}

NewFile::~NewFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

void NewFile::write(const std::vector<unsigned char>& bytes) {
    Descriptor fd(::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.get() < 0) fail(target_, "cannot make the new file");
    int error = 0;
    // Partial writes continue from where they stopped and EINTR retries. A zero-byte write ends
    // the loop as EIO so it cannot spin.
    for (std::size_t done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += std::size_t(n);
        else if (n == 0)
            error = EIO;
        else if (errno != EINTR)
            error = errno;
    }
    // A close error is reported only when every write succeeded.
    if (const int closed = fd.close(); error == 0) error = closed;
    if (error != 0) fail(target_, "cannot write", error);
}

void NewFile::replaceTarget(mode_t mode) {
    {
        const Descriptor fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0) fail(target_, "cannot reopen the new file");
        // The mask keeps only the permission, setuid, setgid and sticky bits of mode.
        if (::fchmod(fd.get(), mode & 07777) != 0)
            fail(target_, "cannot set the permissions of the new file");
        if (::fsync(fd.get()) != 0) fail(target_, "cannot flush the new file");
    }
    if (::rename(path_.c_str(), target_.c_str()) != 0) fail(target_, "cannot replace the file");
    // Cleared at once, so the destructor no longer unlinks a path that now names the target.
    path_.clear();
    // The rename has happened; making the folder durable too is the best that can be done.
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
    const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}
