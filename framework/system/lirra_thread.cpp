/*
 * Runs the pixel-template library's thread objects on the job runner, with one slice count shared
 * by the whole process.
 */
#include "framework/system/lirra_thread.h"

#include "framework/system/processor.h"
#include "framework/system/thread.h"

#include <atomic>

namespace {

std::atomic<std::size_t> gSliceCount{1};

} // namespace

Lirra_Environ::Lirra_Environ() : features_(Nw::Host::System::getProcessorFeatures()) {}

void Lirra_Environ::runThread(Thread& t) {
    Nw::Host::System::Thread runner;
    // The captureless lambda turns the runner's function pointer and user data back into the
    // Thread object for each slice.
    runner.thread([](std::size_t index, std::size_t count, std::size_t token,
                     void* data) { static_cast<Thread*>(data)->run(index, count, token); },
                  &t, sliceCount());
}

std::size_t Lirra_Environ::sliceCount() {
    return gSliceCount.load(std::memory_order_relaxed);
}

void Lirra_Environ::setSliceCount(std::size_t n) {
    gSliceCount.store(n, std::memory_order_relaxed);
}
