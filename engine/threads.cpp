/*
 * Splits a pixel loop into shares and runs each share's execute() on its own POSIX thread. The
 * constructors give each share its start, count and extent; vek_run_workers starts every thread,
 * runs on the calling thread any share whose thread failed to start, then joins the rest.
 */
#include "engine/threads.h"

#include <algorithm>

int32_t render_threads = 1;

int setVelkeyRenderThreads(int n) {
    // No lower bound is applied: zero or negative values are stored as given, and the result is 1
    // whatever n is.
    render_threads = std::min(n, 32);
    return 1;
}

VekThread::VekThread(int i, int n, int total) {
    // Example: total 10, n 3 gives c 3, so the starts are 0, 3 and 6 and the counts are 3, 3 and
    // 4. n must be nonzero.
    const int c = total / n;
    start = i * c;
    count = (i == n - 1) ? total - c * (n - 1) : c;
    height = count;
}

VekThread::VekThread(int i, int n, int w, int h, bool rows) : is2d(1), byRows(rows) {
    const int span = rows ? h : w;
    const int c = span / n;
    start = i * c;
    count = (i == n - 1) ? span - c * (n - 1) : c;
    width = rows ? w : count;
    height = rows ? count : h;
}

VekThread::~VekThread() {
    status = 0;
}

void* VekThread::VekThreadCallbackFunc(void* self) {
    try {
        static_cast<VekThread*>(self)->execute();
    } catch (...) {
        // A failing share ends quietly; nothing crosses the thread boundary.
    }
    return nullptr;
}

int VekThread::StartThread() {
    // started_ records success so that WaitForExit joins only threads that exist.
    started_ = pthread_create(&thread, nullptr, &VekThreadCallbackFunc, this) == 0;
    return started_ ? 0 : 1;
}

int VekThread::WaitForExit() {
    if (!started_) return 0;
    started_ = false;
    return pthread_join(thread, nullptr);
}

void vek_run_workers(const std::vector<std::unique_ptr<VekThread>>& workers) {
    std::vector<VekThread*> unstarted;
    for (const auto& w : workers)
        if (w->StartThread() != 0) unstarted.push_back(w.get());
    // Failed shares run one after another only after every start attempt; their exceptions are
    // swallowed, as on a thread.
    for (VekThread* w : unstarted) {
        try {
            w->execute();
        } catch (...) {
        }
    }
    for (const auto& w : workers)
        w->WaitForExit();
}
