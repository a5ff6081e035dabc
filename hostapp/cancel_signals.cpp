/*
 * Installs one handler for the four signals and saves the previous actions so the destructor can
 * put them back. The handler only increments an atomic counter, which raised() reads. On the
 * second signal it writes with write() and ends with _exit.
 */
#include "hostapp/cancel_signals.h"

#include "hostapp/run_files.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iterator>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::atomic<int> gSignalCount{0};
struct sigaction gPrevious[std::size(kSignals)];

void say(const char* line, std::size_t size) {
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, line, size);
}

// The first signal cancels; the next ends the program at once, without this run's files.
void onSignal(int) {
    // fetch_add returns the count from before this signal, so only the first signal sees 0 and
    // merely announces the cancel.
    if (gSignalCount.fetch_add(1) == 0) {
        constexpr char kLine[] = "\nvelkey: cancelling (again to quit at once)\n";
        return say(kLine, sizeof kLine - 1);
    }
    RunFiles::removeAllNow();
    constexpr char kLine[] = "\nvelkey: stopped; the files of this run were removed\n";
    say(kLine, sizeof kLine - 1);
    _exit(130);
}

} // namespace

CancelSignals::CancelSignals() {
    gSignalCount.store(0);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &gPrevious[i]);
}

CancelSignals::~CancelSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &gPrevious[i], nullptr);
}

bool CancelSignals::raised() {
    return gSignalCount.load() > 0;
}
