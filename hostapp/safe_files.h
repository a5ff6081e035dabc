#pragma once
// File operations that never replace what they should not: the few the program's writers share.

#include <filesystem>

// Renames from to to unless something is at to: 0, or the error number (EEXIST when taken).
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Closes a descriptor when it goes out of scope.
class FdCloser {
  public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser();
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

    int get() const { return fd_; }

  private:
    int fd_;
};
