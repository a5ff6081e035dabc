#pragma once
// The plug-in's one operation: a layer keyed by `velkey layer` and put back into the image as
// one undo step, into the layer or into a new layer above it.

#include <libgimp/gimp.h>

#include <string>

// What a run is asked to do.
struct KeyRequest {
    enum Result { Composite = 0, SubjectWithMatte = 1 };
    int result = Composite; // SubjectWithMatte: the matte as the layer's alpha
    bool newLayer = false;  // the result into a new layer above the drawable
    bool interactive = false;
    std::string presetFile; // parameters to start from; empty with presetText: user defaults
    std::string presetText; // the same, as a preset's text (remembered from the last run)
};

// How a run ended; message says why when it failed.
struct KeyOutcome {
    GimpPDBStatusType status = GIMP_PDB_EXECUTION_ERROR;
    std::string message;
    std::string parameters; // the parameters keyed with, as a preset's text, once written
    KeyRequest::Result result = KeyRequest::Composite; // what the layer got, as chosen
    bool newLayer = false;                             // and where
};

// Why drawable cannot be keyed, or empty: RGB or RGBA of 8 or 16-bit integer or 32-bit float
// samples.
std::string unsupportedDrawable(gint32 drawable);

// Keys drawable of image as asked; the image is changed only when the run succeeds. An
// interactive run asks for the result and a new layer in the window, starting from the
// request's.
KeyOutcome chromaKey(gint32 image, gint32 drawable, const KeyRequest& request);
