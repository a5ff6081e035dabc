/*
 * Writes the drawable's pixels to a TIFF in a private folder and runs velkey on it, with arguments
 * built from the request. The keyed TIFF is then loaded back, either into a new layer or through
 * the drawable's shadow buffer. The image is touched only after velkey succeeds and its output's
 * shape has been read, and all image changes form one undo group. Any exception is caught in
 * chromaKey, which copies its text into message and leaves status at the execution-error default.
 * A cancel returns GIMP_PDB_CANCEL without a message.
 */
#include "chroma_key.h"

#include "layer_tiff.h"
#include "private_folder.h"
#include "velkey_process.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

// The image's changes between the two calls are one undo step, whatever leaves the scope.
class UndoGroup {
  public:
    explicit UndoGroup(gint32 image) : image_(image) { gimp_image_undo_group_start(image_); }
    // Ending in the destructor closes the group even when loading the result throws part way.
    ~UndoGroup() { gimp_image_undo_group_end(image_); }
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

  private:
    gint32 image_;
};

std::string readText(const std::string& file) {
    // Binary mode keeps the text byte for byte, line endings included.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    // The flush is checked, so a preset that cannot be written stops the run before velkey is
    // started.
    if (!out.flush()) throw std::runtime_error(file + ": cannot be written");
}

// The keyed picture as a new layer above drawable, at its place.
void putIntoNewLayer(gint32 image, gint32 drawable, const std::string& file, int channels) {
    // The name is allocated and freed with g_free; a null name falls back to "Layer". "Background"
    // becomes "Background (Velkey)".
    gchar* name = gimp_item_get_name(drawable);
    const std::string layerName = std::string(name ? name : "Layer") + " (Velkey)";
    g_free(name);
    // The layer matches the drawable's size and gets alpha only when the keyed file has four
    // channels, so readLayerTiff's channel check passes.
    const gint32 layer = gimp_layer_new(
        image, layerName.c_str(), gimp_drawable_width(drawable), gimp_drawable_height(drawable),
        channels == 4 ? GIMP_RGBA_IMAGE : GIMP_RGB_IMAGE, 100.0, GIMP_LAYER_MODE_NORMAL);
    if (layer < 0) throw std::runtime_error("a new layer cannot be made");
    gint x = 0, y = 0;
    gimp_drawable_offsets(drawable, &x, &y);
    gimp_layer_set_offsets(layer, x, y);
    if (!gimp_image_insert_layer(image, layer, gimp_item_get_parent(drawable),
                                 gimp_image_get_item_position(image, drawable)))
        throw std::runtime_error("the new layer cannot be added to the image");
    GeglBuffer* buffer = gimp_drawable_get_buffer(layer);
    // The buffer reference is released on both the failing and the normal path.
    try {
        readLayerTiff(file, buffer, gimp_drawable_get_format(layer));
    } catch (...) {
        g_object_unref(buffer);
        throw;
    }
    g_object_unref(buffer);
    gimp_drawable_update(layer, 0, 0, gimp_drawable_width(layer), gimp_drawable_height(layer));
}

// The keyed picture into drawable through its shadow buffer, so the selection, when there is
// one, limits the change as it does for GIMP's own filters.
void putIntoLayer(gint32 drawable, const std::string& file, int channels) {
    // A four-channel result needs alpha in the layer; without it, the channel check in
    // readLayerTiff fails.
    if (channels == 4 && !gimp_drawable_has_alpha(drawable) && !gimp_layer_add_alpha(drawable))
        throw std::runtime_error("an alpha channel cannot be added to the layer");
    GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(drawable);
    try {
        readLayerTiff(file, shadow, gimp_drawable_get_format(drawable));
    } catch (...) {
        g_object_unref(shadow);
        throw;
    }
    // Flushed before the merge, so the merge sees every written pixel. Merging with TRUE records
    // the change for undo.
    gegl_buffer_flush(shadow);
    g_object_unref(shadow);
    gimp_drawable_merge_shadow(drawable, TRUE);
    gimp_drawable_update(drawable, 0, 0, gimp_drawable_width(drawable),
                         gimp_drawable_height(drawable));
}

// The window's answers, "transparent 0|1" and "new-layer 0|1" lines, into outcome.
void chosen(const std::string& output, KeyOutcome& outcome) {
    std::istringstream lines(output);
    std::string name;
    int value = 0;
    // Reads name and value pairs until one fails to parse. Unknown names are skipped, and a later
    // line overrides an earlier one. "transparent 1 new-layer 0" gives SubjectWithMatte and no new
    // layer.
    while (lines >> name >> value) {
        if (name == "transparent")
            outcome.result = value ? KeyRequest::SubjectWithMatte : KeyRequest::Composite;
        else if (name == "new-layer")
            outcome.newLayer = value != 0;
    }
}

} // namespace

std::string unsupportedDrawable(gint32 drawable) {
    // An empty return means supported. A non-empty return names the first check that failed: layer
    // type and RGB first, then sample precision.
    if (!gimp_item_is_layer(drawable) || !gimp_drawable_is_rgb(drawable))
        return "Velkey keys RGB and RGBA layers; choose a layer of an RGB image";
    // tiffBits returns 0 for any component type other than u8, u16 or float.
    if (tiffBits(gimp_drawable_get_format(drawable)) == 0)
        return "Velkey keys images of 8 or 16-bit integer or 32-bit floating point precision; "
               "convert this one in Image > Precision";
    return {};
}

KeyOutcome chromaKey(gint32 image, gint32 drawable, const KeyRequest& request) {
    KeyOutcome outcome;
    try {
        const PrivateFolder folder;
        const std::string in = folder.file("layer.tif"), out = folder.file("keyed.tif");
        const std::string used = folder.file("used.preset");
        GeglBuffer* buffer = gimp_drawable_get_buffer(drawable);
        try {
            writeLayerTiff(buffer, gimp_drawable_get_format(drawable), in);
        } catch (...) {
            g_object_unref(buffer);
            throw;
        }
        g_object_unref(buffer);

        // --params-out makes velkey write the parameters it used; they are read back into
        // outcome.parameters at the end.
        std::vector<std::string> args{"layer", in, out, "--params-out", used, "--quiet"};
        // Preset text takes precedence over a preset file. It is written to a file because velkey
        // is given a path.
        if (!request.presetText.empty()) {
            const std::string preset = folder.file("last.preset");
            writeText(preset, request.presetText);
            args.insert(args.end(), {"--preset", preset});
        } else if (!request.presetFile.empty()) {
            args.insert(args.end(), {"--preset", request.presetFile});
        }
        if (request.result == KeyRequest::SubjectWithMatte) args.push_back("--transparent");
        if (request.interactive) {
            args.insert(args.end(), {"--interactive", "--layer-choices"});
            if (request.newLayer) args.push_back("--new-layer");
        }

        const VelkeyEnd end = runVelkey(args);
        if (end.kind == VelkeyEnd::Cancelled) {
            outcome.status = GIMP_PDB_CANCEL;
            return outcome;
        }
        if (end.kind == VelkeyEnd::Failed) {
            outcome.message = end.message;
            return outcome;
        }
        // The request's choices are the defaults, and an interactive run's answers override them.
        outcome.result = KeyRequest::Result(request.result);
        outcome.newLayer = request.newLayer;
        if (request.interactive) chosen(end.output, outcome);
        // The output's shape is read before the undo group opens, so an unreadable or malformed
        // result fails before the image changes.
        const int channels = readTiffShape(out).channels;
        {
            const UndoGroup group(image);
            if (outcome.newLayer)
                putIntoNewLayer(image, drawable, out, channels);
            else
                putIntoLayer(drawable, out, channels);
        }
        outcome.parameters = readText(used);
        outcome.status = GIMP_PDB_SUCCESS;
    } catch (const std::exception& e) {
        outcome.message = e.what();
    }
    return outcome;
}
