#pragma once
// The job runner: one job cut into slices, slice 0 on the calling thread and one POSIX thread
// per further slice, created and joined for each call.

#include <concepts>
#include <cstddef>

namespace Nw::Host::System {

// A slice of a job: slice index (0..count-1), slice count, progress token (equal to the slice
// index) and the caller's user data.
using ThreadJob = void (*)(std::size_t index, std::size_t count, std::size_t token, void* userData);

// The online processor count; throws Nw::SysException when it cannot be read.
std::size_t getMaxNumThreads();

class Thread {
  public:
    // Slices used for a count of 0; 0 until first read, then fixed.
    std::size_t maxThreads = 0;

    // maxThreads, read with getMaxNumThreads on first use.
    std::size_t getMaxThreads();

    // Runs job in count slices (0: maxThreads) and returns when all have finished.
    //
    // A count below 2 calls job(0, 1, 0, userData) directly and lets everything it throws
    // through. Otherwise every slice runs to its end whatever the others do, and then:
    //  - a thread that could not be started or joined throws Nw::SysException (context
    //    "Nw::Host::System::Thread::thread"); a slice whose thread never started is not run;
    //  - else the highest-indexed failing slice decides: std::bad_alloc and Nw::Interrupted
    //    are thrown again, a Nw::SysException keeps its error number but takes the runner's
    //    context, and anything else becomes a Nw::Exception "An unknown error occurred in a
    //    thread.".
    void thread(ThreadJob job, void* userData, std::size_t count);

    // Runs fn(index, count, token) in slices; the slices share fn read-only.
    template <class F>
    requires std::invocable<const F&, std::size_t, std::size_t, std::size_t>
    void thread(const F& fn, std::size_t count) {
        thread([](std::size_t index, std::size_t n, std::size_t token,
                  void* data) { (*static_cast<const F*>(data))(index, n, token); },
               const_cast<F*>(&fn), count);
    }
};

// The runner as the host object embeds it.
class Host : public Thread {};

} // namespace Nw::Host::System
