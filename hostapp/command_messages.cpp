#include "hostapp/command_messages.h"

#include <cstdio>
#include <exception>
#include <new>

#include "framework/system/exceptions.h"

void say(const std::string& line) {
    std::fprintf(stderr, "velkey: %s\n", line.c_str());
}

int runReportingErrors(const std::function<int()>& command, int failure) {
    try {
        return command();
    } catch (const Nw::Exception& e) {
        say(e.message);
    } catch (const std::bad_alloc&) {
        say("Out of memory");
    } catch (const std::exception& e) {
        say(e.what());
    }
    return failure;
}
