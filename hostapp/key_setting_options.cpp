/*
 * Declares the `key` command's setting options into KeySettings, and the four stroke options that
 * rebuild the strokes in command-line order. The setting options bind straight to fields of s
 * under one help group. The stroke options bind to no variable. A final callback, which runs once
 * parsing ends, therefore walks the app's parse order and pairs each occurrence with its value.
 */
#include "hostapp/key_setting_options.h"

#include <map>

// The final callback keeps key and s by reference, so both must outlive parsing.
void addSettingOptions(CLI::App& key, KeySettings& s) {
    const char* group = "Settings (after the preset or the user defaults; docs/parameters.md)";
    key.add_option("--background", s.background,
                   "The background: a colour as #rrggbb or r,g,b (0-255), or a picture file\n"
                   "scaled to fit (\"BG color\", \"background mode\", \"Backdrop files\",\n"
                   "\"Scale To Fit\")")
        ->type_name("COLOR|FILE")
        ->group(group);
    key.add_option("--overlay", s.overlay, "A picture laid over the result (\"Overlay files\")")
        ->type_name("FILE")
        ->group(group);
    key.add_option("--soften", s.soften,
                   "Soften the matte edge, 0-100, radius N/2 pixels (\"Soften Matte\" with\n"
                   "\"enable soften matte\" on)")
        ->type_name("N")
        ->group(group);
    key.add_option("--shrink", s.shrink,
                   "Shrink the softened matte, 0-100 (\"Shrink Matte\" with \"enable soften\n"
                   "matte\" on)")
        ->type_name("N")
        ->group(group);
    key.add_option("--light-wrap", s.lightWrap,
                   "Let the background's light wrap round the subject's edge, 0-100, radius\n"
                   "1.5 x N pixels (\"lightwrap radius\" with \"enable LightWrap\" on)")
        ->type_name("RADIUS")
        ->group(group);
    key.add_option("--spill", s.spill,
                   "How the backing's colour spill is removed: complement, solid or defocus\n"
                   "background (\"spill mode\")")
        ->type_name("MODE")
        ->group(group);
    // A flag with an optional value: "--adjust-lighting" alone switches it on, while
    // "--adjust-lighting=8" also sets the grid, since a separate word is not taken as its value.
    key.add_flag("--adjust-lighting", s.adjustLighting,
                 "Even out an unevenly lit backing, over a GRID x GRID grid, 2-100 (\"adjust\n"
                 "lighting\" on, \"adjust lighting grid\"; the value needs the = form)")
        ->type_name("[=GRID]")
        ->group(group);
    key.add_option("--automask-radius", s.automaskRadius,
                   "How far the classic automatic mask reaches into the backing, 0-100\n"
                   "(\"automask radius\" with \"enable automask\" on and \"automask method\"\n"
                   "classic; the guided mask chooses its own)")
        ->type_name("N")
        ->group(group);
    // take_all keeps the value of every --set in order, and allow_extra_args(false) gives each
    // occurrence exactly one word, so "--set a=1 b=2" leaves b=2 to the positional files.
    key.add_option("--set", s.assignments,
                   "Set any parameter by name, as a line of a preset file would (choices also\n"
                   "by item label; texts may go without quotes); repeatable, applied last")
        ->type_name("\"NAME=VALUE\"")
        ->take_all()
        ->allow_extra_args(false)
        ->group(group);

    const char* strokes = "Keys made on the first picture, used for every picture (in order)";
    // These options have no variable, so each occurrence's value stays only in that option's
    // results.
    std::vector<CLI::Option*> strokeOptions{
        key.add_option("--pick-backing", "Pick the backing colour at a point or the mean of a box\n"
                                         "(the select tool)")
            ->type_name("X,Y[,W,H]"),
        key.add_option("--remove", "Make the colours of a box transparent: backing left over\n"
                                   "(the clean-background tool)")
            ->type_name("X,Y,W,H"),
        key.add_option("--keep", "Keep the colours of a box opaque and untouched: subject the\n"
                                 "key ate into (the clean-foreground tool)")
            ->type_name("X,Y,W,H"),
        key.add_option("--stroke", "Any sampling tool of the editing window by its label:\n"
                                   "select, cleanBG, cleanFG, spillMinus, spillSponge,\n"
                                   "restoreDetail, makeTrans, matteSponge, fineTune")
            ->type_name("TOOL:X,Y[,W,H]"),
    };
    // expected(1) with take_all gives one value per occurrence and keeps them all, so results()[k]
    // is the k-th use of that option.
    for (CLI::Option* o : strokeOptions)
        o->group(strokes)->take_all()->allow_extra_args(false)->expected(1);
    // The options' values in command-line order, across the four options.
    key.final_callback([&key, &s, strokeOptions] {
        // parse_order lists an option once for each occurrence, and taken counts how many of its
        // results are used. "--remove A --keep B --remove C" gives remove A, keep B, remove C, in
        // that order.
        std::map<const CLI::Option*, std::size_t> taken;
        for (const CLI::Option* o : key.parse_order())
            if (std::find(strokeOptions.begin(), strokeOptions.end(), o) != strokeOptions.end())
                s.strokes.push_back({o->get_name(), o->results().at(taken[o]++)});
    });
}
