/*
 * Runs one job as slices: slice 0 on the caller and one POSIX thread per further slice, each
 * started and joined within the call. Each slice's Worker record carries its arguments and the
 * Result code that runSlice caught, since exceptions do not cross threads. Workers hand that code
 * back through pthread's exit value, and thread() turns it into an exception again after every
 * join.
 */
#include "framework/system/thread.h"

#include "framework/system/exceptions.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>

namespace Nw::Host::System {

namespace {

constexpr const char* kContext = "Nw::Host::System::Thread::thread";

// What a slice reports back to the calling thread.
enum Result : int { kDone = 0, kOutOfMemory = 1, kSystemError = 2, kInterrupted = 3, kOther = 4 };

struct Worker {
    ThreadJob job;
    void* userData;
    std::size_t index;
    std::size_t count;
    int32_t error; // errorCode of a Nw::SysException thrown by the slice
    int result;    // valid once the slice has run (for workers: once joined)
    bool started;  // a thread exists and must be joined
    pthread_t handle;
};

// Slices up to this count keep their records on the caller's stack.
constexpr std::size_t kStackWorkers = 64;

// Catches everything the slice throws, so no exception leaves a thread; a SysException's number is
// kept in w.error for the caller to throw again.
int runSlice(Worker& w) noexcept {
    try {
        w.job(w.index, w.count, w.index, w.userData);
        return kDone;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (const Nw::SysException& e) {
        w.error = e.errorCode;
        return kSystemError;
    } catch (const Nw::Interrupted&) {
        return kInterrupted;
    } catch (...) {
        return kOther;
    }
}

void* workerEntry(void* arg) {
    // The small Result code rides in the thread's exit pointer, and the join casts it back to an
    // int.
    return reinterpret_cast<void*>(intptr_t(runSlice(*static_cast<Worker*>(arg))));
}

} // namespace

std::size_t getMaxNumThreads() {
    // errno is cleared so that a failure that sets none can be told apart; in that case EINVAL is
    // reported.
    errno = 0;
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 1) throw Nw::SysException("getMaxNumThreads", errno ? errno : EINVAL);
    return std::size_t(n);
}

std::size_t Thread::getMaxThreads() {
    if (maxThreads == 0) maxThreads = getMaxNumThreads();
    return maxThreads;
}

void Thread::thread(ThreadJob job, void* userData, std::size_t count) {
    if (count == 0) count = getMaxThreads();
    if (count < 2) {
        job(0, 1, 0, userData);
        return;
    }

    std::array<Worker, kStackWorkers> local;
    std::unique_ptr<Worker[]> heap;
    Worker* workers = local.data();
    // Above 64 slices the records move to the heap; they must outlive every join, since each
    // thread holds a pointer to its own record.
    if (count > kStackWorkers) workers = (heap = std::make_unique<Worker[]>(count)).get();
    for (std::size_t i = 0; i < count; ++i)
        workers[i] = Worker{job, userData, i, count, 0, kDone, false, {}};

    int pending = 0; // last start or join failure
    for (std::size_t i = 1; i < count; ++i) {
        const int rc = pthread_create(&workers[i].handle, nullptr, workerEntry, &workers[i]);
        if (rc == 0)
            workers[i].started = true;
        else
            pending = rc;
    }
    // The caller runs slice 0 only after starting the others, so all slices run at the same time.
    workers[0].result = runSlice(workers[0]);
    for (std::size_t i = 1; i < count; ++i) {
        if (!workers[i].started) continue;
        void* exitValue = nullptr;
        const int rc = pthread_join(workers[i].handle, &exitValue);
        if (rc == 0)
            workers[i].result = int(reinterpret_cast<intptr_t>(exitValue));
        else
            pending = rc;
    }

    int result = kDone;
    int32_t error = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // A later failing slice overwrites an earlier one, so the highest index wins; slice 1
        // interrupted and slice 3 out of memory give std::bad_alloc.
        if (workers[i].result != kDone) result = workers[i].result, error = workers[i].error;
    }
    if (pending != 0) throw Nw::SysException(kContext, pending);
    switch (result) {
    case kOutOfMemory:
        throw std::bad_alloc();
    case kSystemError:
        throw Nw::SysException(kContext, error);
    case kInterrupted:
        throw Nw::Interrupted();
    case kOther:
        throw Nw::Exception(kContext, "An unknown error occurred in a thread.");
    }
}

} // namespace Nw::Host::System
