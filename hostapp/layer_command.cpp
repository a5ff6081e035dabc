/*
 * Runs `velkey layer`. Every option check that can fail happens before the edit session starts. A
 * LayerLibrary serves as the edit manager, reached through LayerApi. A window or a console view is
 * chosen, the plug-in's session is begun, and then either the window is run or the picture is
 * exported directly. The library makes and removes the link at OUT. This file maps the export's
 * end and library.written() to an exit code. Only after OUT is written does it save the parameters
 * and print the layer choices.
 */
#include "hostapp/layer_command.h"

#include "framework/param/preset.h"
#include "framework/system/exceptions.h"
#include "hostapp/cancel_signals.h"
#include "hostapp/command_messages.h"
#include "hostapp/console_view.h"
#include "hostapp/defaults_file.h"
#include "hostapp/layer_library.h"
#include "hostapp/oiio_image_files.h"
#include "hostapp/run_parameters.h"
#include "plugin/object/velkey_edit_plugin.h"
#include "ui/edit_session.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

namespace {

using Nw::Host::Aperture::ExportEnd;

// Hands the plug-in the library as its edit manager and nothing else. It holds a reference, so the
// library must outlive it.
class LayerApi final : public Nw::Host::Aperture::ApiManager {
  public:
    explicit LayerApi(LayerLibrary& library) : library_(library) {}
    Nw::Host::Aperture::EditManager* editManager() override { return &library_; }

  private:
    LayerLibrary& library_;
};

// The parameters the picture was keyed with, its key included, as a preset.
void saveParameters(VelkeyApertureEditPlugin::Effect& effect, const std::filesystem::path& file) {
    // The saved preset is a clone, so marking every value as changing does not touch the live
    // parameters.
    const std::unique_ptr<Nw::Host::Aperture::Parameters> saved =
        effect.cloneParameters(effect.currentParameters());
    saved->allWillChange(); // what the keying state holds, the key included
    saved->savePreset(file, kVelkeyTitle, kVelkeyVersion);
}

int layerPicture(const LayerOptions& options) {
    std::error_code ec;
    // symlink_status makes a dangling link at OUT count as present. The error_code overload keeps
    // a failed lookup from throwing.
    if (std::filesystem::symlink_status(options.out, ec).type() !=
        std::filesystem::file_type::not_found) {
        say(options.out.string() + ": already exists; it is never replaced");
        return kLayerUsage;
    }
    OiioImageFiles oiio;
    // Checked before keying, so an unusable output type costs nothing and writes nothing.
    if ((options.transparent || options.layerChoices) && !oiio.holdsAlpha(options.out)) {
        say(std::string(options.transparent ? "--transparent" : "--layer-choices") +
            " needs a file type with an alpha channel (PNG, TIFF): " + options.out.string());
        return kLayerUsage;
    }
    try {
        // The `--params-out` target is checked now rather than after OUT is written, so a bad
        // target stops the run before any work.
        if (options.paramsOut) Nw::Host::Param::checkPresetTarget(*options.paramsOut);
    } catch (const Nw::Exception& e) {
        say(e.message);
        return kLayerUsage;
    }
    if (options.layerChoices && !options.interactive) {
        say("--layer-choices are asked in the window: give --interactive too");
        return kLayerUsage;
    }
    // Both stay empty unless --interactive is given, so a console run installs no signal handling
    // here.
    std::optional<EditWindowSession> window;
    std::optional<CancelSignals> signals;
    LayerChoices choices{options.transparent, options.newLayer};
    if (options.interactive) {
        window.emplace();
        // A missing display is reported as a usage error before any file is touched.
        if (!window->startToolkit()) {
            say("cannot open the editing window: no display (DISPLAY is unset or cannot be "
                "opened); without --interactive the picture is keyed without one");
            return kLayerUsage;
        }
    }

    // The window reads the user defaults and, on OK, stores the parameters as `velkey edit`
    // does; a run without it only reads them, as `velkey key` does.
    DefaultsFile defaults(DefaultsFile::location(kEffectDefaultsName));
    // Defaults are read unless --no-defaults is given. They are written only by the window, whose
    // OK stores them.
    LayerLibrary library(options.in, options.out, defaults, warnOnStderr,
                         {.read = !options.noDefaults, .write = options.interactive});
    LayerApi api(library);
    std::optional<ConsoleView> console;
    Nw::Host::Aperture::SessionView* view = nullptr;
    // The view shows OUT's link under IN's name, so messages name the picture the user handed
    // over.
    const auto wording = [&library](std::string text) { return library.naming(std::move(text)); };
    if (window) {
        window->rememberWindowIn(defaults.file().parent_path() / "window.ini");
        signals.emplace();
        window->cancelWhen(&CancelSignals::raised);
        if (options.layerChoices) window->offerLayerChoices(&choices);
        window->setWording(wording);
        view = &window->view();
        // Warnings from the image code are shown as message boxes on the window's main thread.
        oiio.setWarning([view](std::string_view line) {
            view->performOnMainThread(
                [&] { view->messageBox(line, "warning", Nw::Host::Aperture::MsgOk); });
        });
    } else {
        console.emplace(options.quiet);
        console->setWording(wording);
        console->setLabel([&options] { return options.in.filename().string(); });
        view = &*console;
        oiio.setWarning([view](std::string_view line) {
            view->messageBox(line, "warning", Nw::Host::Aperture::MsgOk);
        });
    }
    // The library and view must exist before the plug-in, which keeps the view pointer and gets
    // the API next.
    VelkeyApertureEditPlugin plugin(oiio, view, VelkeyApertureEditPlugin::Sets::Shared);
    plugin.initWithAPIManager(api);
    plugin.beginEditSession();
    VelkeyApertureEditPlugin::Effect& effect = plugin.effect();
    effect.setTransparentExport(options.transparent);

    // Parameters are loaded only after beginEditSession has created the effect.
    Nw::Host::Aperture::Parameters& set = effect.currentParameters();
    try {
        // The window loads only a given preset; otherwise it starts from what the session read. A
        // console run takes the preset, the user defaults or the parameter defaults through
        // startRunParameters.
        if (window) {
            // The window starts where `velkey edit` starts, or from the preset.
            if (options.preset) {
                Nw::Host::Param::checkPresetFile(set, *options.preset);
                set.loadPreset(*options.preset);
                set.allChanged();
            }
        } else {
            startRunParameters(set, library, options.preset);
            set.allChanged();
        }
    } catch (const Nw::Exception& e) {
        say(e.message);
        return kLayerUsage;
    }
    // The window loads its pictures itself; a console run must load them before exporting.
    if (!window && !loadRunPictures(effect, set)) return kLayerUsage;

    const ExportEnd end = window ? window->run(plugin) : plugin.exportAll();
    if (end == ExportEnd::Cancelled) {
        // Tells the window's Cancel button apart from a signal such as Ctrl-C.
        say(window && !CancelSignals::raised() ? "cancelled in the window; nothing was written"
                                               : "cancelled; nothing was written");
        return kLayerCancelled;
    }
    // An export that ended without OUT being written still counts as a failure.
    if (!library.written()) {
        say("the picture was not written");
        return kLayerFailed;
    }
    // Saved only once OUT exists. A failure here returns failed although OUT stays written.
    if (options.paramsOut) {
        try {
            saveParameters(effect, *options.paramsOut);
        } catch (const Nw::Exception& e) {
            say(e.message);
            return kLayerFailed;
        }
    }
    // The answers go to standard output, separate from the messages on standard error.
    if (options.layerChoices)
        std::printf("transparent %d\nnew-layer %d\n", int(choices.transparent),
                    int(choices.newLayer));
    return kLayerWritten;
}

} // namespace

CLI::App& addLayerCommand(CLI::App& app, LayerOptions& options) {
    CLI::App& layer = *app.add_subcommand(
        "layer", "Key one picture file into another: the photo editor plug-ins' command");
    layer.description(
        "Keys the picture IN and writes the result at OUT exactly (its type from OUT's\n"
        "extension, IN's depth kept), the way the GIMP plug-in hands a layer over and takes\n"
        "it back. Nothing is written beside IN, and OUT is written only when the picture was\n"
        "keyed; an existing OUT is never replaced.\n\n"
        "Without --interactive it keys as `velkey key --preset` does: with the preset's\n"
        "parameters, else the stored user defaults (the parameter defaults with\n"
        "--no-defaults), the same pixels for the same picture. With --interactive it opens\n"
        "the editing window on IN, starting from the preset or the user defaults: OK writes\n"
        "OUT and stores the parameters as the user defaults, Cancel writes nothing.");
    layer.add_option("IN", options.in, "The picture to key")->required();
    layer.add_option("OUT", options.out, "Where to write the result (must not exist)")->required();
    layer.add_option("--preset", options.preset, "Key with the parameters of this preset file")
        ->type_name("FILE");
    layer
        .add_option("--params-out", options.paramsOut,
                    "Once OUT is written, save the parameters it was keyed with (the key\n"
                    "included) as a preset file")
        ->type_name("FILE");
    layer.add_flag("--interactive", options.interactive,
                   "Key in the editing window (needs a display)");
    layer.add_flag("--transparent", options.transparent,
                   "Write the keyed subject with its matte as straight alpha instead of the "
                   "composite (OUT a type with alpha: PNG, TIFF)");
    layer.add_flag("--layer-choices", options.layerChoices,
                   "With --interactive: the window also asks what the layer gets (the\n"
                   "composite, or the subject with its matte as alpha, starting from\n"
                   "--transparent) and whether into a new layer (starting from --new-layer);\n"
                   "once OUT is written the answers are printed as \"transparent 0|1\" and\n"
                   "\"new-layer 0|1\" lines");
    layer.add_flag("--new-layer", options.newLayer,
                   "Where the new-layer choice of --layer-choices starts");
    layer.add_flag("--no-defaults", options.noDefaults,
                   "Start from the parameter defaults instead of the stored user defaults");
    layer.add_flag("-q,--quiet", options.quiet, "No progress bar");
    layer.footer("Exit codes: 0 OUT written, 1 OUT not written (an error), 2 bad usage or no\n"
                 "display (nothing done), 130 cancelled (Cancel in the window, or Ctrl-C).");
    return layer;
}

int runLayerCommand(const LayerOptions& options) {
    // Exceptions escaping layerPicture are reported, with kLayerFailed as their exit code.
    return runReportingErrors([&] { return layerPicture(options); }, kLayerFailed);
}
