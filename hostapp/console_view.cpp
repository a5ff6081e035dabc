/*
 * Lets a worker thread run the export while the thread that built the view acts as the main
 * thread. runExport starts the worker, then waits on a condition variable, runs the tasks that
 * performOnMainThread queues, and checks for a cancel signal every 50 ms. lock_ guards the task
 * queue and the finished flag; printLock_ keeps message lines and progress output from mixing.
 */
#include "hostapp/console_view.h"

#include "framework/host/host_object.h"

#include <chrono>
#include <cstdio>

ConsoleView::ConsoleView(bool quiet)
    : quiet_(quiet), progress_(stderr), main_(std::this_thread::get_id()) {}

int ConsoleView::messageBox(std::string_view message, std::string_view title, std::uint32_t style) {
    using namespace Nw::Host::Aperture;
    const std::string worded = wording_ ? wording_(std::string(message)) : std::string(message);
    std::string_view text = worded;
    std::lock_guard<std::mutex> printing(printLock_);
    progress_.finish();
    // Every line of a message carries the program's name, as a message of its own would.
    for (bool first = true; first || !text.empty(); first = false) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (first && title != "Error")
            std::fprintf(stderr, "velkey: %.*s: %.*s\n", int(title.size()), title.data(),
                         int(line.size()), line.data());
        else
            std::fprintf(stderr, "velkey: %.*s\n", int(line.size()), line.data());
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    // Nobody can answer here, so a yes/no question gets MsgOther and any other message gets the
    // default.
    return (style & MsgYesNo) != 0 ? MsgOther : MsgDefault;
}

void ConsoleView::runExport(const std::function<void()>& work,
                            const std::function<void()>& cancel) {
    bool finished = false;
    std::thread worker([&] {
        work();
        std::lock_guard<std::mutex> hold(lock_);
        finished = true;
        wake_.notify_all();
    });
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait_for(hold, std::chrono::milliseconds(50),
                       [&] { return finished || !tasks_.empty(); });
        // lock_ is released while a task runs, so the worker can still queue and signal meanwhile.
        while (!tasks_.empty()) {
            Task* task = tasks_.front();
            tasks_.pop_front();
            hold.unlock();
            try {
                (*task->fn)();
            } catch (...) {
                task->failure = std::current_exception();
            }
            hold.lock();
            task->done = true;
            wake_.notify_all();
        }
        // The queue is emptied before leaving, because a thread that queued a task waits until its
        // done is set.
        if (finished) break;
        // Cancel as long as the signal stands: the run clears the flag when it starts.
        if (CancelSignals::raised()) cancel();
    }
    hold.unlock();
    worker.join();
    std::lock_guard<std::mutex> printing(printLock_);
    progress_.finish();
}

void ConsoleView::showProgress(std::size_t i, std::size_t n) {
    if (quiet_ || n == 0) return;
    std::lock_guard<std::mutex> printing(printLock_);
    progress_.update(double(i) / double(n), label_ ? label_() : std::string());
}

void ConsoleView::performOnMainThread(const std::function<void()>& fn) {
    // On the main thread fn runs directly, since queuing it would make the thread wait on itself.
    if (std::this_thread::get_id() == main_) return fn();
    Task task{&fn, {}, false};
    std::unique_lock<std::mutex> hold(lock_);
    tasks_.push_back(&task);
    wake_.notify_all();
    // task lives on this stack, so the wait must end (runExport sets done) before it goes; a
    // failure the task threw is rethrown in the calling thread.
    wake_.wait(hold, [&] { return task.done; });
    if (task.failure) std::rethrow_exception(task.failure);
}
