/*
 * Tests Lirra_Environ's feature mask and its runThread, which runs a Recorder in as many slices as
 * the process-wide slice count. Recorder counts its calls and the counts they receive, and notes
 * whether slice 0 ran on the thread that built it. The fixture resets the slice count to 1 after
 * each test because every test shares that setting.
 */
#include "framework/system/exceptions.h"
#include "framework/system/lirra_thread.h"
#include "framework/system/processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Records its slices; slice `failAt` throws a Nw::Exception of its own.
class Recorder : public Lirra_Environ::Thread {
  public:
    explicit Recorder(size_t failAt = SIZE_MAX) : failAt_(failAt) {}

    void run(size_t index, size_t count, size_t token) override {
        ++runs;
        counts += count;
        // caller is taken when the Recorder is built on the test's thread, so this compares the
        // thread running slice 0 with the test's own.
        if (index == 0 && token == 0) callerRanZero = std::this_thread::get_id() == caller;
        if (index == failAt_) throw Nw::Exception("minimax", "scratch");
    }

    std::atomic<int> runs{0};
    std::atomic<size_t> counts{0};
    bool callerRanZero = false;
    std::thread::id caller = std::this_thread::get_id();

  private:
    size_t failAt_;
};

// Restores the process-wide slice count whatever a test sets.
class LirraThread : public ::testing::Test {
  protected:
    void TearDown() override { Lirra_Environ::setSliceCount(1); }
};

TEST_F(LirraThread, EnvironmentTakesTheFeatureMask) {
    EXPECT_EQ(Lirra_Environ().features(), Nw::Host::System::getProcessorFeatures());
}

TEST_F(LirraThread, OneSliceByDefaultRunsOnTheCallerAndPassesFailuresThrough) {
    EXPECT_EQ(Lirra_Environ::sliceCount(), 1u);
    Recorder ok;
    Lirra_Environ::runThread(ok);
    EXPECT_EQ(ok.runs, 1);
    EXPECT_EQ(ok.counts, 1u);
    EXPECT_TRUE(ok.callerRanZero);

    Recorder failing(0);
    try {
        Lirra_Environ::runThread(failing);
        FAIL() << "no exception";
    } catch (const Nw::Exception& e) {
        EXPECT_STREQ(e.what(), "minimax: scratch");
    }
}

TEST_F(LirraThread, SliceCountGoesToTheRunner) {
    Lirra_Environ::setSliceCount(3);
    Recorder ok;
    Lirra_Environ::runThread(ok);
    EXPECT_EQ(ok.runs, 3);
    // Three slices, each given count 3, add up to 9.
    EXPECT_EQ(ok.counts, 9u);
    EXPECT_TRUE(ok.callerRanZero);

    Recorder failing(2);
    try {
        Lirra_Environ::runThread(failing);
        FAIL() << "no exception";
    } catch (const Nw::Exception& e) {
        // With several slices, the slice's own Nw::Exception does not pass through; the runner's
        // unknown-error text replaces it, and all three slices still ran.
        EXPECT_STREQ(e.what(),
                     "Nw::Host::System::Thread::thread: An unknown error occurred in a thread.");
    }
    EXPECT_EQ(failing.runs, 3);
}

} // namespace
