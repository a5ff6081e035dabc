#include "hostapp/defaults_file.h"

#include "framework/system/exceptions.h"
#include "hostapp/safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Far beyond any set of parameters; a larger file was not written by us.
constexpr off_t kMaxFileBytes = 1 << 20;
// Names tried when moving a malformed file aside.
constexpr int kMaxBadNames = 1000;

std::string errorText(int error) {
    return std::generic_category().message(error);
}

// The whole file into text: 0, or the error number (EFBIG when over kMaxFileBytes).
int readWhole(const fs::path& file, std::string& text) {
    // Non-blocking, so a FIFO in the file's place cannot hang the program.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st;
    int error = ::fstat(fd, &st) != 0 ? errno : 0;
    if (error == 0 && S_ISDIR(st.st_mode)) error = EISDIR;
    if (error == 0 && !S_ISREG(st.st_mode)) error = EINVAL;
    if (error == 0 && st.st_size > kMaxFileBytes) error = EFBIG;
    char buffer[16384];
    while (error == 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > static_cast<size_t>(kMaxFileBytes)) error = EFBIG;
    }
    ::close(fd);
    return error;
}

// Creates dir and its missing parents, each 0700; existing folders are left as they are.
// 0, or the error number.
int makeFolders(const fs::path& dir) {
    if (dir.empty()) return 0;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    if (const int error = makeFolders(dir.parent_path())) return error;
    return ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST ? errno : 0;
}

int writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// A symbolic link in the file's place (a managed dotfile) stays: its target is replaced.
fs::path replacedFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_symlink(file, ec)) return file;
    fs::path target = fs::weakly_canonical(file, ec);
    return ec ? file : target;
}

// The file holds one object whose values are at most lists of numbers: anything nested
// deeper was not written by us, and is refused while parsing, before it is built.
struct TooDeep {};
bool refuseDeepValues(int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    using Event = nlohmann::json::parse_event_t;
    if ((event == Event::object_start || event == Event::array_start) && depth > 1) throw TooDeep{};
    return true;
}

// The parser's message without its "[json.exception...] " tag.
std::string parseReason(const nlohmann::json::exception& e) {
    const std::string_view what = e.what();
    const size_t tag = what.find("] ");
    return std::string(tag == std::string_view::npos ? what : what.substr(tag + 2));
}

} // namespace

DefaultsText readDefaultsText(std::string_view text) {
    DefaultsText read;
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(text, refuseDeepValues);
    } catch (const nlohmann::json::exception& e) { // a syntax error or a number out of range
        read.problem = "not valid JSON (" + parseReason(e) + ")";
        return read;
    } catch (const TooDeep&) {
        read.problem = "nested deeper than an object of values";
        return read;
    }
    if (!parsed.is_object())
        read.problem = std::string("a JSON ") + parsed.type_name() + ", not an object";
    else
        read.values = std::move(parsed);
    return read;
}

void warnOnStderr(std::string_view line) {
    std::fprintf(stderr, "velkey: warning: %.*s\n", static_cast<int>(line.size()), line.data());
}

fs::path DefaultsFile::location(std::string_view pluginName) {
    if (pluginName.empty() ||
        pluginName.find_first_of(std::string_view("/\0", 2)) != pluginName.npos)
        throw Nw::Exception("user defaults",
                            "\"" + std::string(pluginName) + "\" cannot be a file name");
    fs::path base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            throw Nw::Exception("user defaults", "HOME is not set to an absolute path");
        base = fs::path(home) / ".config";
    }
    return base / "velkey" / (std::string(pluginName) + ".json");
}

DefaultsFile::DefaultsFile(fs::path file, Warning warn)
    : file_(std::move(file)), warn_(std::move(warn)) {}

std::optional<nlohmann::json> DefaultsFile::get(const std::string& key) {
    if (!loaded_) load();
    known_.insert(key);
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

void DefaultsFile::set(const nlohmann::json& value, const std::string& key) {
    if (!loaded_) load();
    known_.insert(key);
    values_[key] = value;
    changed_ = true;
}

void DefaultsFile::load() {
    loaded_ = true;
    std::string text;
    const int error = readWhole(file_, text);
    if (error == ENOENT || error == ENOTDIR) return; // no such file, nothing to keep
    if (error == EFBIG) return moveAside("larger than 1 MiB");
    if (error != 0) {
        unreadable_ = true;
        const std::string why = error == EINVAL ? "not a regular file" : errorText(error);
        warn_(file_.string() + ": cannot be read (" + why +
              "); the stored defaults are not used and the file is left as it is");
        return;
    }
    if (text.empty()) return; // holds nothing to keep
    DefaultsText read = readDefaultsText(text);
    if (!read.problem.empty()) return moveAside(read.problem);
    values_ = std::move(read.values);
}

// Keeps a malformed file for the user under a new name, never replacing another file.
void DefaultsFile::moveAside(const std::string& reason) {
    const std::string file = file_.string();
    int error = 0;
    for (int n = 0; n < kMaxBadNames; ++n) {
        const std::string bad = file + (n == 0 ? ".bad" : ".bad." + std::to_string(n));
        error = renameNoReplace(file_, bad);
        if (error == 0) {
            warn_(file + ": " + reason + "; moved to " + bad + ", the stored defaults start empty");
            return;
        }
        if (error != EEXIST) break;
    }
    unreadable_ = true;
    warn_(file + ": " + reason + "; it could not be moved aside (" + errorText(error) +
          "), so it is left as it is and the stored defaults are not used");
}

void DefaultsFile::save() {
    if (!changed_) return;
    const std::string file = file_.string();
    if (unreadable_)
        throw Nw::Exception(file, "not saved, because the file in its place could not be read");
    const fs::path target = replacedFile(file_);
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw Nw::Exception(file, "not a regular file; the defaults are not saved over it");
    const fs::path folder = target.parent_path();
    if (const int error = makeFolders(folder)) throw Nw::SysException(file, error);
    // Invalid UTF-8 in a text value becomes U+FFFD rather than failing the whole save.
    // Only the keys asked for or set are kept: others belong to no parameter of the plug-in.
    nlohmann::json kept = nlohmann::json::object();
    for (const auto& [key, value] : values_.items())
        if (known_.count(key)) kept[key] = value;
    const std::string text =
        kept.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    std::string temp = target.string() + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw Nw::SysException(file);
    int error = writeAll(fd, text);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        throw Nw::SysException(file, error);
    }
    // The rename itself reaches the disk with the folder.
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) ::fsync(dir), ::close(dir);
    changed_ = false;
}
