/*
 * Prepares the parameter set for a keying run without a window, then loads the pictures that set
 * names and reports each one that cannot be read.
 */
#include "hostapp/run_parameters.h"

#include "framework/param/preset.h"
#include "hostapp/command_messages.h"
#include "plugin/automask.h"
#include "plugin/parameters.h"

#include <string>
#include <vector>

void startRunParameters(Nw::Host::Aperture::Parameters& set,
                        Nw::Host::Aperture::EditManager& library,
                        const std::optional<std::filesystem::path>& preset) {
    // Presets and user defaults written before the two parameters existed keep the classic
    // mask and the keyed colour they were made with.
    if (!preset && !library.userDefaultsObjectForKey(set.param(kParamKeyData).name)) {
        set.setInt(int(AutoMaskMethod::kGuided), kParamAutomaskMethod);
        set.setInt(1, kParamEdgeColour);
        // Marks every parameter changed after the two direct sets.
        set.allChanged();
    }
    if (preset) {
        // The preset is checked before loadPreset touches set.
        Nw::Host::Param::checkPresetFile(set, *preset);
        set.loadPreset(*preset);
    }
}

bool loadRunPictures(VelkeyApertureEditPlugin::Effect& effect,
                     const Nw::Host::Aperture::Parameters& set) {
    // Returns the paths that failed; the run succeeds only when the list is empty.
    const std::vector<std::string> unreadable = effect.loadBatchPictures(set);
    for (const std::string& path : unreadable)
        say(path + ": cannot be read as a picture (backdrop or overlay)");
    return unreadable.empty();
}
