/*
 * Turns the stroke options into picture strokes, keys the first picture with them, and saves the
 * parameters as a preset. parseStrokes takes each stroke's tool from its option, or from the TOOL
 * label of --stroke through sampleToolMode, and reads its place through parsePlace. keyWithStrokes
 * keys the picture with the set, then applies the strokes through the effect's bridge in the given
 * order. saveKeyPreset works on a clone, so the caller's set stays as it was. keyWithStrokes names
 * a failing stroke through args[i], so strokes must line up with args index for index, as
 * parseStrokes(args) yields them.
 */
#include "hostapp/first_picture_key.h"

#include "framework/system/exceptions.h"
#include "plugin/parameters.h"

#include <charconv>

namespace {

// "X,Y" or "X,Y,W,H": whole numbers, X and Y from 0, W and H from 1.
bool parsePlace(std::string_view text, PictureStroke& stroke, bool boxOnly) {
    // v holds up to four numbers and n counts those read: "10,20" gives v = {10, 20} and n = 2,
    // the loop stopping at the end of the text.
    int v[4] = {};
    int n = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (n < 4) {
        const auto [next, ec] = std::from_chars(p, end, v[n]);
        // from_chars takes a leading minus but no plus or space, so "-1" is read and then refused
        // here; an empty field as in "10,20," and a number too large for int also end here.
        if (ec != std::errc() || v[n] < 0) return false;
        ++n;
        p = next;
        if (p == end) break;
        if (*p++ != ',') return false;
    }
    // After four numbers the loop stops with text still left when more follow, so "1,2,3,4,5"
    // fails here; a bare point fails for the box-only options.
    if (p != end || (n != 2 && n != 4) || (boxOnly && n != 4)) return false;
    // A box must be at least 1 x 1, while a point leaves width and height at 0.
    if (n == 4 && (v[2] < 1 || v[3] < 1)) return false;
    stroke.x = v[0];
    stroke.y = v[1];
    stroke.width = n == 4 ? v[2] : 0;
    stroke.height = n == 4 ? v[3] : 0;
    return true;
}

// The option and its value as typed, e.g. "--remove 1,2,3", so that an error names what the user
// wrote.
std::string given(const StrokeArg& a) {
    return a.option + " " + a.value;
}

} // namespace

std::vector<PictureStroke> parseStrokes(const std::vector<StrokeArg>& args) {
    std::vector<PictureStroke> strokes;
    for (const StrokeArg& a : args) {
        PictureStroke s;
        std::string_view place = a.value;
        bool boxOnly = true;
        // Only --pick-backing and --stroke accept a point; --remove and --keep need a whole box.
        if (a.option == "--pick-backing") {
            s.toolMode = VelkeyWrapper::kSelectBackground;
            boxOnly = false;
        } else if (a.option == "--remove") {
            s.toolMode = VelkeyWrapper::kCleanBackground;
        } else if (a.option == "--keep") {
            s.toolMode = VelkeyWrapper::kCleanForeground;
        } else {
            // "cleanBG:1,2,3,4" splits at its first colon into the label and "1,2,3,4"; a missing
            // colon or an unknown label throws before place is shortened.
            const std::size_t colon = place.find(':');
            const std::optional<int> mode = colon == std::string_view::npos
                                                ? std::nullopt
                                                : sampleToolMode(place.substr(0, colon));
            if (!mode)
                throw Nw::Exception(given(a),
                                    "TOOL is one of select, cleanBG, cleanFG, spillMinus, "
                                    "spillSponge, restoreDetail, makeTrans, matteSponge, fineTune");
            s.toolMode = *mode;
            place.remove_prefix(colon + 1);
            boxOnly = false;
        }
        if (!parsePlace(place, s, boxOnly))
            throw Nw::Exception(given(a), boxOnly ? "expected X,Y,W,H in picture pixels"
                                                  : "expected X,Y or X,Y,W,H in picture pixels");
        strokes.push_back(s);
    }
    return strokes;
}

// Keys the picture first, so that the strokes refine the set's own key, then applies them in
// order. A false result from applyPictureStroke is reported as the stroke lying outside the
// picture, with its size.
void keyWithStrokes(VelkeyPlugin<Nw::Host::Aperture::Host>& effect,
                    Nw::Host::Aperture::Parameters& set, const Nw::Host::ImageBuffer& picture,
                    const std::vector<StrokeArg>& args, const std::vector<PictureStroke>& strokes) {
    effect.keyPicture(set, picture);
    for (std::size_t i = 0; i < strokes.size(); ++i)
        if (!applyPictureStroke(effect.bridge, picture, strokes[i]))
            throw Nw::Exception(given(args[i]),
                                "outside the first picture (" +
                                    std::to_string(picture.bounds().width()) + " x " +
                                    std::to_string(picture.bounds().height()) + " pixels)");
    // The stroke's key as the window records it: the three key texts from the key records.
    for (const Nw::Host::Param::Index i : {kParamKeyData, kParamEdgeData, kParamBodyData})
        set.valueWillChange(i);
    // Switching the automatic mask off only after the key texts are recorded keeps the later
    // pictures from finding their own key in place of the strokes' key.
    set.setBool(false, kParamAutomaskEnable);
    set.valueChanged(kParamAutomaskEnable); // the bridge's switch too, which the run reads back
}

void saveKeyPreset(VelkeyPlugin<Nw::Host::Aperture::Host>& effect,
                   const Nw::Host::Aperture::Parameters& set, const std::filesystem::path& file) {
    // The clone takes the key marking and the mask switch, so the set the run keys with is left
    // untouched.
    const std::unique_ptr<Nw::Host::Aperture::Parameters> saved = effect.cloneParameters(set);
    saved->allWillChange(); // what the keying state holds, the key included
    saved->setBool(false, kParamAutomaskEnable);
    saved->savePreset(file, kVelkeyTitle, kVelkeyVersion);
}
