/*
 * Tests for Host's edit session, built on the in-memory fakes. They cover beginSession making one
 * entry per version, or one when the host does not process all versions, and loading stored
 * defaults into the shown parameter set. They cover per-version versus shared parameter sets, and
 * switchVersion moving values in and out through the single shown set. They check that the edit
 * manager is reachable only from the main thread, with editable files prepared lazily via
 * performOnMainThread. They also cover fillImage's choice of depth, alpha and scaled bounds, and
 * EditPlugin's init, export and cancel flow.
 */
#include "session_fakes.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using namespace Nw::Host;
using namespace Nw::Host::Aperture;
using namespace Nw::Host::Aperture::Testing;

namespace {

const std::vector<std::string> kPaths = {"/lib/a.tif", "/lib/b.png", "/lib/c.jpg"};

// Three versions of different sizes: 10 x 6, 4 x 3, 7 x 5, 16-bit.
struct Session {
    // The sizes differ so that pictureBounds shows which version is loaded. Green stays at the
    // picture default of 100 here.
    Session() : editManager(kPaths) {
        files.files[kPaths[0]] = picture(10, 6, 16);
        files.files[kPaths[1]] = picture(4, 3, 16);
        files.files[kPaths[2]] = picture(7, 5, 16);
    }
    // The view is passed so that main-thread calls from export work are served by FakeView.
    void begin() { host.beginSession(editManager, files, &view); }

    FakeEditManager editManager;
    FakeImageFiles files;
    FakeView view;
    TestHost host;
};

// The source pictures' green: 4660 at 16 bits is 18 at 8 bits, 0.25 as float is 64.
double sourceGreen(int bits) {
    // Consistent with 16-bit values rescaled by 255 / 65535 and rounded (4660 becomes about 18.1,
    // then 18), and float scaled by 255 and rounded (0.25 becomes 63.75, then 64).
    return bits == 32 ? 0.25 : bits == 16 ? 4660 : 100;
}

} // namespace

TEST(HostSession, BeginMakesOneUnpreparedEntryPerVersionAndLoadsTheDefaults) {
    struct Case {
        bool perVersion, allVersions;
        std::size_t versions;
    };
    // The third case has a host that does not process all versions, so only one entry is made
    // although three are selected.
    for (const Case c : {Case{true, true, 3}, Case{false, true, 3}, Case{true, false, 1}}) {
        Session s;
        s.editManager.defaults.insert_or_assign("Gain", 42);
        s.host.perVersion = c.perVersion;
        s.host.allVersions = c.allVersions;
        s.begin();
        SCOPED_TRACE(testing::Message() << c.perVersion << c.allVersions);
        ASSERT_EQ(s.host.versionCount(), c.versions);
        for (std::size_t i = 0; i < c.versions; ++i)
            EXPECT_EQ(s.host.versionPath(i), "");
        EXPECT_TRUE(s.editManager.editableRequests.empty()); // files are made on demand
        EXPECT_EQ(s.host.currentVersion(), 0u);
        // Gain comes from the stored default 42. Softness has no stored value and keeps its
        // declared default.
        EXPECT_EQ(s.host.currentParameters().getInt(kGain), 42);
        EXPECT_EQ(s.host.currentParameters().getFloat(kSoftness), 0.5);
        EXPECT_EQ(s.host.batches, 0);
        // The last version's set is the shown set when sets are shared, or when that version is
        // itself current (the single-version case).
        const bool shared =
            &s.host.ensureParameterSet(c.versions - 1) == &s.host.currentParameters();
        EXPECT_EQ(shared, !c.perVersion || c.versions == 1);
    }

    FakeEditManager none({});
    FakeImageFiles files;
    TestHost host;
    // An edit manager with no selected versions is rejected, even with no view.
    EXPECT_THROW(host.beginSession(none, files, nullptr), Nw::Exception);
}

TEST(HostSession, NewPerVersionSetStartsFromTheShownValues) {
    Session s;
    s.editManager.defaults.insert_or_assign("Gain", 42);
    s.editManager.defaults.insert_or_assign("Note", "stored");
    s.host.perVersion = true;
    s.begin();
    Parameters& shown = s.host.currentParameters();
    // setInt takes the value first and the parameter index second.
    shown.setInt(9, kGain);

    // Version 1 has no set yet, so one is made from the shown set's current values, including Note
    // as loaded from the stored defaults.
    Parameters& second = s.host.ensureParameterSet(1);
    EXPECT_NE(&second, &shown);
    EXPECT_EQ(second.getInt(kGain), 9);         // the shown value, not the stored one
    EXPECT_EQ(second.getText(kNote), "stored"); // the shown set had loaded it
    EXPECT_EQ(&s.host.ensureParameterSet(1), &second);
    EXPECT_EQ(s.host.currentVersion(), 0u);
}

TEST(HostSession, SwitchVersionMovesValuesThroughTheShownSet) {
    Session s;
    s.host.perVersion = true;
    s.begin();
    auto& shown = static_cast<TestSet&>(s.host.currentParameters());
    shown.setInt(5, kGain);
    EXPECT_EQ(s.host.pictureBounds(), (VRect{0, 0, 10, 6}));

    // Version 1's new set starts from the shown value 5. After the exchange the shown set still
    // holds 5, which is what allChanged records.
    s.host.switchVersion(1);
    EXPECT_EQ(s.host.currentVersion(), 1u);
    EXPECT_EQ(&s.host.currentParameters(), &shown);
    EXPECT_EQ(shown.gainsWhenChanged, std::vector<std::int32_t>{5}); // told after the exchange
    // beginBatch is called once for each actual switch.
    EXPECT_EQ(s.host.batches, 1);
    EXPECT_EQ(s.host.pictureBounds(), (VRect{0, 0, 4, 3})); // the old bounds are forgotten
    shown.setInt(8, kGain);

    // Switching back restores version 0's 5 into the shown set and keeps 8 in version 1's own set.
    s.host.switchVersion(0);
    EXPECT_EQ(&s.host.currentParameters(), &shown);
    EXPECT_EQ(shown.getInt(kGain), 5);
    Parameters& previous = s.host.ensureParameterSet(1);
    EXPECT_NE(&previous, &shown);
    EXPECT_EQ(previous.getInt(kGain), 8);
    EXPECT_EQ(s.host.batches, 2);
    EXPECT_EQ(s.host.pictureBounds(), (VRect{0, 0, 10, 6}));

    s.host.switchVersion(0); // already current: nothing moves, no new batch
    EXPECT_EQ(shown.getInt(kGain), 5);
    EXPECT_EQ(s.host.batches, 2);

    // The shown set takes the engine state before its values move to the previous version.
    s.host.engineGain = 42;
    s.host.switchVersion(1);
    s.host.engineGain.reset();
    EXPECT_EQ(s.host.ensureParameterSet(0).getInt(kGain), 42);
    EXPECT_EQ(shown.getInt(kGain), 8);

    // An unreadable picture gives empty bounds instead of throwing.
    s.files.unreadable.insert(kPaths[2]);
    s.host.switchVersion(2);
    EXPECT_EQ(s.host.pictureBounds(), VRect{});
}

TEST(HostSession, SharedSetKeepsItsValuesAcrossVersions) {
    Session s;
    s.begin();
    auto& shown = static_cast<TestSet&>(s.host.currentParameters());
    shown.setInt(5, kGain);
    EXPECT_EQ(s.host.pictureBounds(), (VRect{0, 0, 10, 6}));

    s.host.switchVersion(1);
    EXPECT_EQ(s.host.currentVersion(), 1u);
    EXPECT_EQ(&s.host.currentParameters(), &shown);
    EXPECT_EQ(&s.host.ensureParameterSet(2), &shown);
    EXPECT_EQ(shown.getInt(kGain), 5);
    // With a shared set nothing is exchanged and allChanged is not reached, yet the switch still
    // begins a batch.
    EXPECT_TRUE(shown.gainsWhenChanged.empty());
    EXPECT_EQ(s.host.batches, 1);
    EXPECT_EQ(s.host.pictureBounds(), (VRect{0, 0, 4, 3}));
}

TEST(HostSession, EditManagerIsReachedOnlyFromTheMainThread) {
    Session s;
    s.begin();
    EXPECT_EQ(&s.host.editManager(), &s.editManager);
    bool threw = false;
    // A call from any thread other than the one that began the session throws Nw::Exception.
    std::thread([&] {
        try {
            s.host.editManager();
        } catch (const Nw::Exception&) {
            threw = true;
        }
    }).join();
    EXPECT_TRUE(threw);

    // The export thread's first read prepares the editable file through the main thread.
    ImageFileInfo info;
    // readImage runs on the export thread. Preparing version 1's editable file goes through
    // performOnMainThread, so every edit manager call comes from the main thread.
    s.view.runExport([&] { info = s.host.readImage(1); }, [] {});
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.bitsPerChannel, 16);
    EXPECT_EQ(s.host.versionPath(1), kPaths[1]);
    // Only the version being read is requested, and it is stacked with the original.
    EXPECT_EQ(s.editManager.editableRequests, std::vector<std::vector<std::string>>{{"v1"}});
    EXPECT_TRUE(s.editManager.stacked);
    EXPECT_EQ(s.editManager.callers, std::set<std::thread::id>{s.view.main});

    // The path is already known, so no second request is made.
    s.view.runExport([&] { s.host.readImage(1); }, [] {});
    EXPECT_EQ(s.editManager.editableRequests.size(), 1u); // prepared once
}

TEST(HostPicture, FillImageDepthAlphaAndScale) {
    struct Case {
        int bits;
        bool alpha, interactive, previewAlpha;
        float scale;
        int wantBits;
        bool wantAlpha;
        VRect wantBounds;
        double wantGreen;
    };
    const VRect full{0, 0, 10, 6};
    // Interactive fills drop to 8 bits and add alpha only when the host asks for it. Scaled bounds
    // truncate, so 10 x 6 at 0.25 is 2.5 x 1.5, which becomes 2 x 1.
    const Case cases[] = {
        {16, false, false, false, 1, 16, false, full, 4660},
        {16, false, true, false, 1, 8, false, full, 18}, // previews are 8-bit, rounded
        {16, false, true, true, 1, 8, true, full, 18},   // and carry alpha when asked
        {8, true, false, false, 1, 8, true, full, 100},
        {32, false, false, false, 1, 32, false, full, 0.25},
        {32, false, true, false, 1, 8, false, full, 64},
        {16, false, false, false, 0.5f, 16, false, {0, 0, 5, 3}, 4660},
        {8, false, false, false, 0.25f, 8, false, {0, 0, 2, 1}, 100}, // 2.5 x 1.5 truncated
        {16, true, false, false, 1.5f, 16, true, {0, 0, 15, 9}, 4660},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, scale " << c.scale);
        FakeEditManager editManager({"/lib/a.tif"});
        FakeImageFiles files;
        // The source's green is chosen per depth so the expected converted value can be compared
        // exactly.
        files.files["/lib/a.tif"] = picture(10, 6, c.bits, c.alpha, sourceGreen(c.bits));
        TestHost host;
        host.previewAlpha = c.previewAlpha;
        host.beginSession(editManager, files, nullptr);
        host.setInteractive(c.interactive);

        ImageBuffer filled;
        ASSERT_TRUE(host.fillImage(filled, c.scale));
        EXPECT_EQ(filled.bitsPerChannel(), c.wantBits);
        EXPECT_EQ(filled.hasAlpha(), c.wantAlpha);
        EXPECT_EQ(filled.channels(), 4);
        EXPECT_EQ(filled.bounds(), c.wantBounds);
        EXPECT_EQ(filled.scale(), c.scale);
        EXPECT_EQ(sample(filled, 0, 0, 1), c.wantGreen);
        // The far corner checks that the whole scaled bounds were filled.
        EXPECT_EQ(sample(filled, std::int32_t(c.wantBounds.right - 1),
                         std::int32_t(c.wantBounds.bottom - 1), 1),
                  c.wantGreen);
        EXPECT_EQ(host.pictureBounds(), full); // bounds stay those of the picture at scale 1

        // Zero, negative and NaN scales throw even after a successful fill.
        for (const float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
            EXPECT_THROW(host.fillImage(filled, bad), Nw::Exception) << bad;
    }

    TestHost idle; // no session: no picture, the buffer is left alone
    ImageBuffer kept;
    kept.allocate({0, 0, 2, 2}, 8, 4, false);
    // With no session, fillImage returns false and leaves the buffer's bounds untouched.
    EXPECT_FALSE(idle.fillImage(kept, 1));
    EXPECT_EQ(kept.bounds(), (VRect{0, 0, 2, 2}));
}

TEST(HostEditPlugin, InitBeginExportAndCancel) {
    struct Api : ApiManager {
        EditManager* manager = nullptr;
        EditManager* editManager() override { return manager; }
    } api;
    FakeEditManager editManager({"/lib/a.tif", "/lib/b.png"});
    FakeImageFiles files;
    files.files["/lib/a.tif"] = picture(3, 2, 8);
    files.files["/lib/b.png"] = picture(2, 2, 8);
    // The factory makes a fresh TestHost, and no view is given.
    EditPlugin plugin([] { return std::make_unique<TestHost>(); }, files, nullptr);

    // Initialisation fails while the API manager gives no edit manager. Starting a session and
    // reaching the host then throw.
    EXPECT_FALSE(plugin.initWithAPIManager(api));
    EXPECT_THROW(plugin.beginEditSession(), Nw::Exception);
    EXPECT_THROW(plugin.host(), Nw::Exception);

    api.manager = &editManager;
    ASSERT_TRUE(plugin.initWithAPIManager(api));
    plugin.beginEditSession();
    EXPECT_EQ(plugin.host().versionCount(), 2u);
    // Exporting writes both editable files in version order and ends the session once.
    EXPECT_EQ(plugin.exportAll(), ExportEnd::Ended);
    EXPECT_EQ(files.writes, (std::vector<std::string>{"/lib/a.tif", "/lib/b.png"}));
    EXPECT_EQ(editManager.ended, 1);

    plugin.beginEditSession();
    // A cancelled session counts a cancel and leaves the end count at 1.
    plugin.cancelEditSession();
    EXPECT_EQ(editManager.cancelled, 1);
    EXPECT_EQ(editManager.ended, 1);
}
