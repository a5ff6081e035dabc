/*
 * Drives whole exports through TestHost against the fake edit manager, image files and view from
 * session_fakes.h. beginSession opens the session, and exportAll renders each version tile by tile
 * and writes it back to its own path. The fakes record the tiles, writes, progress values,
 * messages and whether the edit session was ended or cancelled. The tests pin down tile order and
 * clipping, how progress nests tiles inside versions, per-version values and depths, and how one
 * bad version is reported while the others are still written. They also cover how faults and
 * Cancel end the run as cancelled.
 */
#include "session_fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Nw::Host;
using namespace Nw::Host::Aperture;
using namespace Nw::Host::Aperture::Testing;

namespace {

// An edit session on the given pictures, stored as "/lib/0.tif", "/lib/1.tif", ...
struct Session {
    // editManager is the first member, so it is built from the paths before the body stores each
    // picture under its path.
    explicit Session(std::vector<ImageBuffer> pictures) : editManager(pathsFor(pictures.size())) {
        for (std::size_t i = 0; i < pictures.size(); ++i)
            files.files[editManager.paths[i]] = std::move(pictures[i]);
    }
    static std::vector<std::string> pathsFor(std::size_t count) {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < count; ++i)
            paths.push_back("/lib/" + std::to_string(i) + ".tif");
        return paths;
    }
    // The view is passed by address; WithoutAViewEveryVersionIsStillWritten passes nullptr
    // instead.
    void begin() { host.beginSession(editManager, files, &view); }
    const std::string& path(std::size_t i) const { return editManager.paths[i]; }
    // Source and output share one path in the fake files, so for a version that was not written
    // this returns the source picture. at throws if nothing is stored there.
    const ImageBuffer& written(std::size_t i) const { return files.files.at(path(i)); }

    FakeEditManager editManager;
    FakeImageFiles files;
    FakeView view;
    // host is the last member, so it is destroyed first, before the edit manager, files and view
    // it was handed in begin.
    TestHost host;
};

// count identical pictures of one size and depth, made by the fakes' picture.
std::vector<ImageBuffer> pictures(std::size_t count, std::int32_t w, std::int32_t h, int bits = 8) {
    std::vector<ImageBuffer> made;
    for (std::size_t i = 0; i < count; ++i)
        made.push_back(picture(w, h, bits));
    return made;
}

// The single message the view showed, checked to come from the main thread.
const FakeView::Message& onlyMessage(const Session& s) {
    // at(0) rather than [0], so an empty list throws after the failed size check instead of
    // reading out of range.
    EXPECT_EQ(s.view.messages.size(), 1u);
    EXPECT_EQ(s.view.messages.at(0).thread, s.view.main);
    return s.view.messages.at(0);
}

} // namespace

TEST(HostExport, TilesRunRowByRowWithTheLastRowAndColumnClipped) {
    using Tile = std::optional<std::pair<std::int32_t, std::int32_t>>;
    struct Case {
        std::int32_t w, h;
        Tile answer;
        std::vector<VRect> tiles;
    };
    // A 10 x 7 picture in 4 x 3 tiles: columns start at 0, 4 and 8 and rows at 0, 3 and 6. The
    // last column is therefore 2 wide and the last row 1 high. Each row is finished before the
    // next begins.
    const std::vector<VRect> clipped = {
        {0, 0, 4, 3}, {4, 0, 8, 3}, {8, 0, 10, 3}, // first row
        {0, 3, 4, 6}, {4, 3, 8, 6}, {8, 3, 10, 6}, // second row
        {0, 6, 4, 7}, {4, 6, 8, 7}, {8, 6, 10, 7}, // the last, one pixel high
    };
    // answer is TestHost's reply to the tile-size proposal, and an empty reply keeps 256 x 256.
    // For 300 x 2 that leaves a second tile 44 wide. A 5 x 1 answer on a 3 x 2 picture is clipped
    // to 3 wide, one row per tile.
    const Case cases[] = {
        {10, 7, Tile{{4, 3}}, clipped},
        {8, 6, Tile{{4, 3}}, {{0, 0, 4, 3}, {4, 0, 8, 3}, {0, 3, 4, 6}, {4, 3, 8, 6}}},
        {3, 2, Tile{{5, 1}}, {{0, 0, 3, 1}, {0, 1, 3, 2}}},
        {10, 7, Tile{}, {{0, 0, 10, 7}}}, // the proposal of 256 x 256 kept
        {300, 2, Tile{}, {{0, 0, 256, 2}, {256, 0, 300, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        std::vector<ImageBuffer> source;
        // Channel 1 of the source is 4660 and must come through rendering unchanged.
        source.push_back(picture(c.w, c.h, 16, false, 4660));
        Session s(std::move(source));
        s.host.tile = c.answer;
        s.begin();
        EXPECT_EQ(s.host.exportAll(), ExportEnd::Ended);

        // Exactly one proposal per run, whatever the answer.
        EXPECT_EQ(s.host.proposals,
                  (std::vector<std::pair<std::int32_t, std::int32_t>>{{256, 256}}));
        EXPECT_EQ(s.host.tiles, c.tiles);
        const ImageBuffer& out = s.written(0);
        EXPECT_EQ(out.bitsPerChannel(), 16);
        EXPECT_EQ(out.bounds(), (VRect{0, 0, c.w, c.h}));
        EXPECT_FALSE(out.hasAlpha());
        // Every pixel was rendered once, by the tile that holds it.
        for (std::size_t t = 0; t < c.tiles.size(); ++t)
            for (std::int32_t y = c.tiles[t].top; y < c.tiles[t].bottom; ++y)
                for (std::int32_t x = c.tiles[t].left; x < c.tiles[t].right; ++x) {
                    // Channel 0 is expected to hold the rendering tile's index plus one, so a
                    // pixel rendered twice or by the wrong tile shows the wrong number.
                    ASSERT_EQ(sample(out, x, y, 0), double(t + 1)) << x << "," << y;
                    ASSERT_EQ(sample(out, x, y, 1), 4660) << x << "," << y;
                    ASSERT_EQ(sample(out, x, y, 2), 3) << x << "," << y;
                }
        EXPECT_TRUE(s.host.versionWritten(0));
        EXPECT_EQ(s.editManager.ended, 1);
        EXPECT_EQ(s.editManager.cancelled, 0);
        EXPECT_TRUE(s.view.messages.empty());
    }
}

TEST(HostExport, ProgressNestsTheTilesInsideTheVersions) {
    Session s(pictures(2, 8, 6));
    s.host.tile = {{4, 3}};
    s.begin();
    ASSERT_EQ(s.host.exportAll(), ExportEnd::Ended);

    // Each of 4 tiles is a quarter of a version, each version half of 2000.
    const std::vector<std::size_t> want = {250, 500, 750, 1000, 1000, 1250, 1500, 1750, 2000, 2000};
    // 1000 and 2000 each appear twice: once for the fourth tile and once for the end of the
    // version.
    std::vector<std::size_t> got;
    for (const FakeView::Shown& p : s.view.shown) {
        EXPECT_EQ(p.n, 2000u);
        got.push_back(p.i);
    }
    EXPECT_EQ(got, want);
}

TEST(HostProgress, ZeroAndOverrunInsideAStageReachTheSheetInRange) {
    Session s(pictures(1, 2, 2));
    s.begin();
    // stages[2] is the tile stage, set by hand here without an export run.
    Stage& tiles = s.host.progressor().stages[2];
    tiles = {1, 4, 1, false};
    // n = 0 counts as 0 of 1, so only the first whole part shows: 1 of 4 parts of 1000 each is
    // 1000 of 4000.
    s.host.progress(0, 5, 0); // 0 of 1 inside the second of 4 parts
    tiles = {3, 4, 1, false};
    // 9 of 4 is held at 4 of 4, which completes the last part: (3 + 1) * 1000 = 4000.
    s.host.progress(0, 9, 4); // past the end of the last part: held at the end
    ASSERT_EQ(s.view.shown.size(), 2u);
    EXPECT_EQ(s.view.shown[0].i, 1000u);
    EXPECT_EQ(s.view.shown[0].n, 4000u);
    EXPECT_EQ(s.view.shown[1].i, 4000u);
    EXPECT_EQ(s.view.shown[1].n, 4000u);
}

TEST(HostExport, EveryVersionIsWrittenWithItsOwnValuesAndDepth) {
    std::vector<ImageBuffer> source;
    source.push_back(picture(6, 4, 8, false, 100));
    source.push_back(picture(5, 5, 16, false, 4660));
    source.push_back(picture(3, 2, 32, true, 0.25));
    Session s(std::move(source));
    // With per-version parameters, each version keeps its own set, so the three gains stay apart.
    s.host.perVersion = true;
    s.begin();
    const std::int32_t gains[] = {10, 20, 30};
    for (std::size_t v : {0, 1, 2}) {
        s.host.switchVersion(v);
        s.host.currentParameters().setInt(gains[v], kGain);
    }
    s.host.switchVersion(1); // OK pressed while the second version is shown

    EXPECT_EQ(s.host.exportAll(), ExportEnd::Ended);
    EXPECT_EQ(s.files.writes, (std::vector<std::string>{s.path(0), s.path(1), s.path(2)}));
    // Channel 1 keeps each source's value at its own depth, and channel 2 carries that version's
    // gain. A version rendered with another version's set would show the wrong gain.
    const double greens[] = {100, 4660, 0.25};
    for (std::size_t v : {0, 1, 2}) {
        SCOPED_TRACE(v);
        const ImageBuffer& out = s.written(v);
        EXPECT_EQ(out.bitsPerChannel(), v == 0 ? 8 : v == 1 ? 16 : 32);
        EXPECT_EQ(out.hasAlpha(), v == 2);
        EXPECT_EQ(sample(out, 1, 1, 1), greens[v]);
        EXPECT_EQ(sample(out, 1, 1, 2), gains[v]);
        EXPECT_TRUE(s.host.versionWritten(v));
    }
    // Defaults come from version 1, the set shown when the run started, not from the last one
    // edited.
    EXPECT_EQ(s.editManager.defaults.at("Gain"), 20); // the shown set at the start
    EXPECT_EQ(s.editManager.ended, 1);
    EXPECT_EQ(s.editManager.cancelled, 0);
    // Every edit-manager call came from the main thread.
    EXPECT_EQ(s.editManager.callers, std::set<std::thread::id>{s.view.main});
    EXPECT_TRUE(s.view.messages.empty());
}

TEST(HostExport, UnreadableVersionIsReportedAndTheOthersAreWritten) {
    // truncated files open but their pixels fail to read; unreadable files fail to open. Both
    // cases must be reported the same way.
    for (const bool opens : {false, true}) {
        SCOPED_TRACE(opens ? "pixels unreadable" : "file unreadable");
        Session s(pictures(3, 4, 3));
        (opens ? s.files.truncated : s.files.unreadable).insert(s.path(1));
        s.begin();
        // A failed read does not cancel the run: it ends normally with only the other versions
        // written.
        EXPECT_EQ(s.host.exportAll(), ExportEnd::Ended);

        EXPECT_EQ(s.files.writes, (std::vector<std::string>{s.path(0), s.path(2)}));
        EXPECT_TRUE(s.host.versionWritten(0));
        EXPECT_FALSE(s.host.versionWritten(1));
        EXPECT_TRUE(s.host.versionWritten(2));
        EXPECT_EQ(s.editManager.ended, 1);
        EXPECT_EQ(s.editManager.cancelled, 0);
        const FakeView::Message& m = onlyMessage(s);
        EXPECT_EQ(m.title, "Error");
        EXPECT_EQ(m.style, MsgOk);
        EXPECT_EQ(m.text.rfind("Error reading image!\n", 0), 0u) << m.text;
        EXPECT_NE(m.text.find(s.path(1)), std::string::npos) << m.text;
    }
}

TEST(HostExport, AFailedWriteIsReportedAndTheOtherVersionsAreWritten) {
    Session s(pictures(3, 4, 3));
    // Only path 1 refuses. Its write is still attempted, so writes lists all three, yet
    // versionWritten(1) is false.
    s.files.writeFailure = "the disk is full";
    s.files.unwritable = {s.path(1)};
    s.begin();
    EXPECT_EQ(s.host.exportAll(), ExportEnd::Ended);

    EXPECT_EQ(s.files.writes, (std::vector<std::string>{s.path(0), s.path(1), s.path(2)}));
    EXPECT_TRUE(s.host.versionWritten(0));
    EXPECT_FALSE(s.host.versionWritten(1));
    EXPECT_TRUE(s.host.versionWritten(2));
    EXPECT_EQ(s.editManager.cancelled, 0);
    EXPECT_EQ(s.editManager.ended, 1);
    const FakeView::Message& m = onlyMessage(s);
    EXPECT_EQ(m.title, "Error");
    // The first line names the path, and the fake's failure text follows.
    EXPECT_EQ(m.text.substr(0, m.text.find('\n')), "Error writing image: " + s.path(1));
    EXPECT_NE(m.text.find("the disk is full"), std::string::npos) << m.text;
}

TEST(HostExport, FailuresEndTheRunWithACriticalMessage) {
    using Fault = TestHost::Fault;
    struct Case {
        Fault fault;
        const char* text;
    };
    // Each fault stops the whole run: nothing is written, the session is cancelled, and one
    // message carries the fault's text. The Int fault is shown as the generic 'Unknown error'.
    const Case cases[] = {
        {Fault::OutOfMemory, "Out of memory"},
        {Fault::Runtime, "the matte went missing"},
        {Fault::Framework, "render: no backing colour"},
        {Fault::Int, "Unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Session s(pictures(2, 4, 3));
        s.host.fault = c.fault;
        s.begin();
        EXPECT_EQ(s.host.exportAll(), ExportEnd::Cancelled);

        EXPECT_TRUE(s.files.writes.empty());
        EXPECT_EQ(s.editManager.cancelled, 1);
        EXPECT_EQ(s.editManager.ended, 0);
        const FakeView::Message& m = onlyMessage(s);
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.title, "Error");
        // A different style from the MsgOk used when only one version fails.
        EXPECT_EQ(m.style, 0x2001u);
    }
}

TEST(HostExport, CancelFromTheSheetStopsSilently) {
    struct Case {
        std::size_t cancelAfter; // progress reports before Cancel is pressed
        std::size_t tiles;
        std::size_t writes;
    };
    // 2 versions of 4 tiles: reports 1-4 are the first version's tiles, 5 its end.
    const Case cases[] = {
        {2, 3, 0}, // the tile under way finishes, the next report stops the run
        {5, 4, 1}, // the first version was written; the second never starts
    };
    // Cancel takes effect at the next progress report, not mid-tile. With cancelAfter 2, the third
    // tile is already rendering; it finishes, and its report stops the run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancelAfter);
        Session s(pictures(2, 8, 6));
        s.host.tile = {{4, 3}};
        s.view.cancelAfter = c.cancelAfter;
        s.begin();
        EXPECT_EQ(s.host.exportAll(), ExportEnd::Cancelled);

        EXPECT_EQ(s.host.tiles.size(), c.tiles);
        EXPECT_EQ(s.files.writes.size(), c.writes);
        EXPECT_EQ(s.editManager.cancelled, 1);
        EXPECT_EQ(s.editManager.ended, 0);
        EXPECT_TRUE(s.view.messages.empty());
    }
}

TEST(HostExport, RendersThePixelsReadEvenWhenTheFileChangedAfterItWasInspected) {
    Session s(pictures(1, 4, 3));
    // Inspection reports 10 x 6 while the stored pixels are 4 x 3. The test expects the output to
    // follow the pixels actually read.
    s.files.staleSize[s.path(0)] = {10, 6};
    s.begin();
    EXPECT_EQ(s.host.exportAll(), ExportEnd::Ended);
    EXPECT_EQ(s.host.outside, 0);
    EXPECT_EQ(s.written(0).bounds(), (VRect{0, 0, 4, 3}));
}

TEST(HostExport, TransparentExportGivesTheOutputAlpha) {
    struct Case {
        bool sourceAlpha, transparent, want;
    };
    for (const Case c :
         {Case{false, false, false}, Case{false, true, true}, Case{true, false, true}}) {
        std::vector<ImageBuffer> source;
        source.push_back(picture(3, 2, 8, c.sourceAlpha));
        Session s(std::move(source));
        s.host.setTransparentExport(c.transparent);
        s.begin();
        ASSERT_EQ(s.host.exportAll(), ExportEnd::Ended);
        // The output has alpha when the source has it or transparent export is set.
        EXPECT_EQ(s.written(0).hasAlpha(), c.want) << c.sourceAlpha << c.transparent;
    }
}

TEST(HostExport, DefaultsAreSavedFromTheShownSetBeforeAnythingRenders) {
    Session s(pictures(1, 3, 2));
    s.begin();
    s.host.currentParameters().setFloat(1.25, kSoftness);
    // The Runtime fault cancels before anything is written. Both Gain 42 and Softness 1.25 must
    // still reach the defaults, so they are saved as the run starts, before rendering.
    s.host.engineGain = 42; // the engine state the set takes in when the run starts
    s.host.fault = TestHost::Fault::Runtime;
    EXPECT_EQ(s.host.exportAll(), ExportEnd::Cancelled);

    EXPECT_EQ(s.editManager.defaults.at("Gain"), 42);
    EXPECT_EQ(s.editManager.defaults.at("Softness"), 1.25);
    EXPECT_EQ(s.editManager.defaults.size(), 9u); // every stored type
}

TEST(HostExport, WithoutAViewEveryVersionIsStillWritten) {
    FakeEditManager editManager({"/lib/a.tif", "/lib/b.tif"});
    FakeImageFiles files;
    files.files["/lib/a.tif"] = picture(3, 2, 8);
    files.files["/lib/b.tif"] = picture(2, 3, 16);
    TestHost host;
    // Without a view no progress or message can be shown, yet both versions are written and the
    // session ends normally.
    host.beginSession(editManager, files, nullptr);
    EXPECT_EQ(host.exportAll(), ExportEnd::Ended);
    EXPECT_EQ(files.writes, (std::vector<std::string>{"/lib/a.tif", "/lib/b.tif"}));
    EXPECT_EQ(editManager.ended, 1);
}
