#pragma once
// What the program's commands share on standard error: one "velkey: " line per message, and
// an error that escapes a command reported instead of ending the program.

#include <functional>
#include <string>

// Writes "velkey: line" to standard error.
void say(const std::string& line);

// Runs command and returns its exit code; an error it throws is said and gives failure.
int runReportingErrors(const std::function<int()>& command, int failure);
