#pragma once
// The hidden working files of one run of the program, and those that a killed run left behind.
//
// A run works in each folder it writes to under names of its own, ".velkey-<tag>-<name>", and
// holds a lock file ".velkey-<tag>.lock" there for as long as it lives. Files a writer makes
// beside a working file (".<working name>.<anything>") belong to the run too. Another run that
// finds a lock file nobody holds knows its run is gone and removes that run's files.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class RunFiles {
  public:
    // maxFolders: the most folders the run will work in. One RunFiles lives at a time.
    explicit RunFiles(std::size_t maxFolders);
    // Closes the run.
    ~RunFiles();
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;

    // A working name in folder for name (which keeps its extension at the end). On the first
    // use of a folder, removes what killed runs left there and takes the folder's lock. Throws
    // Nw::Exception naming the folder when the lock file cannot be made.
    std::filesystem::path workingName(const std::filesystem::path& folder, std::string_view name);

    // Removes the run's files still in its folders, lock files included, and releases the
    // locks. Working names cannot be asked for afterwards.
    void close();

    // Whether name in a folder is a working or lock file of the run with this tag.
    static bool belongsTo(std::string_view name, std::string_view tag);
    // Removes the files of the present run from its folders; safe in a signal handler.
    static void removeAllNow() noexcept;

    const std::string& tag() const { return tag_; }

  private:
    struct Folder {
        std::string path; // never changed once listed: read by removeAllNow
        int lock = -1;
    };

    void enter(const std::filesystem::path& folder);

    std::string tag_;
    std::unique_ptr<Folder[]> folders_;
    std::size_t capacity_;
    bool closed_ = false;
};

// Removes from folder the files of runs whose lock nobody holds: the names removed.
std::vector<std::string> removeLeftovers(const std::filesystem::path& folder);
