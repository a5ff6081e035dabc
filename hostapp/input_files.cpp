/*
 * Gathers the pictures of a run from the command-line paths and then from a list file or standard
 * input, each paired with the folder its result goes to. Collector holds the sources and both
 * callbacks by reference and fills its picture list. arg sends a folder to folder and anything
 * else to add. folder reads a folder's entries, sorts them, and recurses with a growing relative
 * path. add drops files named as velkey's results. Paths given directly go to add without the
 * picture check.
 */
#include "hostapp/input_files.h"

#include "framework/system/exceptions.h"
#include "hostapp/file_library.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The references point at collectInputs's arguments and stay valid only during that call.
struct Collector {
    const InputSources& sources;
    const std::function<bool(const fs::path&)>& isPicture;
    const std::function<void(std::string_view)>& note;
    std::vector<InputPicture> pictures;

    void add(const fs::path& file, std::optional<fs::path> outDir) {
        if (FileLibrary::isCopyName(file)) {
            note("skipping " + file.string() + ": a picture keyed by velkey");
            return;
        }
        pictures.push_back({file, std::move(outDir)});
    }

    // The folder's pictures; subfolders too with recursion, their results under outDir / rel.
    void folder(const fs::path& dir, const fs::path& rel) {
        // The error_code forms turn a failed listing into a SysException that names the folder.
        std::error_code ec;
        std::vector<fs::directory_entry> entries;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(*it);
        if (ec) throw Nw::SysException(dir.string(), ec.value());
        // Entries compare by path, so the pictures come in name order whatever order the listing
        // gives.
        std::sort(entries.begin(), entries.end());
        for (const fs::directory_entry& e : entries) {
            const fs::path& path = e.path();
            // A dot-folder is skipped here too, before any recursion.
            if (path.filename().string().starts_with('.')) continue; // hidden, working files
            // A link to a folder is neither followed nor keyed. Without recursion, subfolders are
            // passed over without a note.
            if (e.is_directory(ec)) {
                if (sources.recursive && !e.is_symlink(ec)) folder(path, rel / path.filename());
                continue;
            }
            if (!isPicture(path)) {
                note("skipping " + path.string() + ": not a picture");
                continue;
            }
            std::optional<fs::path> out;
            // With --out "out" and rel "a/b", results go to "out/a/b"; the named folder itself has
            // an empty rel and uses "out". Without --out, out stays empty.
            if (sources.outDir) out = rel.empty() ? *sources.outDir : *sources.outDir / rel;
            add(path, out);
        }
    }

    void arg(const fs::path& path) {
        std::error_code ec;
        // Anything not found to be a folder, including a path whose check fails, is added as a
        // file without the picture check.
        if (fs::is_directory(path, ec))
            folder(path, {});
        else
            add(path, std::nullopt);
    }
};

} // namespace

std::vector<InputPicture> collectInputs(const InputSources& sources,
                                        const std::function<bool(const fs::path&)>& isPicture,
                                        const std::function<void(std::string_view)>& note) {
    Collector c{sources, isPicture, note, {}};
    for (const fs::path& a : sources.args)
        c.arg(a);
    if (sources.listFile) {
        // The name "-" stands for standard input; any other name is opened as a file.
        const bool stdinList = *sources.listFile == "-";
        std::ifstream file;
        if (!stdinList) {
            file.open(*sources.listFile);
            if (!file) throw Nw::SysException(sources.listFile->string());
        }
        std::istream& in = stdinList ? std::cin : file;
        for (std::string line; std::getline(in, line);) {
            // Drops the carriage return of Windows line ends, so "a.jpg\r\n" names "a.jpg".
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) c.arg(line);
        }
        // Only bad() counts as an error, since reaching the end of the input sets eof and fail as
        // the normal way out of the loop.
        if (in.bad()) throw Nw::Exception(sources.listFile->string(), "cannot be read");
    }
    return std::move(c.pictures);
}
