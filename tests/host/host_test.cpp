/*
 * Tests the Aperture Host's own behaviour through TestHost, which records each progress value it
 * would show, and RecordingProxy, which records what a preview proxy receives. Progress runs
 * through nested stages: tiles in stages[2] inside versions in stages[3], each stage worth its
 * count times 1000. Only token 0 reaches the bar. After cancel, every token's check or report
 * throws Nw::Interrupted, on worker threads too, and in interactive mode reports go only to the
 * installed proxy. Error lines from many threads are joined and handed out once, and the default
 * slot answers are pinned.
 */
#include "framework/host/host.h"
#include "framework/system/exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;
using Nw::Host::Aperture::Host;

namespace {

// A host whose progress bar records what it was shown.
class TestHost : public Host {
  public:
    void declareParameters(Nw::Host::Aperture::Parameters&) override {}
    struct Shown {
        std::size_t i, n;
    };
    std::vector<Shown> shown;

  protected:
    // Records instead of drawing, so a test can check each value shown, or that none was.
    void showProgress(std::size_t i, std::size_t n) override { shown.push_back({i, n}); }
};

class RecordingProxy : public Nw::Host::ProxyProgress {
  public:
    void checkInterrupt(std::size_t) override { ++checks; }
    void progress(std::size_t token, std::size_t i, std::size_t n) override {
        calls.push_back({token, i, n});
    }
    int checks = 0;
    std::vector<std::vector<std::size_t>> calls;
};

} // namespace

TEST(HostProgress, StagesNestTilesInsideVersions) {
    TestHost h;
    auto& st = h.progressor().stages;
    struct Case {
        Nw::Host::Aperture::Stage s2, s3;
        std::size_t i, n, wantI, wantN;
    };
    // Worked case: tile 1 of 4 half done is 1.5 / 4 of version 0 of 2, giving 0.375 * 1000 = 375
    // of 2 * 1000 = 2000. Without the version stage, the same tile is (1 + 0.5) * 1000 = 1500 of 4
    // * 1000 = 4000.
    const Case cases[] = {
        {{}, {}, 3, 7, 3, 7},                     // no stage: passed through
        {{}, {}, 5, 0, 0, 1},                     // n = 0 is 0 of 1
        {{1, 4, 1}, {}, 5, 10, 1500, 4000},       // tile 2 of 4, half done
        {{1, 4, 1}, {0, 2, 1}, 5, 10, 375, 2000}, // ... of version 1 of 2
        {{4, 4, 1}, {1, 2, 1}, 0, 1, 2000, 2000}, // complete stage: d * 1000 of d * 1000
        {{0, 1, 1}, {}, 2, 3, 2, 3},              // d below 2 passes through
        {{}, {}, 9, 4, 4, 4},                     // i above n is held at n
    };
    for (const Case& c : cases) {
        st[2] = c.s2;
        st[3] = c.s3;
        h.shown.clear();
        h.progress(0, c.i, c.n);
        ASSERT_EQ(h.shown.size(), 1u);
        EXPECT_EQ(h.shown[0].i, c.wantI) << c.i << "/" << c.n;
        EXPECT_EQ(h.shown[0].n, c.wantN) << c.i << "/" << c.n;
    }
}

TEST(HostProgress, OnlyTokenZeroIsShownAndCancellationStopsEveryToken) {
    TestHost h;
    // Reports on tokens other than 0 never reach the bar.
    h.progress(1, 1, 2);
    h.progress(3, 1, 2);
    EXPECT_TRUE(h.shown.empty());
    h.progress(0, 1, 2);
    EXPECT_EQ(h.shown.size(), 1u);
    for (std::size_t token = 0; token < 4; ++token)
        EXPECT_NO_THROW(h.checkInterrupt(token));

    // After cancel, checks and reports throw for every token, and nothing more is shown.
    h.cancel();
    for (std::size_t token = 0; token < 4; ++token) {
        EXPECT_THROW(h.checkInterrupt(token), Nw::Interrupted) << token;
        EXPECT_THROW(h.progress(token, 0, 1), Nw::Interrupted) << token;
    }
    EXPECT_EQ(h.shown.size(), 1u);

    // Slices on worker threads see the cancellation too.
    std::vector<int> stopped(4, 0);
    // thread runs 4 slices and passes each its index and token. stopped holds ints rather than
    // bools so slices writing at once touch separate objects, which vector<bool>'s packed bits
    // would not give.
    h.thread(
        [&](std::size_t index, std::size_t, std::size_t token) {
            try {
                h.checkInterrupt(token);
            } catch (Nw::Interrupted) {
                stopped[index] = 1;
            }
        },
        4);
    EXPECT_EQ(stopped, std::vector<int>(4, 1));
}

TEST(HostProgress, PreviewsReportOnlyToTheInstalledProxy) {
    TestHost h;
    // Interactive with no proxy: cancel stops neither checks nor reports.
    h.setInteractive(true);
    h.cancel();
    EXPECT_NO_THROW(h.checkInterrupt(0));
    EXPECT_NO_THROW(h.progress(0, 1, 2));
    RecordingProxy proxy;
    h.setProxyProgress(&proxy);
    h.checkInterrupt(2);
    // Reaches the proxy as token 2 with 0 of 1, since n = 0 counts as 0 of 1. Nothing reaches the
    // host's bar.
    h.progress(2, 3, 0);
    EXPECT_EQ(proxy.checks, 1);
    ASSERT_EQ(proxy.calls.size(), 1u);
    EXPECT_EQ(proxy.calls[0], (std::vector<std::size_t>{2, 0, 1}));
    EXPECT_TRUE(h.shown.empty());
}

TEST(HostErrors, LinesFromManyThreadsAreJoinedAndTakenOnce) {
    TestHost h;
    // takeError returns all pending lines joined by newlines and clears them, so the next call
    // gives an empty string.
    EXPECT_EQ(h.takeError(), "");
    h.addError("first");
    h.addError("second");
    EXPECT_EQ(h.takeError(), "first\nsecond");
    EXPECT_EQ(h.takeError(), "");

    constexpr int kThreads = 4, kEach = 200;
    std::string taken;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&h, t] {
            const std::string line{'e', static_cast<char>('0' + t)};
            for (int k = 0; k < kEach; ++k)
                h.addError(line);
        });
    // Taking while writers run: each nonempty part is appended after a newline, so the lines can
    // be split again below.
    for (int k = 0; k < 50; ++k) {
        const std::string part = h.takeError();
        if (part.empty()) continue;
        taken += taken.empty() ? part : "\n" + part;
    }
    for (auto& w : writers)
        w.join();
    const std::string rest = h.takeError();
    if (!rest.empty()) taken += taken.empty() ? rest : "\n" + rest;

    int lines = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = taken.find('\n', from);
        const std::string line = taken.substr(from, end - from);
        // Each line must be exactly 'e' and a digit, so a line torn between threads or two lines
        // run together fails here. The count below catches lines lost or taken twice.
        ASSERT_TRUE(line.size() == 2 && line[0] == 'e') << "torn line '" << line << "'";
        ++lines;
        if (end == std::string::npos) break;
        from = end + 1;
    }
    EXPECT_EQ(lines, kThreads * kEach);
}

TEST(HostSlots, DefaultAnswers) {
    TestHost h;
    EXPECT_EQ(h.hostCode(), "_AP");
    EXPECT_TRUE(h.keepsSourceDepth());
    EXPECT_TRUE(h.processesAllVersions());
    EXPECT_FALSE(h.perVersionParameters());
    EXPECT_FALSE(h.isInteractive());

    auto set = h.newParameters();
    EXPECT_EQ(&set->host(), &h);
    // New and cloned sets both belong to this host.
    EXPECT_EQ(&h.cloneParameters(*set)->host(), &h);
    EXPECT_FALSE(set->needsRebuild());
    h.setScale(0.25f);
    // The set made before setScale still reports the new scale.
    EXPECT_EQ(set->getPointScale().x, 0.25);

    const VRect r{-5, 2, 40, 30};
    // The requested region comes back unchanged, whatever the output region.
    EXPECT_EQ(h.inputRegion(*set, r, {0, 0, 10, 10}), r);
    std::int32_t w = 256, ht = 256;
    h.tileSize(r, w, ht);
    EXPECT_EQ(w, 256); // tiled export keeps the proposal
    EXPECT_EQ(ht, 256);

    ImageBuffer src, out;
    EXPECT_NO_THROW(h.renderRegion(*set, src, out, r, {}));
    EXPECT_EQ(h.messageBox("ignored", "Title", Nw::Host::Aperture::MsgCancel), 2);
}
