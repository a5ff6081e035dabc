/*
 * Checks how VekThread divides a number of items among n workers, using Probe records built only
 * to read their share fields. It also runs vek_run_split, which builds one worker per share and
 * calls execute on each. Last, it checks the process-wide render_threads setting.
 */
#include "engine/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

struct Share {
    int start, count;
};

struct Probe : VekThread {
    using VekThread::VekThread;
    void execute() override {}
};

std::vector<Share> linear_shares(int n, int total) {
    std::vector<Share> s;
    for (int i = 0; i < n; ++i) {
        Probe p(i, n, total);
        EXPECT_EQ(p.width, 1);
        EXPECT_EQ(p.height, p.count);
        EXPECT_EQ(p.is2d, 0);
        s.push_back({p.start, p.count});
    }
    return s;
}

// Each share gets total / n items and the last also takes the remainder: 10 over 4 gives 2, 2, 2,
// then 2 + 2 = 4 from 6; 3 over 4 leaves three empty shares and gives all 3 to the last.
TEST(VekThreadSplit, LinearSharesGiveTheRemainderToTheLast) {
    struct Case {
        int n, total;
        std::vector<int> starts, counts;
    };
    for (const Case& c : {Case{4, 10, {0, 2, 4, 6}, {2, 2, 2, 4}},
                          Case{4, 3, {0, 0, 0, 0}, {0, 0, 0, 3}}, Case{1, 7, {0}, {7}}}) {
        auto s = linear_shares(c.n, c.total);
        for (int i = 0; i < c.n; ++i) {
            EXPECT_EQ(s[i].start, c.starts[i]) << c.n << "/" << c.total << " share " << i;
            EXPECT_EQ(s[i].count, c.counts[i]) << c.n << "/" << c.total << " share " << i;
        }
    }
}

TEST(VekThreadSplit, RowAndColumnSplitsAndRasterOffsets) {
    const int W = 5;
    // Row split: 7 rows over 3 workers is 2 each, so worker 2 starts at row 4 with 2 + 1 = 3 rows
    // of width 5, and its raster offset skips 4 full rows, 20 ints.
    Probe rows(2, 3, W, 7, true);
    EXPECT_EQ(rows.start, 4);
    EXPECT_EQ(rows.height, 3);
    EXPECT_EQ(rows.width, W);
    EXPECT_EQ(rows.is2d, 1);
    std::vector<int> image(W * 7);
    EXPECT_EQ(rows.getRasterOffset(image.data()), image.data() + 4 * W);
    EXPECT_EQ(rows.getRasterOffset(static_cast<int*>(nullptr)), nullptr);

    // Column split: 9 columns over 2 is 4 each, so worker 1 starts at column 4 with 4 + 1 = 5
    // columns, and its offset skips only those 4 ints.
    Probe cols(1, 2, 9, 4, false);
    EXPECT_EQ(cols.start, 4);
    EXPECT_EQ(cols.width, 5);
    EXPECT_EQ(cols.height, 4);
    EXPECT_EQ(cols.getRasterOffset(image.data()), image.data() + 4);
}

struct Fill : VekThread {
    Fill(int i, int n, int total, int* out) : VekThread(i, n, total), out_(getRasterOffset(out)) {}
    void execute() override {
        for (int k = 0; k < count; ++k)
            out_[k] = start + k;
    }
    int* out_;
};

TEST(VekThreadRun, EveryShareIsComputedOnce) {
    std::vector<int> out(1001, -1);
    vek_run_split<Fill>(7, int(out.size()), out.data());
    for (int k = 0; k < int(out.size()); ++k)
        ASSERT_EQ(out[k], k);
}

struct Thrower : VekThread {
    Thrower(int i, int n, int total, std::atomic<int>* done)
        : VekThread(i, n, total), done_(done) {}
    void execute() override {
        if (start == 0) throw 42;
        ++*done_;
    }
    std::atomic<int>* done_;
};

// The share starting at 0 throws; the other three still count, and the exception does not leave
// vek_run_split.
TEST(VekThreadRun, AThrowingShareEndsQuietlyAndTheOthersFinish) {
    std::atomic<int> done{0};
    vek_run_split<Thrower>(4, 100, &done);
    EXPECT_EQ(done, 3);
}

// render_threads is shared by the whole test binary, so the test sets it back to 1; 100 is cut to
// 32 and 0 is kept.
TEST(RenderThreads, CappedAt32WithNoLowerBound) {
    setVelkeyRenderThreads(100);
    EXPECT_EQ(render_threads, 32);
    setVelkeyRenderThreads(0);
    EXPECT_EQ(render_threads, 0);
    setVelkeyRenderThreads(1);
}

} // namespace
