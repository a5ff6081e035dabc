#pragma once
// Ctrl-C, and SIGTERM, SIGHUP and SIGQUIT, as the user's Cancel for a command run from a
// terminal. The handler only counts: the first signal sets the flag the command polls, the next
// removes the files of this run (RunFiles) and ends the program at once with 130.

class CancelSignals {
  public:
    // Catches the signals until destroyed, with the flag cleared. One lives at a time.
    CancelSignals();
    ~CancelSignals();
    CancelSignals(const CancelSignals&) = delete;
    CancelSignals& operator=(const CancelSignals&) = delete;

    // Whether a signal asked to cancel; any thread.
    static bool raised();
};
