#include "hostapp/key_setting_options.h"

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
    key.add_flag("--adjust-lighting", s.adjustLighting,
                 "Even out an unevenly lit backing, over a GRID x GRID grid, 2-100 (\"adjust\n"
                 "lighting\" on, \"adjust lighting grid\"; the value needs the = form)")
        ->type_name("[=GRID]")
        ->group(group);
    key.add_option("--automask-radius", s.automaskRadius,
                   "How far the automatic mask reaches into the backing, 0-100 (\"automask\n"
                   "radius\" with \"enable automask\" on)")
        ->type_name("N")
        ->group(group);
    key.add_option("--set", s.assignments,
                   "Set any parameter by name, as a line of a preset file would (choices also\n"
                   "by item label; texts may go without quotes); repeatable, applied last")
        ->type_name("\"NAME=VALUE\"")
        ->take_all()
        ->allow_extra_args(false)
        ->group(group);
}
