// The Velkey plug-in of GIMP 2.10: Filters > Velkey > Chroma Key... on an RGB layer. It links
// only GIMP's non-interface library; the keying and the editing window are `velkey layer`'s.

#include "chroma_key.h"

#include <libgimp/gimp.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// This one name registers the procedure, places its menu entry and keys the data kept between
// runs, so all three uses must stay the same.
constexpr char kProcedure[] = "plug-in-velkey-chromakey";

// What "Repeat" and "Re-show" start from, kept by GIMP for its session under the procedure's
// name: the two choices, then the last parameters as a preset's text.
struct StoredChoices {
    // Stored from the outcome's result; recall turns any value but SubjectWithMatte into
    // Composite.
    gint32 result;
    gint32 newLayer;
};

// Lays out the two gint32 choices (8 bytes) followed directly by the parameters' text, with no
// terminator or length. recall takes the text's length as the stored size minus the choices, so
// 200 bytes of text are stored as 208.
void remember(const KeyOutcome& outcome) {
    const std::string& parameters = outcome.parameters;
    std::vector<char> data(sizeof(StoredChoices) + parameters.size());
    const StoredChoices choices{outcome.result, outcome.newLayer ? 1 : 0};
    std::memcpy(data.data(), &choices, sizeof choices);
    std::memcpy(data.data() + sizeof choices, parameters.data(), parameters.size());
    gimp_set_data(kProcedure, data.data(), data.size());
}

// The last run's choices and parameters; the defaults (composite, in the layer, the user
// defaults) when there was none.
KeyRequest recall() {
    KeyRequest request;
    const gint size = gimp_get_data_size(kProcedure);
    // Stored data smaller than the choices gives the defaults of a fresh KeyRequest.
    if (size < gint(sizeof(StoredChoices))) return request;
    std::vector<char> data(static_cast<std::size_t>(size));
    if (!gimp_get_data(kProcedure, data.data())) return request;
    StoredChoices choices;
    std::memcpy(&choices, data.data(), sizeof choices);
    request.result = choices.result == KeyRequest::SubjectWithMatte ? KeyRequest::SubjectWithMatte
                                                                    : KeyRequest::Composite;
    request.newLayer = choices.newLayer != 0;
    // Everything after the choices is the preset text; with exactly 8 bytes stored it is empty.
    request.presetText.assign(data.data() + sizeof choices, data.size() - sizeof choices);
    return request;
}

// Declares six parameters and no return values, for RGB images with or without alpha ("RGB*"),
// under Filters > Velkey.
void query() {
    static const GimpParamDef arguments[] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), "
                            "RUN-WITH-LAST-VALS (2) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("The layer to key")},
        {GIMP_PDB_STRING, const_cast<gchar*>("preset"),
         const_cast<gchar*>("A Velkey preset file to key with; empty: the user defaults")},
        {GIMP_PDB_INT32, const_cast<gchar*>("result"),
         const_cast<gchar*>("0: the composite; 1: the subject with its matte as the layer's "
                            "alpha (an alpha channel is added when the layer has none)")},
        {GIMP_PDB_INT32, const_cast<gchar*>("new-layer"),
         const_cast<gchar*>("0: into the layer; 1: into a new layer above it")},
    };
    gimp_install_procedure(
        kProcedure, "Key a green or blue backing out of the layer with Velkey",
        "Keys the layer's green or blue backing with Velkey: interactively in the Velkey "
        "editing window (OK puts the result back, Cancel changes nothing), or without a window "
        "with a preset file or the user defaults. The result replaces the layer (within the "
        "selection, when there is one) or goes into a new layer above it, as one undo step. "
        "RGB and RGBA layers of 8 or 16-bit integer or 32-bit float precision.",
        "Velkey", "Velkey", "2026", "Chroma _Key...", "RGB*", GIMP_PLUGIN, G_N_ELEMENTS(arguments),
        0, arguments, nullptr);
    gimp_plugin_menu_register(kProcedure, "<Image>/Filters/_Velkey");
}

void run(const gchar*, gint nparams, const GimpParam* param, gint* nreturn_vals,
         GimpParam** return_vals) {
    // Both are static because GIMP reads the return values after run returns, and values[1] points
    // into message.
    static GimpParam values[2];
    static std::string message;
    *nreturn_vals = 1;
    *return_vals = values;
    values[0].type = GIMP_PDB_STATUS;
    // Sets the status. A non-empty reason is added as a second, string return value; an empty
    // reason returns only the status.
    const auto fail = [&](GimpPDBStatusType status, const std::string& why) {
        values[0].data.d_status = status;
        if (why.empty()) return;
        message = why;
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = const_cast<gchar*>(message.c_str());
        *nreturn_vals = 2;
    };
    // run-mode, image and drawable are read in every mode, so they are checked before anything
    // else.
    if (nparams < 3) return fail(GIMP_PDB_CALLING_ERROR, "run-mode, image and drawable expected");
    const auto mode = GimpRunMode(param[0].data.d_int32);
    const gint32 image = param[1].data.d_image;
    const gint32 drawable = param[2].data.d_drawable;

    gegl_init(nullptr, nullptr);
    if (const std::string why = unsupportedDrawable(drawable); !why.empty())
        return fail(GIMP_PDB_EXECUTION_ERROR, why);

    KeyRequest request;
    switch (mode) {
    case GIMP_RUN_NONINTERACTIVE:
        if (nparams != 6)
            return fail(GIMP_PDB_CALLING_ERROR, "six arguments expected: run-mode, image, "
                                                "drawable, preset, result, new-layer");
        // Only 0 and 1 are accepted, so a wrong script argument fails rather than being read as
        // some other choice.
        if (param[4].data.d_int32 != 0 && param[4].data.d_int32 != 1)
            return fail(GIMP_PDB_CALLING_ERROR, "result is 0 (composite) or 1 (subject with "
                                                "its matte as alpha)");
        if (param[5].data.d_int32 != 0 && param[5].data.d_int32 != 1)
            return fail(GIMP_PDB_CALLING_ERROR, "new-layer is 0 (into the layer) or 1 (a new "
                                                "layer above it)");
        // A null string from the PDB counts as empty, which means the user defaults.
        request.presetFile = param[3].data.d_string ? param[3].data.d_string : "";
        request.result = param[4].data.d_int32;
        request.newLayer = param[5].data.d_int32 == 1;
        break;
    // Repeat keys without the window, using the last successful run's stored choices, or the
    // defaults when nothing is stored.
    case GIMP_RUN_WITH_LAST_VALS:
        request = recall();
        break;
    default: // interactive; "Re-show" starts from the last parameters
        request = recall();
        request.interactive = true;
        break;
    }

    gimp_progress_init(request.interactive ? "Velkey: keying in the editing window"
                                           : "Velkey: keying");
    const KeyOutcome outcome = chromaKey(image, drawable, request);
    if (outcome.status != GIMP_PDB_SUCCESS) {
        // Only a run with a user present shows the message; a script gets it as the return string.
        if (mode != GIMP_RUN_NONINTERACTIVE && !outcome.message.empty())
            gimp_message(outcome.message.c_str());
        return fail(outcome.status, outcome.message);
    }
    // Only a successful outcome is stored, so Repeat and Re-show start from the last run that
    // succeeded.
    remember(outcome);
    if (mode != GIMP_RUN_NONINTERACTIVE) gimp_displays_flush();
    values[0].data.d_status = GIMP_PDB_SUCCESS;
}

} // namespace

// No init or quit hooks: GIMP calls query to register the procedure and run for each use.
const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, query, run};

MAIN()
