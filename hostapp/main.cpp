// The velkey program: keys still photographs shot in front of a green or blue backing.

#include <CLI/CLI.hpp>

#include <cstdio>

#include "hostapp/edit_command.h"
#include "hostapp/key_command.h"
#include "hostapp/layer_command.h"
#include "velkey_version.h"

int main(int argc, char** argv) {
    CLI::App app{"Velkey: chroma-key editor for still photographs.\n"
                 "Turns a green or blue backing transparent, removes its spill from the "
                 "subject and lays the subject over a colour or backdrop pictures.",
                 "velkey"};
    app.footer("Exit codes: 0 success, 1 failure, 2 bad usage, 130 cancelled (Ctrl-C).\n"
               "Run \"velkey key --help\" or \"velkey edit --help\" for the options of a "
               "command.");
    bool version = false;
    app.add_flag("--version", version, "Print the version and exit");
    KeyOptions keyOptions;
    CLI::App& key = addKeyCommand(app, keyOptions);
    EditOptions editOptions;
    CLI::App& edit = addEditCommand(app, editOptions);
    LayerOptions layerOptions;
    CLI::App& layer = addLayerCommand(app, layerOptions);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help or the parse error. A zero code, as for --help, stays 0; any
        // other becomes the usage code 2.
        const int rc = app.exit(e);
        return rc == 0 ? 0 : kKeyUsage;
    }
    // --version is checked before the subcommands, so it wins even when one was given.
    if (version) {
        std::printf("velkey %s\n", VELKEY_VERSION);
        return 0;
    }
    // The first parsed subcommand runs. With none, the general help is printed and the exit code
    // is 0.
    if (key.parsed()) return runKeyCommand(keyOptions);
    if (edit.parsed()) return runEditCommand(editOptions);
    if (layer.parsed()) return runLayerCommand(layerOptions);
    std::fputs(app.help().c_str(), stdout);
    return 0;
}
