// velkey_docs: writes the documentation generated from the parameter table and the program's
// commands to standard output: "markdown" (docs/parameters.md), "man" (velkey.1) or
// "completion" (bash).

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>

#include "framework/system/exceptions.h"
#include "hostapp/edit_command.h"
#include "hostapp/key_command.h"
#include "hostapp/layer_command.h"
#include "hostapp/parameter_docs.h"
#include "plugin/parameters.h"

// Exits 2 for a wrong argument count or an unknown format, 1 when generation throws Nw::Exception,
// and 0 once the text is written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: velkey_docs markdown|man|completion\n", stderr);
        return 2;
    }
    // The parameter table and an app holding the key, edit and layer subcommands are built as the
    // program builds them, so the man page and completion list the same commands and options. The
    // option structs only give the subcommands something to bind to and are not read here.
    Nw::Host::Param::Parameters set;
    declareVelkeyParameters(set);
    CLI::App app{"", "velkey"};
    KeyOptions keyOptions;
    addKeyCommand(app, keyOptions);
    EditOptions editOptions;
    addEditCommand(app, editOptions);
    LayerOptions layerOptions;
    addLayerCommand(app, layerOptions);
    try {
        std::string text;
        if (std::strcmp(argv[1], "markdown") == 0)
            text = parametersMarkdown(set);
        else if (std::strcmp(argv[1], "man") == 0)
            text = manPage(set, app);
        else if (std::strcmp(argv[1], "completion") == 0)
            text = bashCompletion(set, app);
        else
            return 2;
        std::fputs(text.c_str(), stdout);
    } catch (const Nw::Exception& e) {
        std::fprintf(stderr, "velkey_docs: %s\n", e.message.c_str());
        return 1;
    }
    return 0;
}
