/*
 * Tests FileLibrary, which gives each selected version of a list of original photos its own hidden
 * editable copy. The copies go in the photos' folder or in an output folder that is created on
 * demand. Versions are addressed by their 1-based position as a string, and copies by the ids that
 * editableVersionsOfVersions returns. endEditSession keeps only the copies that were rewritten,
 * renaming them to numbered result names beside the original and reporting them through kept(),
 * and removes the rest. cancelEditSession removes every copy. Both save the defaults, and after
 * either one the session refuses new copies. Leftover files of a killed run are cleaned up by the
 * next run in the folder.
 */
#include "hostapp/file_library.h"

#include "hostapp/safe_files.h"

#include "framework/system/exceptions.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder with an empty photos subfolder. library() builds a
// FileLibrary over the given originals with the fixture's defaults file and a warner that appends
// to warnings, so a test can assert on what was warned.
class FileLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(dir / "photos"); }
    FileLibrary library(std::vector<fs::path> files, std::optional<fs::path> out = {}) {
        return FileLibrary(std::move(files), std::move(out), defaults, warner());
    }
    Warning warner() {
        return [this](std::string_view line) { warnings.emplace_back(line); };
    }
    // The one editable copy of the only version.
    static fs::path copyOf(FileLibrary& lib, const std::string& id = "1") {
        // at(0) throws if no id comes back, so a test using copyOf fails loudly rather than
        // reading past an empty result.
        return lib.pathOfEditableFileForVersion(lib.editableVersionsOfVersions({id}, true).at(0));
    }
    fs::path photo(const std::string& name, const std::string& bytes = "pixels") {
        const fs::path p = dir / "photos" / name;
        support::writeFile(p, bytes);
        return p;
    }
    // What a writer does: a new file beside the target, renamed over it.
    static void rewrite(const fs::path& p, const std::string& bytes) {
        // fs::rename replaces an existing target, so afterwards p holds the new bytes under a new
        // inode and the .new file is gone. Every test changes a copy this way, never in place.
        support::writeFile(p.string() + ".new", bytes);
        fs::rename(p.string() + ".new", p);
    }

    support::TempDir temp;
    fs::path dir = temp.path();
    std::vector<std::string> warnings;
    // This defaults file discards its own warnings. Tests that check defaults warnings build their
    // own DefaultsFile with warner() instead.
    DefaultsFile defaults{dir / "defaults.json", [](std::string_view) {}};
};

TEST_F(FileLibraryTest, ResultsAreNamedAfterTheOriginalAndNeverTakeAUsedName) {
    struct Case {
        std::string original;
        std::vector<std::string> taken; // names in the folder when the session ends
        std::string result;
    };
    // The suffix goes before the last extension only, as in x.tar.gz; a name without an extension
    // just gets it appended. A clash starts numbering at 2 and counts up past every taken name,
    // whether file, folder or dangling link.
    const Case cases[] = {
        {"a.png", {}, "a (Velkey).png"},
        {"a.png", {"a (Velkey).png"}, "a (Velkey 2).png"},
        {"a.png", {"a (Velkey).png", "a (Velkey 2).png"}, "a (Velkey 3).png"},
        {"a.png", {"a (Velkey).png/"}, "a (Velkey 2).png"}, // a folder takes the name too
        {"a.png", {"a (Velkey).png@"}, "a (Velkey 2).png"}, // and a link to nothing
        {"raw", {}, "raw (Velkey)"},
        {"x.tar.gz", {}, "x.tar (Velkey).gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // The folder is rebuilt for each case, so names taken in one case cannot push the result
        // number up in the next.
        fs::remove_all(dir / "photos");
        fs::create_directory(dir / "photos");
        FileLibrary lib = library({photo(c.original)});
        const fs::path working = copyOf(lib);
        EXPECT_EQ(working.parent_path(), dir / "photos");
        // The working copy is a dot-named file in the original's folder, and the test checks its
        // name only after the copy exists.
        EXPECT_TRUE(working.filename().string().starts_with(".")) << working;
        // Taken after the copy was made: the name is only chosen for the finished picture.
        for (const std::string& name : c.taken) {
            // A trailing '/' marks a folder and a trailing '@' a symlink to a missing target; the
            // marker itself is stripped before the link is made. Plain names become files holding
            // "taken".
            if (name.ends_with('/'))
                fs::create_directory(dir / "photos" / name);
            else if (name.ends_with('@'))
                fs::create_symlink(dir / "nowhere",
                                   dir / "photos" / name.substr(0, name.size() - 1));
            else
                photo(name, "taken");
        }
        rewrite(working, "keyed");
        lib.endEditSession();
        // kept() lists the final paths, which shows the copy was renamed to the free name and not
        // left under its hidden working name.
        EXPECT_EQ(lib.kept(), std::vector<fs::path>{dir / "photos" / c.result});
        EXPECT_EQ(support::readFile(dir / "photos" / c.result), "keyed");
        for (const std::string& name : c.taken) {
            if (!name.ends_with('/') && !name.ends_with('@')) {
                // Files that held a taken name keep their bytes, so choosing a result name never
                // overwrites an existing file.
                EXPECT_EQ(support::readFile(dir / "photos" / name), "taken");
            }
        }
        // Nothing was written through the dangling link, since its target still does not exist.
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
    }
}

TEST_F(FileLibraryTest, EachVersionHasOneCopyEvenOfTheSameFile) {
    const fs::path a = photo("a.png");
    // The same path given twice still yields two versions, "1" and "2", in list order.
    FileLibrary lib = library({a, a});
    EXPECT_EQ(lib.selectedVersionIds(), (std::vector<std::string>{"1", "2"}));
    const std::vector<std::string> uids = lib.editableVersionsOfVersions({"1", "2"}, false);
    ASSERT_EQ(uids.size(), 2u);
    const fs::path first = lib.pathOfEditableFileForVersion(uids[0]);
    const fs::path second = lib.pathOfEditableFileForVersion(uids[1]);
    EXPECT_NE(first, second);
    // Asking again gives the same copy, not a third file.
    EXPECT_EQ(lib.editableVersionsOfVersions({"2"}, true), std::vector<std::string>{uids[1]});
    rewrite(first, "one");
    rewrite(second, "two");
    lib.endEditSession();
    EXPECT_EQ(support::readFile(dir / "photos" / "a (Velkey).png"), "one");
    EXPECT_EQ(support::readFile(dir / "photos" / "a (Velkey 2).png"), "two");
    // Three entries remain: the original and the two numbered results. Both hidden copies are
    // gone.
    EXPECT_EQ(support::fileNames(dir / "photos").size(), 3u);
}

TEST_F(FileLibraryTest, UnknownIdsAreRefused) {
    FileLibrary lib = library({photo("a.png"), photo("b.png")});
    // Only the exact decimal ids of existing versions are accepted: out-of-range values, a leading
    // zero, a sign, letters and the empty string all throw.
    for (const char* id : {"0", "3", "01", "+1", "x", ""})
        EXPECT_THROW(lib.editableVersionsOfVersions({id}, false), Nw::Exception) << id;
    // pathOfEditableFileForVersion takes a copy's uid, not a version id, so "1" is refused.
    EXPECT_THROW(lib.pathOfEditableFileForVersion("1"), Nw::Exception);
    const std::string uid = lib.editableVersionsOfVersions({"1"}, false).at(0);
    // The test builds a look-alike uid by swapping the last character for "2". Version 2 has no
    // copy, so that uid must also be refused.
    const std::string other = uid.substr(0, uid.size() - 1) + "2"; // version 2 has no copy yet
    EXPECT_THROW(lib.pathOfEditableFileForVersion(other), Nw::Exception);
}

TEST_F(FileLibraryTest, EditableVersionReadsAsTheOriginalAndLeavesItAlone) {
    // A little over 3 MiB with a non-repeating pattern, so a partial or chunked copy would show.
    // For example, byte 2 is 262 % 251 = 11.
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 131 % 251);
    const fs::path original = photo("big.tif", bytes);
    const auto past = fs::last_write_time(original) - std::chrono::hours(24);
    fs::last_write_time(original, past);
    struct stat before {};
    ASSERT_EQ(::stat(original.c_str(), &before), 0);
    // A fixed umask of 022 makes the expected result modes predictable. The caller's umask is
    // saved and restored after the loop.
    const mode_t umask = ::umask(022);
    // The owner may always read and write the result; the rest is the original's under the
    // umask.
    const std::pair<fs::perms, fs::perms> modes[] = {
        {fs::perms(0640), fs::perms(0640)},
        {fs::perms(0444), fs::perms(0644)},
        {fs::perms(0777), fs::perms(0755)},
    };
    // In each case the owner always gains read and write, and the umask then strips group and
    // other write. For example, 0444 becomes 0644 and 0777 becomes 0755.
    for (const auto& [mode, expected] : modes) {
        fs::permissions(original, mode);
        FileLibrary lib = library({original});
        const fs::path copy = copyOf(lib);
        EXPECT_EQ(support::readFile(copy), bytes);
        rewrite(copy, "keyed");
        lib.endEditSession();
        EXPECT_EQ(fs::status(lib.kept().at(0)).permissions(), expected);
        // The result is removed so that the next case again gets the unnumbered name and
        // lib.kept().at(0) stays comparable.
        fs::remove(lib.kept().at(0));
        EXPECT_EQ(support::readFile(original), bytes);
        EXPECT_EQ(fs::last_write_time(original), past);
        EXPECT_EQ(fs::status(original).permissions(), mode);
    }
    ::umask(umask);
    struct stat after {};
    ASSERT_EQ(::stat(original.c_str(), &after), 0);
    // The same link count and inode show the copy was neither a hard link to the original nor made
    // by replacing it.
    EXPECT_EQ(after.st_nlink, before.st_nlink) << "the original is not linked to";
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(FileLibraryTest, OutputFolderIsCreatedOnTheFirstCopy) {
    const fs::path out = dir / "out" / "deeper";
    FileLibrary lib = library({photo("a.png")}, out);
    // Nothing, not even the parent "out", exists until a copy is asked for.
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_EQ(copyOf(lib).parent_path(), out);
    // With an output folder, the photos folder receives nothing, not even a hidden copy.
    EXPECT_EQ(support::fileNames(dir / "photos"), std::set<std::string>{"a.png"});
    lib.cancelEditSession();
    // Cancelling removes the copy but leaves the created folder, which is now empty.
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(FileLibraryTest, FailedCopyLeavesNothingBehind) {
    const fs::path a = photo("a.png");
    support::writeFile(dir / "plain", "x");
    struct Case {
        const char* what;
        fs::path original;
        std::optional<fs::path> out;
        std::string named; // a path the message must name
    };
    // The three failures are a missing source, a folder given as source, and an output path that
    // needs a regular file to act as a folder.
    const Case cases[] = {
        {"missing original", dir / "photos" / "none.png", {}, "none.png"},
        {"original is a folder", dir / "photos", dir / "out", "photos"},
        {"output under a regular file", a, dir / "plain" / "out", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileLibrary lib = library({c.original}, c.out);
        try {
            lib.editableVersionsOfVersions({"1"}, false);
            ADD_FAILURE() << "copied";
        } catch (const Nw::Exception& e) {
            // The message must name the offending path, so the user can tell which file or folder
            // failed.
            EXPECT_NE(e.message.find(c.named), std::string::npos) << e.message;
        }
    }
    // No output folder, partial copy or defaults file is left behind by any of the failed
    // attempts.
    EXPECT_EQ(support::fileNames(dir), (std::set<std::string>{"photos", "plain"}));
    EXPECT_EQ(support::fileNames(dir / "photos"), std::set<std::string>{"a.png"});
}

TEST_F(FileLibraryTest, ReadOnlyOutputFolderRefusesTheCopy) {
    fs::create_directory(dir / "locked");
    fs::permissions(dir / "locked", fs::perms(0555));
    // If write access is still granted despite mode 0555, permission bits are not enforced for
    // this user, so the test cannot observe a refusal.
    if (::access((dir / "locked").c_str(), W_OK) == 0)
        GTEST_SKIP() << "running as root: a read-only folder does not refuse a copy";
    FileLibrary lib = library({photo("a.png")}, dir / "locked");
    EXPECT_THROW(lib.editableVersionsOfVersions({"1"}, false), Nw::Exception);
    EXPECT_TRUE(fs::is_empty(dir / "locked"));
}

TEST_F(FileLibraryTest, EndKeepsRewrittenCopiesAndRemovesTheOthers) {
    const fs::path config = dir / "config" / "Velkey.json";
    DefaultsFile prefs(config, warner());
    FileLibrary lib(
        {photo("a.png", "A"), photo("b.png", "B"), photo("c.png", "C"), photo("d.png", "D")}, {},
        prefs, warner());
    const std::vector<std::string> uids =
        lib.editableVersionsOfVersions({"1", "2", "3", "4"}, false);
    std::vector<fs::path> copies;
    for (const std::string& uid : uids)
        copies.emplace_back(lib.pathOfEditableFileForVersion(uid));
    // Copies 3 and 1 are rewritten in reverse order, yet kept() lists the results in version
    // order.
    rewrite(copies[2], "keyed C");
    rewrite(copies[0], "keyed A");
    // The value is saved to the config file when the session ends. The config subfolder does not
    // exist beforehand, so saving must create it.
    lib.setUserDefaultsValue(0.5, "Fuzz");

    lib.endEditSession();
    const fs::path photos = dir / "photos";
    EXPECT_EQ(lib.kept(),
              (std::vector<fs::path>{photos / "a (Velkey).png", photos / "c (Velkey).png"}));
    EXPECT_EQ(support::readFile(photos / "a (Velkey).png"), "keyed A");
    EXPECT_EQ(support::readFile(photos / "c (Velkey).png"), "keyed C");
    for (const fs::path& copy : copies)
        EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(support::readFile(dir / "photos" / "b.png"), "B");
    EXPECT_EQ(support::readFile(dir / "photos" / "d.png"), "D");
    EXPECT_EQ(DefaultsFile(config).get("Fuzz"), nlohmann::json(0.5));

    // The session is over: a second end or cancel changes nothing, and no new copy is made.
    lib.cancelEditSession();
    lib.endEditSession();
    // Six files: the four originals and the two results. The repeated end and cancel changed
    // nothing.
    EXPECT_EQ(support::fileNames(dir / "photos").size(), 6u);
    // After the session has ended, new copies are refused.
    EXPECT_THROW(lib.editableVersionsOfVersions({"2"}, false), Nw::Exception);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(FileLibraryTest, CancelRemovesEveryCopyAndNothingElse) {
    const fs::path config = dir / "config" / "Velkey.json";
    DefaultsFile prefs(config, warner());
    FileLibrary lib({photo("a.png"), photo("b.png")}, dir / "out", prefs, warner());
    const std::vector<std::string> uids = lib.editableVersionsOfVersions({"1", "2"}, false);
    rewrite(lib.pathOfEditableFileForVersion(uids[0]), "keyed");
    support::writeFile(dir / "out" / "mine.txt", "user's");
    lib.setUserDefaultsValue(true, "Flag");

    lib.cancelEditSession();
    // A second cancel is a no-op.
    lib.cancelEditSession();
    // Only the library's own copies are removed from the output folder. A user's file placed there
    // during the session stays.
    EXPECT_EQ(support::fileNames(dir / "out"), std::set<std::string>{"mine.txt"});
    EXPECT_EQ(support::fileNames(dir / "photos"), (std::set<std::string>{"a.png", "b.png"}));
    EXPECT_TRUE(lib.kept().empty());
    // Defaults are saved on cancel as well as on end.
    EXPECT_EQ(DefaultsFile(config).get("Flag"), nlohmann::json(true));
}

TEST_F(FileLibraryTest, DefaultsThatCannotBeSavedDoNotStopTheCopies) {
    support::writeFile(dir / "plain", "x");
    // The config path lies under a regular file, so saving it must fail.
    DefaultsFile prefs(dir / "plain" / "Velkey.json", warner());
    FileLibrary lib({photo("a.png"), photo("b.png")}, {}, prefs, warner());
    const std::vector<std::string> uids = lib.editableVersionsOfVersions({"1", "2"}, false);
    rewrite(lib.pathOfEditableFileForVersion(uids[1]), "keyed");
    lib.setUserDefaultsValue(1, "Radius");
    lib.endEditSession();
    EXPECT_EQ(lib.kept(), std::vector<fs::path>{dir / "photos" / "b (Velkey).png"});
    EXPECT_EQ(support::fileNames(dir / "photos"),
              (std::set<std::string>{"a.png", "b.png", "b (Velkey).png"}));
    // The save failure becomes exactly one warning, which names the blocking path. The copies are
    // still handled normally.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("plain"), std::string::npos) << warnings[0];
}

TEST_F(FileLibraryTest, SessionThatNeverEndsLeavesOnlyRewrittenCopies) {
    {
        FileLibrary lib = library({photo("a.png"), photo("b.png")});
        const std::vector<std::string> uids = lib.editableVersionsOfVersions({"1", "2"}, false);
        // The library is destroyed without end or cancel. Its destructor keeps the rewritten copy
        // as a result and removes the other copy.
        rewrite(lib.pathOfEditableFileForVersion(uids[0]), "keyed");
    }
    EXPECT_EQ(support::fileNames(dir / "photos"),
              (std::set<std::string>{"a.png", "b.png", "a (Velkey).png"}));
}

// Working and lock files of a run that was killed are removed by the next run in the folder;
// those of a run still alive, and names that only look alike, stay.
TEST_F(FileLibraryTest, LeftoversOfAKilledRunAreRemovedByTheNextRunInTheFolder) {
    const fs::path photos = dir / "photos";
    // These are the lock and working files of a run whose lock nobody holds, including a
    // dot-prefixed name built around a working file. All of them must go.
    const std::set<std::string> dead{".velkey-deadbeef.lock", ".velkey-deadbeef-1.png",
                                     "..velkey-deadbeef-1.png.velkey-x1y2z3.png"};
    // These are files of a run whose lock is held, plus names that differ from the dead run's
    // pattern only slightly. All of them must stay.
    const std::set<std::string> others{".velkey-alive123.lock", ".velkey-alive123-2.jpg",
                                       ".velkey-deadbeef",      "velkey-deadbeef-1.png",
                                       ".velkey-deadbee-1.png", "a.png"};
    for (const std::string& name : dead)
        photo(name, "left");
    for (const std::string& name : others)
        photo(name, "kept");
    // Holding an exclusive flock on the alive run's lock file marks that run as still running for
    // as long as alive is open.
    const FdCloser alive(::open((photos / ".velkey-alive123.lock").c_str(), O_RDONLY));
    ASSERT_EQ(::flock(alive.get(), LOCK_EX), 0);

    FileLibrary lib = library({photos / "a.png"});
    // The cleanup is observed after one copy and a cancel in the same folder.
    copyOf(lib);
    lib.cancelEditSession();
    // The folder ends with exactly the others set: dead files removed, our own copy removed by
    // cancel.
    EXPECT_EQ(support::fileNames(photos), others);
    EXPECT_EQ(support::readFile(photos / "a.png"), "kept");
}

TEST_F(FileLibraryTest, WorkingFilesBelongToTheirRunOnly) {
    // Accepted forms are a dot, the prefix and the run id followed by ".lock" or by "-N.ext", and
    // a working name of that kind behind one more dot with a further suffix.
    for (const char* name : {".velkey-abcd1234.lock", ".velkey-abcd1234-1.png",
                             "..velkey-abcd1234-1.png.velkey-zzz.png"})
        EXPECT_TRUE(RunFiles::belongsTo(name, "abcd1234")) << name;
    // Rejected forms lack the leading dot, have a longer id, have one dot too many, have no
    // suffix, or extend ".lock".
    for (const char* name :
         {"velkey-abcd1234-1.png", ".velkey-abcd12345-1.png", "...velkey-abcd1234-1.png",
          ".velkey-abcd1234", ".velkey-abcd1234.lock2"})
        EXPECT_FALSE(RunFiles::belongsTo(name, "abcd1234")) << name;
}

} // namespace
