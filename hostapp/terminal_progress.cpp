/*
 * Draws export progress on out. On a terminal it draws a 30-column bar, rewritten over one line
 * with a carriage return and an erase to the line's end; elsewhere it prints one line per tenth.
 * update prints only when the shown step or the label changes. finish closes the bar's line and
 * resets the step, so the next update prints again.
 */
#include "hostapp/terminal_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

TerminalProgress::TerminalProgress(std::FILE* out) : out_(out), terminal_(isatty(fileno(out))) {}

std::string TerminalProgress::timeLeft(double fraction, double elapsed) {
    // Written in negated form so that NaN fractions or times also give an empty estimate.
    if (!(fraction >= 0.02 && fraction < 1) || !(elapsed >= 0)) return {};
    // Remaining time scales the elapsed time by the part still to do. For fraction 0.25 after 30
    // s: 30 * 0.75 / 0.25 = 90, shown as "1 min 30 s left".
    const long left = std::lround(elapsed * (1 - fraction) / fraction);
    if (left < 60) return std::to_string(left) + " s left";
    if (left < 3600)
        return std::to_string(left / 60) + " min " + std::to_string(left % 60) + " s left";
    return std::to_string(left / 3600) + " h " + std::to_string(left % 3600 / 60) + " min left";
}

void TerminalProgress::update(double fraction, std::string_view label) {
    const double f = std::clamp(fraction, 0.0, 1.0);
    const auto now = std::chrono::steady_clock::now();
    // start_ is set only by the first update; finish does not reset started_.
    if (!started_) start_ = now;
    started_ = true;
    const std::string left = timeLeft(f, std::chrono::duration<double>(now - start_).count());
    const bool relabelled = label != label_;
    if (relabelled) label_ = label;
    if (terminal_) {
        // For f = 0.4567, permille is 456, shown as 45 %, and the bar fills int(0.4567 * 30) = 13
        // columns.
        const int permille = int(f * 1000);
        if (permille == shown_ && !relabelled) return;
        shown_ = permille;
        constexpr int kWidth = 30;
        const int filled = int(f * kWidth);
        std::fprintf(out_, "\r[%s%s] %3d%%  %s%s%s\x1b[K", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, ' ').c_str(), permille / 10, label_.c_str(),
                     left.empty() ? "" : "  ", left.c_str());
        open_ = true;
    } else {
        // Lines print at each tenth; for f = 0.37 this gives tenth 3, printed as 30 %.
        const int tenth = int(f * 10);
        if (tenth == shown_ && !relabelled) return;
        shown_ = tenth;
        std::fprintf(out_, "velkey: %3d%%  %s%s%s\n", tenth * 10, label_.c_str(),
                     left.empty() ? "" : "  ", left.c_str());
    }
    std::fflush(out_);
}

void TerminalProgress::finish() {
    // Only a bar leaves its line open; plain lines already end with a newline.
    if (open_) std::fputc('\n', out_);
    open_ = false;
    shown_ = -1;
    std::fflush(out_);
}
