/*
 * Implements `velkey edit`: addEditCommand declares its arguments and help, and runEditCommand
 * runs editFiles under runReportingErrors. editFiles collects the pictures and starts the window
 * toolkit before any defaults are read or files linked. It then wires the defaults file, file
 * library, image I/O and plugin together and runs the window. The kept results are printed, and
 * the exit code follows from how the window ended and how many results were kept.
 */
#include "hostapp/edit_command.h"
#include "hostapp/command_messages.h"

#include "framework/system/exceptions.h"
#include "hostapp/cancel_signals.h"
#include "hostapp/defaults_file.h"
#include "hostapp/file_library.h"
#include "hostapp/input_files.h"
#include "hostapp/oiio_image_files.h"
#include "hostapp/original_names.h"
#include "ui/edit_session.h"

#include <cstdio>
#include <string>

namespace {

int editFiles(const EditOptions& options) {
    const InputSources sources{options.files, std::nullopt, options.outDir, false};
    std::optional<CommandPictures> pictures = collectPictures(sources, "edit");
    // No pictures collected means bad usage, so it exits 2 before any window opens.
    if (!pictures) return kEditUsage;
    const std::vector<std::filesystem::path>& inputs = pictures->files;
    EditWindowSession window;
    // This is checked before the defaults file or library exists, so without a display nothing is
    // read, linked or written.
    if (!window.startToolkit()) {
        say("cannot open the editing window: no display (DISPLAY is unset or cannot be "
            "opened); `velkey key` keys pictures without one");
        return kEditUsage;
    }
    // Caught once the toolkit has started, so that they stay ours: the window polls the flag.
    CancelSignals signals;
    window.cancelWhen(&CancelSignals::raised);

    // The user defaults are read and, on OK, written: the look carries over to the next
    // session and to `velkey key`.
    DefaultsFile defaults(DefaultsFile::location(kEffectDefaultsName));
    // The window geometry is stored beside the defaults, as window.ini in the same folder as
    // chromakey.json.
    window.rememberWindowIn(defaults.file().parent_path() / "window.ini");
    // The library holds defaults by reference to read and store the parameters, so defaults is
    // declared first and outlives it.
    FileLibrary library(inputs, options.outDir, defaults);
    library.setOutFolders(std::move(pictures->outFolders));
    LibraryApi api(library);
    // Text shown in the window has each working copy's path replaced by its original's path
    // through FileLibrary::naming.
    window.setWording([&library](std::string text) { return library.naming(std::move(text)); });
    OiioImageFiles oiio;
    // Warnings come from the export thread too: panels open on the main thread.
    oiio.setWarning([&window](std::string_view line) {
        Nw::Host::Aperture::SessionView& view = window.view();
        view.performOnMainThread(
            [&] { view.messageBox(line, "warning", Nw::Host::Aperture::MsgOk); });
    });
    // A working copy is mapped back to its original through library.originalOf, which gives
    // nothing for a path that is no copy.
    OriginalNames files(
        oiio, [&library](const std::filesystem::path& copy) { return library.originalOf(copy); });
    VelkeyApertureEditPlugin plugin(files, &window.view());
    plugin.initWithAPIManager(api);
    plugin.beginEditSession();

    const Nw::Host::Aperture::ExportEnd end = window.run(plugin);
    // The kept results are printed before the exit code is chosen, so a partly written run still
    // lists what it wrote.
    for (const std::filesystem::path& kept : library.kept())
        std::printf("%s\n", kept.string().c_str());
    const std::size_t count = plugin.effect().versionCount();
    // A cancel exits 130 when a signal caused it and 1 when the user pressed Cancel.
    if (end == Nw::Host::Aperture::ExportEnd::Cancelled) {
        say("cancelled; nothing was written");
        return CancelSignals::raised() ? kEditCancelled : kEditNotWritten;
    }
    // Fewer kept files than versions, for example 2 of 3, means a picture was not written: the
    // count is reported and the exit is 1.
    if (library.kept().size() < count) {
        say(std::to_string(library.kept().size()) + " of " + std::to_string(count) +
            " pictures written");
        return kEditNotWritten;
    }
    return kEditWritten;
}

} // namespace

CLI::App& addEditCommand(CLI::App& app, EditOptions& options) {
    CLI::App& edit =
        *app.add_subcommand("edit", "Key picture files in the editing window (needs a display)");
    edit.description(
        "Opens the editing window on the FILEs (and the pictures in the folders given), each\n"
        "with its own parameters, starting from the stored user defaults; \"<\" and \">\"\n"
        "switch between them. OK writes each result as a new file \"<stem> (Velkey).<ext>\"\n"
        "beside its original, or in --out DIR, exactly as `velkey key` does, and stores the\n"
        "parameters as the user defaults. Cancel, Escape or closing the window writes\n"
        "nothing, as does Cancel while the results are written. Originals are never changed.\n"
        "Ctrl-C (or SIGTERM, SIGHUP, SIGQUIT) in the terminal cancels as Cancel does; a second\n"
        "one ends the program at once, removing the files this run made.\n"
        "Without a display the command stops at once: `velkey key` keys pictures without one.");
    edit.add_option("FILE", options.files, "Pictures to edit, and folders whose pictures to edit")
        ->required();
    edit.add_option("--out", options.outDir, "Folder for the results (created when missing)")
        ->type_name("DIR");
    edit.footer("Exit codes: 0 every picture written, 1 nothing or not every picture written\n"
                "(Cancel, or a picture could not be written), 2 bad usage or no display\n"
                "(nothing done), 130 cancelled by a signal (nothing written). The written files\n"
                "are listed on standard output.");
    return edit;
}

int runEditCommand(const EditOptions& options) {
    // Runs editFiles under runReportingErrors, which is given kEditNotWritten.
    return runReportingErrors([&] { return editFiles(options); }, kEditNotWritten);
}
