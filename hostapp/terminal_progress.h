#pragma once
// The export's progress on standard error: a bar redrawn in place on a terminal, a plain line
// per tenth of the run otherwise (logs, pipes); both with the time left, estimated from the
// pace so far once a little of the run is done.

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

class TerminalProgress {
  public:
    // A bar when out is a terminal.
    explicit TerminalProgress(std::FILE* out);

    // fraction in 0..1 of the whole run; label names the picture being keyed.
    void update(double fraction, std::string_view label);
    // Ends the bar's line, if one is drawn.
    void finish();

    // "12 s left", "3 min 5 s left", "1 h 2 min left"; empty before 2 % of the run is done.
    static std::string timeLeft(double fraction, double elapsedSeconds);

  private:
    std::FILE* out_;
    bool terminal_;
    int shown_ = -1; // the last per-mille drawn (bar) or tenth printed (lines)
    std::string label_;
    bool open_ = false;                             // a bar line waits for its newline
    std::chrono::steady_clock::time_point start_{}; // the first update of the run
    bool started_ = false;
};
