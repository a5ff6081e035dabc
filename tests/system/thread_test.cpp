/*
 * Tests Nw::Host::System::Thread::thread, which runs a job in count slices. Slice 0 runs on the
 * calling thread and the others run on new threads, each receiving its index, the count, a token
 * and a data pointer. outcome turns whatever escapes a run into text, so tables of cases built
 * with throwAs and plannedJob can be compared. The cases cover how rows are shared, what count
 * zero means, how exceptions from slices are translated, and the typed form called through Host.
 */
#include "framework/system/exceptions.h"
#include "framework/system/thread.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Nw::Host::System::Thread;

// What the caller of a run sees, as text, so that cases can be tabled.
template <class F> std::string outcome(F&& run) {
    // Handler order matters: SysException derives from Nw::Exception, so it must come first to
    // keep its error number in the text.
    try {
        run();
        return "returned";
    } catch (const std::bad_alloc&) {
        return "bad_alloc";
    } catch (const Nw::SysException& e) {
        return "SysException " + std::to_string(e.errorCode) + " " + e.what();
    } catch (const Nw::Exception& e) {
        return std::string("Exception ") + e.what();
    } catch (const Nw::Interrupted&) {
        return "Interrupted";
    } catch (const std::exception& e) {
        return std::string("std::exception ") + e.what();
    } catch (int v) {
        return "int " + std::to_string(v);
    }
}

enum class Throw { None, BadAlloc, Sys, Interrupted, NwException, StdException, Int };

void throwAs(Throw t) {
    switch (t) {
    case Throw::None:
        return;
    case Throw::BadAlloc:
        throw std::bad_alloc();
    case Throw::Sys:
        throw Nw::SysException("open", ENOENT);
    case Throw::Interrupted:
        throw Nw::Interrupted();
    case Throw::NwException:
        throw Nw::Exception("slice", "its own message");
    case Throw::StdException:
        throw std::runtime_error("boom");
    case Throw::Int:
        throw 7;
    }
}

// Each slice counts itself and then throws what the plan says for its index.
struct Plan {
    // Maps a slice index to what that slice throws; indices absent from the map return normally.
    std::map<size_t, Throw> throws;
    // Atomic because several slices increment it at once.
    std::atomic<int> ran{0};
};

void plannedJob(size_t index, size_t, size_t, void* data) {
    auto* plan = static_cast<Plan*>(data);
    ++plan->ran;
    if (auto it = plan->throws.find(index); it != plan->throws.end()) throwAs(it->second);
}

std::string sysOutcome(int error, const std::string& context) {
    return "SysException " + std::to_string(error) + " " + context + ": " + std::strerror(error);
}

const std::string kRunner = "Nw::Host::System::Thread::thread";
const std::string kUnknown =
    "Exception Nw::Host::System::Thread::thread: An unknown error occurred in a thread.";

TEST(Thread, SlicesShareRowsAndSliceZeroRunsOnTheCaller) {
    struct Run {
        int owner[10];
        size_t count[4], token[4];
        std::thread::id id[4];
    } run{};
    Thread runner;
    runner.thread(
        [](size_t index, size_t count, size_t token, void* data) {
            auto* r = static_cast<Run*>(data);
            // Slice index covers rows from index*height/count up to (index+1)*height/count; with
            // 10 rows and 4 slices the bounds are 0, 2, 5, 7 and 10, which gives the owners
            // 0,0,1,1,1,2,2,3,3,3.
            const size_t top = 0, height = 10;
            for (size_t y = top + index * height / count; y < top + (index + 1) * height / count;
                 ++y)
                r->owner[y] = int(index);
            r->count[index] = count;
            r->token[index] = token;
            r->id[index] = std::this_thread::get_id();
        },
        &run, 4);
    EXPECT_EQ(std::vector<int>(run.owner, run.owner + 10),
              (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 3, 3, 3}));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(run.count[i], 4u);
        EXPECT_EQ(run.token[i], i);
        if (i > 0) {
            // Every slice other than 0 runs on a thread different from slice 0, and slice 0's
            // thread is the caller's.
            EXPECT_NE(run.id[i], run.id[0]);
        }
    }
    EXPECT_EQ(run.id[0], std::this_thread::get_id());
}

TEST(Thread, CountOneOrZeroOnOneProcessorCallsTheJobOnce) {
    struct Call {
        size_t index, count, token;
        void* data;
        std::thread::id id;
    };
    std::vector<Call> calls;
    auto job = [](size_t i, size_t n, size_t t, void* data) {
        static_cast<std::vector<Call>*>(data)->push_back(
            {i, n, t, data, std::this_thread::get_id()});
    };
    Thread runner;
    runner.thread(job, &calls, 1);
    // With maxThreads at 1, count 0 also means a single slice, so both calls run the job once on
    // the caller with index 0, count 1 and token 0.
    runner.maxThreads = 1;
    runner.thread(job, &calls, 0);
    ASSERT_EQ(calls.size(), 2u);
    for (const Call& c : calls) {
        EXPECT_EQ(c.index, 0u);
        EXPECT_EQ(c.count, 1u);
        EXPECT_EQ(c.token, 0u);
        EXPECT_EQ(c.data, &calls);
        EXPECT_EQ(c.id, std::this_thread::get_id());
    }
}

TEST(Thread, CountZeroUsesTheProcessorCount) {
    Thread runner;
    std::atomic<size_t> ran{0}, seenCount{0};
    runner.thread(
        [&](size_t, size_t count, size_t) {
            ++ran;
            seenCount = count;
        },
        0);
    // Count zero leaves maxThreads set to the number of online processors, the same value that
    // getMaxNumThreads reports.
    EXPECT_EQ(runner.maxThreads, size_t(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(runner.maxThreads, Nw::Host::System::getMaxNumThreads());
    EXPECT_EQ(ran, runner.maxThreads);
    // The count passed to the job is checked only when there are several processors.
    if (runner.maxThreads > 1) {
        EXPECT_EQ(seenCount, runner.maxThreads);
    }
}

// With several slices, the failing slice with the highest index decides what escapes. bad_alloc
// and Interrupted pass unchanged, a SysException keeps its error number under the runner's
// context, and anything else becomes the runner's unknown-error Exception. For example, Sys at 2
// with NwException at 3 gives kUnknown, while Interrupted at 1 with Sys at 2 gives ENOENT.
TEST(Thread, FailuresInSlicesAreTranslatedAndTheHighestIndexDecides) {
    const std::string enoent = sysOutcome(ENOENT, kRunner);
    const struct {
        std::map<size_t, Throw> throws;
        std::string expected;
    } cases[] = {
        {{}, "returned"},
        {{{1, Throw::BadAlloc}}, "bad_alloc"},
        {{{2, Throw::Sys}}, enoent}, // keeps its errno, takes the runner's context
        {{{3, Throw::Interrupted}}, "Interrupted"},
        {{{0, Throw::NwException}}, kUnknown}, // the caller's own slice is translated too
        {{{2, Throw::StdException}}, kUnknown},
        {{{3, Throw::Int}}, kUnknown},
        {{{1, Throw::BadAlloc}, {3, Throw::Interrupted}}, "Interrupted"},
        {{{1, Throw::Interrupted}, {2, Throw::Sys}}, enoent},
        {{{0, Throw::NwException}, {3, Throw::BadAlloc}}, "bad_alloc"},
        {{{2, Throw::Sys}, {3, Throw::NwException}}, kUnknown},
        {{{0, Throw::Interrupted},
          {1, Throw::Interrupted},
          {2, Throw::Interrupted},
          {3, Throw::Interrupted}},
         "Interrupted"},
    };
    for (const auto& c : cases) {
        // A fresh Plan and runner for each case, so ran counts only that case's slices.
        Plan plan;
        plan.throws = c.throws;
        Thread runner;
        EXPECT_EQ(outcome([&] { runner.thread(plannedJob, &plan, 4); }), c.expected);
        EXPECT_EQ(plan.ran, 4) << c.expected; // a failing slice never stops the others
    }
}

// With one slice the exception reaches the caller exactly as thrown, so a SysException keeps its
// own context "open".
TEST(Thread, SingleSliceLetsEverythingThroughUnchanged) {
    const std::string enoent = sysOutcome(ENOENT, "open");
    const struct {
        Throw t;
        std::string expected;
    } cases[] = {
        {Throw::BadAlloc, "bad_alloc"},
        {Throw::Sys, enoent},
        {Throw::Interrupted, "Interrupted"},
        {Throw::NwException, "Exception slice: its own message"},
        {Throw::StdException, "std::exception boom"},
        {Throw::Int, "int 7"},
    };
    for (const auto& c : cases) {
        Plan plan;
        plan.throws = {{0, c.t}};
        Thread runner;
        EXPECT_EQ(outcome([&] { runner.thread(plannedJob, &plan, 1); }), c.expected);
    }
}

TEST(Thread, CountsBeyondTheStackRecordsRunEverySlice) {
    constexpr size_t n = 70;
    std::vector<std::atomic<int>> hits(n);
    Thread runner;
    // Each slice adds the count to its own entry, so every entry equals 70 only if each index ran
    // exactly once.
    runner.thread([&](size_t index, size_t count, size_t) { hits[index] += int(count); }, n);
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(hits[i], int(n)) << i;
}

// A member function bound through the typed form, as the pixel kernels use it.
struct RowFill {
    std::vector<int>* rows;
    int value;
    // The rows are shared out as in the first test; 7 rows in 3 slices give the bounds 0, 2, 4 and
    // 7.
    void operator()(size_t index, size_t count, size_t) const {
        const size_t h = rows->size();
        for (size_t y = index * h / count; y < (index + 1) * h / count; ++y)
            (*rows)[y] += value;
    }
};

TEST(Thread, TypedFormRunsAnObjectInSlices) {
    std::vector<int> rows(7, 0);
    Nw::Host::System::Host host;
    // The typed form takes the callable and the count, with no data pointer.
    host.thread(RowFill{&rows, 5}, 3);
    EXPECT_EQ(rows, std::vector<int>(7, 5));
    auto failInSlice2 = [](size_t index, size_t, size_t) {
        throwAs(index == 2 ? Throw::Sys : Throw::None);
    };
    // A SysException from slice 2 of 3 is translated to the runner's context, as in the untyped
    // form.
    EXPECT_EQ(outcome([&] { host.thread(failInSlice2, 3); }), sysOutcome(ENOENT, kRunner));
}

} // namespace
