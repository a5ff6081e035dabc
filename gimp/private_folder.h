#pragma once
// A folder only this user can enter (mode 0700, under $TMPDIR), removed with everything in it
// when the object goes, on every path out of the plug-in's run.

#include <string>

class PrivateFolder {
  public:
    // Throws std::runtime_error saying why when the folder cannot be made.
    PrivateFolder();
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // name inside the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};
