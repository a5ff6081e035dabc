#pragma once
// VekThread: one share of a pixel loop run on its own POSIX thread. Each parallel loop has a
// subclass that carries that loop's arrays, already offset to the share, and runs the loop body
// in execute().

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

extern int32_t render_threads; // shares per parallel loop; below 2 means single-threaded

// render_threads = n, capped at 32 (no lower bound).
int setVelkeyRenderThreads(int n);

class VekThread {
  public:
    // Linear split of `total` elements: share i of n gets total/n, the last share the rest.
    VekThread(int i, int n, int total);
    // Split of a width x height image into n bands of rows (byRows) or of columns.
    VekThread(int i, int n, int width, int height, bool byRows);
    virtual ~VekThread();
    VekThread(const VekThread&) = delete;
    VekThread& operator=(const VekThread&) = delete;

    virtual void execute() = 0;

    int StartThread(); // 0 when the thread runs, 1 when it could not be created
    int WaitForExit(); // the join result

    // The share's first element of an array of pixels or bytes; null stays null.
    template <class T> T* getRasterOffset(T* p) const {
        return p ? p + (byRows ? std::ptrdiff_t(start) * width : std::ptrdiff_t(start)) : nullptr;
    }

    int32_t status = 0;
    pthread_t thread{};
    int32_t start = 0;
    int32_t count = 0;
    int32_t width = 1;  // image width (row split) or this share's columns (column split)
    int32_t height = 0; // this share's elements (linear), rows (row split) or image height
    int32_t is2d = 0;
    bool byRows = false;

  private:
    static void* VekThreadCallbackFunc(void* self);
    bool started_ = false;
};

// Runs the workers' shares: starts every thread, runs on the calling thread the share of any
// worker whose thread could not start, then joins the others in creation order.
void vek_run_workers(const std::vector<std::unique_ptr<VekThread>>& workers);

// Builds n workers of type W as W(i, n, args...) and runs them.
template <class W, class... Args> void vek_run_split(int n, const Args&... args) {
    std::vector<std::unique_ptr<VekThread>> workers;
    workers.reserve(n);
    for (int i = 0; i < n; ++i)
        workers.push_back(std::make_unique<W>(i, n, args...));
    vek_run_workers(workers);
}
