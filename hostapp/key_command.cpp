/*
 * Runs `velkey key`. addKeyCommand declares the subcommand's options into KeyOptions, and
 * runKeyCommand runs keyFiles through runReportingErrors. keyFiles collects the inputs and checks
 * the preset target and the alpha support before anything is made. It then joins a FileLibrary
 * (the edit manager over the files), a ConsoleView and OriginalNames to a VelkeyApertureEditPlugin
 * and sets the run's parameters. When strokes or --save-preset are given, it keys the first
 * picture. Then it exports, prints the kept results one a line on standard output, and returns one
 * of the KeyExit codes.
 */
#include "hostapp/key_command.h"
#include "hostapp/command_messages.h"

#include "framework/param/preset.h"
#include "framework/system/exceptions.h"
#include "hostapp/console_view.h"
#include "hostapp/defaults_file.h"
#include "hostapp/file_library.h"
#include "hostapp/first_picture_key.h"
#include "hostapp/input_files.h"
#include "hostapp/key_setting_options.h"
#include "hostapp/oiio_image_files.h"
#include "hostapp/original_names.h"
#include "hostapp/run_parameters.h"
#include "plugin/velkey_plugin.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// A file name on one line: control characters and the backslash written as C escapes, so that
// a name with a line feed cannot pass for two files.
std::string oneLine(const std::string& name) {
    // Names without a control character are returned unchanged, without building a copy.
    if (std::none_of(name.begin(), name.end(),
                     [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return name;
    std::string out;
    for (const unsigned char c : name) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 0x20 || c == 0x7f) {
            char escape[5];
            // Each other control byte becomes four characters, e.g. 0x1b becomes "\x1b"; the fifth
            // byte holds snprintf's terminator.
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else
            out += char(c);
    }
    return out;
}

// The extension results get with --format.
std::string formatExtension(const std::string& format) {
    // "tiff" gives ".tif", while "png" and "jpg" just gain a dot.
    return format == "tiff" ? ".tif" : "." + format;
}

// The strokes and the saved preset, made on the first picture before the run.
int keyFirstPicture(VelkeyApertureEditPlugin::Effect& effect, Nw::Host::Aperture::Parameters& set,
                    Nw::Host::ImageFiles& files, const std::filesystem::path& first,
                    const std::vector<PictureStroke>& strokes, const KeyOptions& options) {
    Nw::Host::ImageBuffer picture;
    // A first picture that cannot be read stops the run as failed before any stroke or preset is
    // made, so no result exists yet.
    try {
        picture = files.read(first);
    } catch (const Nw::Exception& e) {
        say(e.message);
        say("nothing was written: the key is made on the first picture");
        return kKeyFailed;
    }
    try {
        // Without strokes, keyPicture alone makes the key that saveKeyPreset then stores.
        if (strokes.empty())
            effect.keyPicture(set, picture);
        else
            keyWithStrokes(effect, set, picture, options.settings.strokes, strokes);
        if (options.savePreset) saveKeyPreset(effect, set, *options.savePreset);
    } catch (const Nw::Exception& e) {
        say(e.message);
        // Stroke and preset errors come from the options, such as a box outside the picture or an
        // unwritable preset, so they count as bad usage.
        return kKeyUsage;
    }
    return kKeyAllWritten;
}

int keyFiles(const KeyOptions& options) {
    // The fields go in InputSources order: args, listFile, outDir, recursive.
    const InputSources sources{options.files, options.filesFrom, options.outDir, options.recursive};
    std::optional<CommandPictures> pictures = collectPictures(sources, "key");
    if (!pictures) return kKeyUsage;
    const std::vector<std::filesystem::path>& inputs = pictures->files;
    if (options.savePreset) {
        try {
            // An unusable --save-preset target stops the run before any picture is keyed or
            // copied.
            Nw::Host::Param::checkPresetTarget(*options.savePreset);
        } catch (const Nw::Exception& e) {
            say(e.message);
            return kKeyUsage;
        }
    }
    OiioImageFiles oiio;
    oiio.setMaxMegapixels(options.maxMegapixels);
    // With --format the check is made on the name the result will carry, e.g. "shot.jpg" with
    // --format png is checked as "shot.png".
    if (options.transparent)
        for (const std::filesystem::path& file : inputs)
            if (!oiio.holdsAlpha(options.format
                                     ? std::filesystem::path(file.stem().string() +
                                                             formatExtension(*options.format))
                                     : file)) {
                say("--transparent needs a file type with an alpha channel (PNG, TIFF): " +
                    file.string());
                return kKeyUsage;
            }

    // The user defaults are read unless --no-defaults is given, and written back only with
    // --remember.
    DefaultsFile defaults(DefaultsFile::location(kEffectDefaultsName));
    FileLibrary library(inputs, options.outDir, defaults, warnOnStderr,
                        {.read = !options.noDefaults, .write = options.remember});
    // The per-version result folders that a recursive walk with --out produced.
    library.setOutFolders(std::move(pictures->outFolders));
    if (options.format) library.setResultExtension(formatExtension(*options.format));
    LibraryApi api(library);
    ConsoleView view(options.quiet);
    // Messages shown to the user have each working copy's path replaced by its original's.
    view.setWording([&library](std::string text) { return library.naming(std::move(text)); });
    oiio.setWarning([&view](std::string_view line) {
        view.messageBox(line, "warning", Nw::Host::Aperture::MsgOk);
    });
    // Pictures are read through OriginalNames, which maps a working copy back to its original
    // through library.originalOf.
    OriginalNames files(
        oiio, [&library](const std::filesystem::path& copy) { return library.originalOf(copy); });
    // Every picture of the run gets the parameters the run was given.
    VelkeyApertureEditPlugin plugin(files, &view, VelkeyApertureEditPlugin::Sets::Shared);
    // The plugin reaches the FileLibrary only through api, so initWithAPIManager has to come
    // before beginEditSession.
    plugin.initWithAPIManager(api);
    plugin.beginEditSession();

    VelkeyApertureEditPlugin::Effect& effect = plugin.effect();
    effect.setTransparentExport(options.transparent);
    effect.setMatteExport(options.matte);
    view.setLabel([&effect, &inputs] {
        // The versions done so far: the one being keyed is the next.
        const std::size_t count = inputs.size();
        // stages[3].n counts the versions done, and min keeps the index in range once all are
        // done: with 3 inputs and 3 done, the label reads "3/3" with the last file's name.
        const std::size_t i = std::min(effect.progressor().stages[3].n, count - 1);
        return std::to_string(i + 1) + "/" + std::to_string(count) + " " +
               inputs[i].filename().string();
    });

    Nw::Host::Aperture::Parameters& set = effect.currentParameters();
    std::vector<PictureStroke> strokes;
    try {
        // The preset or user defaults come first, the command-line settings over them, then
        // allChanged; the strokes are parsed last. Each of these can throw, and the run then stops
        // as bad usage.
        startRunParameters(set, library, options.preset);
        applyKeySettings(set, options.settings);
        set.allChanged();
        strokes = parseStrokes(options.settings.strokes);
    } catch (const Nw::Exception& e) {
        say(e.message);
        return kKeyUsage;
    }
    // Backdrops and overlays are read here, on the main thread, and must all be there.
    if (!loadRunPictures(effect, set)) return kKeyUsage;
    // Only strokes or a preset to save need the key made ahead of time; otherwise each picture is
    // keyed during the export.
    if (!strokes.empty() || options.savePreset) {
        if (const int status = keyFirstPicture(effect, set, oiio, inputs.front(), strokes, options);
            status != kKeyAllWritten)
            return status;
    }

    if (ConsoleView::interrupted()) { // before any copy was made
        say("cancelled");
        return kKeyCancelled;
    }
    // Results are printed as the library kept them, each on one line through oneLine, so that a
    // script can read them one per line.
    const Nw::Host::Aperture::ExportEnd end = plugin.exportAll();
    for (const std::filesystem::path& kept : library.kept())
        std::printf("%s\n", oneLine(kept.string()).c_str());

    const std::size_t written = library.kept().size();
    const std::string count = std::to_string(effect.versionCount());
    // A cancel brought on by the user ends with 130; any other cancelled export counts as failed.
    if (end == Nw::Host::Aperture::ExportEnd::Cancelled) {
        if (ConsoleView::interrupted()) {
            say("cancelled; the copies of this run were removed");
            return kKeyCancelled;
        }
        say("stopped; nothing was written (the copies of this run were removed)");
        return kKeyFailed;
    }
    // Fewer results than versions is a failure, e.g. "2 of 3 pictures keyed".
    if (written < effect.versionCount()) {
        say(std::to_string(written) + " of " + count + " pictures keyed");
        return kKeyFailed;
    }
    // --quiet silences only the success summary; failure messages are still shown.
    if (!options.quiet) say(count + (written == 1 ? " picture keyed" : " pictures keyed"));
    return kKeyAllWritten;
}

} // namespace

// The options are bound to options by reference, so it must outlive parsing.
CLI::App& addKeyCommand(CLI::App& app, KeyOptions& options) {
    CLI::App& key = *app.add_subcommand(
        "key", "Key picture files without a window and write the results beside them");
    key.description(
        "Keys each FILE (JPEG, PNG, TIFF, ...; 8 or 16 bits or float; RGB or RGBA) and writes\n"
        "the result as a new file \"<stem> (Velkey).<ext>\" beside it, or in --out DIR,\n"
        "numbered \"(Velkey 2)\", ... when the name is taken, with the original's type, depth\n"
        "and metadata. Originals and existing files are never changed.\n\n"
        "Every picture gets the same parameters: those of --preset, else the stored user\n"
        "defaults ($XDG_CONFIG_HOME/velkey/chromakey.json, by default ~/.config/velkey/), or\n"
        "the parameter defaults with --no-defaults. While the automatic mask is enabled (as\n"
        "it is by default) it finds the key of each picture anew. The user defaults are only\n"
        "written with --remember. Files named as velkey's own results (\"... (Velkey).png\")\n"
        "are skipped.\n\n"
        "Ctrl-C (or SIGTERM, SIGHUP, SIGQUIT) cancels and removes the files this run made;\n"
        "a second one ends the program at once, removing them too.");
    key.add_option("FILE", options.files,
                   "Pictures to key, and folders whose pictures to key (other files are\n"
                   "reported and skipped)");
    key.add_flag("-r,--recursive", options.recursive,
                 "Key the pictures in the folders' subfolders too; with --out the results\n"
                 "mirror the folder tree under DIR");
    key.add_option("--files-from", options.filesFrom,
                   "Also key the files and folders listed in FILE, one a line (- for the\n"
                   "standard input)")
        ->type_name("FILE");
    key.add_option("--format", options.format,
                   "Write the results as this type instead of each original's, the metadata\n"
                   "carried over as far as the type holds it")
        ->type_name("png|tiff|jpg")
        ->check(CLI::IsMember({"png", "tiff", "jpg"}));
    key.add_option("--out", options.outDir, "Folder for the results (created when missing)")
        ->type_name("DIR");
    key.add_option("--preset", options.preset, "Key with the parameters of this preset file")
        ->type_name("FILE");
    key.add_option("--save-preset", options.savePreset,
                   "Save the parameters after keying the first picture, with its key (the\n"
                   "automatic mask's or the strokes') and the automatic mask off, so that\n"
                   "--preset FILE keys a whole series with that one key")
        ->type_name("FILE");
    // The --transparent option is kept so that --matte can exclude it: the two outputs cannot be
    // combined.
    CLI::Option* transparent =
        key.add_flag("--transparent", options.transparent,
                     "Write the keyed subject with its matte as straight alpha instead of the "
                     "composite (needs a type with alpha: PNG, TIFF)");
    key.add_flag("--matte", options.matte,
                 "Write the matte alone instead of the composite: a grey picture of the\n"
                 "keyer's alpha (black the backing, white the subject) at the picture's depth")
        ->excludes(transparent);
    key.add_flag("--no-defaults", options.noDefaults,
                 "Start from the parameter defaults instead of the stored user defaults");
    key.add_flag("--remember", options.remember,
                 "Store the parameters used as the new user defaults");
    key.add_flag("-q,--quiet", options.quiet, "No progress bar and no summary");
    // CLI::PositiveNumber refuses zero and negative limits at parse time.
    key.add_option("--max-megapixels", options.maxMegapixels,
                   "Refuse pictures larger than this (default 200); sizes a file cannot hold or "
                   "the memory cannot take are always refused")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    // Adds the setting options and the four stroke options that fill options.settings.
    addSettingOptions(key, options.settings);
    key.footer("Exit codes: 0 every picture written, 1 a picture was not written, 2 bad usage "
               "(nothing written), 130 cancelled.\n"
               "The written files are listed on standard output, messages on standard error.");
    return key;
}

int runKeyCommand(const KeyOptions& options) {
    // keyFiles runs inside runReportingErrors, with kKeyFailed given as its code.
    return runReportingErrors([&] { return keyFiles(options); }, kKeyFailed);
}
