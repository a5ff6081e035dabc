#pragma once
// A new file made beside a target under a hidden name, which replaces the target only once it
// is finished and on disk, so that a failure at any point leaves the target as it was.

#include <sys/types.h>

#include <filesystem>
#include <vector>

class NewFile {
  public:
    // Makes ".<target's name>.velkey-XXXXXX<target's extension>" beside target. Errors (as
    // Nw::Exception) name the target.
    explicit NewFile(const std::filesystem::path& target);
    // Removes the file unless it replaced the target.
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Makes bytes the whole content of the file.
    void write(const std::vector<unsigned char>& bytes);
    // Gives the file mode's permission bits, flushes it to disk and renames it over the target.
    void replaceTarget(mode_t mode);

  private:
    std::filesystem::path target_;
    std::filesystem::path path_;
};
