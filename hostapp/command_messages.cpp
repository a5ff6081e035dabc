/*
 * Gives commands one way to report. say prints a prefixed line; runReportingErrors turns a thrown
 * error into that line and an exit code; collectPictures gathers the input files and their output
 * folders and reports problems instead of throwing.
 */
#include "hostapp/command_messages.h"

#include <cstdio>
#include <exception>
#include <new>

#include "framework/system/exceptions.h"
#include "hostapp/oiio_image_files.h"

void say(const std::string& line) {
    std::fprintf(stderr, "velkey: %s\n", line.c_str());
}

int runReportingErrors(const std::function<int()>& command, int failure) {
    // Nw::Exception is caught first for its own message, and bad_alloc before std::exception so it
    // gets a fixed wording. Other thrown types still propagate.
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

std::optional<CommandPictures> collectPictures(const InputSources& sources, std::string_view verb) {
    CommandPictures pictures;
    try {
        for (InputPicture& p :
             collectInputs(sources, OiioImageFiles::isPictureName,
                           [](std::string_view line) { say(std::string(line)); })) {
            pictures.files.push_back(std::move(p.file));
            pictures.outFolders.push_back(std::move(p.outDir));
        }
    } catch (const Nw::Exception& e) {
        say(e.message);
        return std::nullopt;
    }
    // A source list that reads without error but names no picture also fails.
    if (pictures.files.empty()) {
        say("no pictures to " + std::string(verb));
        return std::nullopt;
    }
    return pictures;
}
