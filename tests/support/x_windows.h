#pragma once
// The X display of the window tests that run the real program: whether there is one, and
// xdotool to find and drive the program's windows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace support {

inline bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

// xdotool with args; its standard output.
inline std::string xdotool(const std::vector<std::string>& args) {
    const ProgramResult r = runProgram("/usr/bin/xdotool", args);
    EXPECT_EQ(r.exitCode, 0) << "xdotool: " << r.err;
    return r.out;
}

// The id of the first visible window whose name matches, once there is one.
inline std::string waitForWindow(const std::string& name) {
    std::istringstream ids(xdotool({"search", "--sync", "--onlyvisible", "--name", name}));
    std::string id;
    ids >> id;
    return id;
}

} // namespace support
