#pragma once
// Picture files whose read errors name the file the user gave: the session reads an editable
// copy of each original, but a message about "x (Velkey).jpg" would send the user looking for a
// file the failed run removes again.

#include "framework/host/image_files.h"
#include "framework/system/exceptions.h"

#include <filesystem>
#include <functional>
#include <optional>

class OriginalNames final : public Nw::Host::ImageFiles {
  public:
    // The original a path is a copy of, or nothing.
    using OriginalOf =
        std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

    OriginalNames(Nw::Host::ImageFiles& files, OriginalOf originalOf)
        : files_(files), originalOf_(std::move(originalOf)) {}

    Nw::Host::ImageFileInfo info(const std::filesystem::path& path) override;
    Nw::Host::ImageBuffer read(const std::filesystem::path& path) override;
    bool holdsAlpha(const std::filesystem::path& path) override { return files_.holdsAlpha(path); }
    // Write errors name the copy: it is the file being written.
    void write(const std::filesystem::path& path, const Nw::Host::ImageBuffer& image) override {
        files_.write(path, image);
    }

  private:
    // Rethrows e with the original's name wherever it names the copy.
    [[noreturn]] void rethrow(const std::filesystem::path& path, const Nw::Exception& e) const;

    Nw::Host::ImageFiles& files_;
    OriginalOf originalOf_;
};
