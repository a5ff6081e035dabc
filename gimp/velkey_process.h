#pragma once
// The velkey program the plug-in hands the pixels to, in a process of its own: the editing
// window is wxWidgets on GTK 3, which cannot live in GIMP 2.10's GTK 2 plug-in process.

#include <string>
#include <vector>

// $VELKEY_PROGRAM when set, else the velkey installed with the plug-in (found from the
// plug-in's own place, so an installed tree can move).
std::string velkeyProgram();

// How a run of `velkey layer` ended.
struct VelkeyEnd {
    enum Kind { Written, Cancelled, Failed } kind = Failed;
    std::string message; // what velkey said on standard error, for a failure
    std::string output;  // its standard output
};

// Runs velkey with args (an argument vector; no shell) and waits for it.
VelkeyEnd runVelkey(const std::vector<std::string>& args);
