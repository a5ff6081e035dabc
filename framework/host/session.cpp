// The edit session: versions and their editable files, their pictures and their parameter
// sets.

#include "framework/host/host_object.h"

#include "framework/host/convert_depth.h"
#include "framework/host/scale_image.h"
#include "framework/host/user_defaults.h"
#include "framework/system/exceptions.h"

#include <cmath>
#include <exception>

namespace Nw::Host::Aperture {

void Host::beginSession(EditManager& editManager, ImageFiles& files, SessionView* view) {
    editManager_ = &editManager;
    files_ = &files;
    view_ = view;
    // Set before switchVersion below: creating the first parameter set loads user defaults through
    // editManager(), which refuses any other thread.
    mainThread_ = std::this_thread::get_id();
    current_ = 0;
    setScale(1.0f);
    interactive_ = false;
    cancelled_ = false;
    boundsKnown_ = false;
    defaultsWarned_ = false;
    picture_.reset();
    pictureVersion_ = SIZE_MAX;

    const std::size_t selected = editManager.selectedVersionIds().size();
    if (selected == 0) throw Exception("beginSession", "no versions are selected");
    // Hosts that process only one version keep a single entry whatever the selection size.
    const std::size_t count = processesAllVersions() ? selected : 1;
    versions_.assign(count, {});
    written_.assign(count, false);
    parameterSets_.clear();
    // One slot per version, or one shared slot that setIndex maps every version to.
    parameterSets_.resize(perVersionParameters() ? count : 1);
    // current_ is already 0, so this only creates set 0 and returns before reaching beginBatch.
    switchVersion(0);
    loadEngineState(currentParameters());
}

EditManager& Host::editManager() const {
    if (editManager_ == nullptr) throw Exception("editManager", "no edit session");
    if (!onMainThread()) throw Exception("editManager", "called off the main thread");
    return *editManager_;
}

void Host::performOnMain(const std::function<void()>& fn) {
    // Runs fn directly on the main thread or without a view; otherwise any exception fn throws is
    // caught inside the call handed to the view and rethrown here on the calling thread.
    if (onMainThread() || view_ == nullptr) return fn();
    std::exception_ptr failure;
    view_->performOnMainThread([&] {
        try {
            fn();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
}

const std::string& Host::versionPath(std::size_t index) const {
    return versions_.at(index);
}

bool Host::versionWritten(std::size_t index) const {
    return written_.at(index);
}

std::size_t Host::setIndex(std::size_t version) const {
    return perVersionParameters() ? version : 0;
}

Parameters& Host::currentParameters() {
    return ensureParameterSet(current_);
}

void Host::prepareEditable(std::size_t index) {
    // A prepared version returns at once; only an empty path asks the edit manager.
    if (!versions_.at(index).empty()) return;
    EditManager& manager = editManager();
    const std::vector<std::string> ids = manager.selectedVersionIds();
    if (index >= ids.size()) throw Exception("prepareEditable", "the version is not selected");
    const std::vector<std::string> editable =
        manager.editableVersionsOfVersions({ids[index]}, true);
    if (editable.empty()) throw Exception("prepareEditable", "no editable version was made");
    versions_[index] = manager.pathOfEditableFileForVersion(editable.front());
}

ImageFileInfo Host::readImage(std::size_t index) {
    // prepareEditable needs the main thread for editManager(), so callers on export threads go
    // through performOnMain.
    if (versions_.at(index).empty()) performOnMain([&] { prepareEditable(index); });
    const std::string& path = versions_[index];
    ImageFileInfo info;
    try {
        info = files_->info(path);
    } catch (const Exception& e) {
        // The reader's detail becomes the second line under the fixed header.
        throw ReadImageError(std::string(kErrorReadingImage) + "\n" + e.message);
    }
    // Only the current version's size is kept, since pictureBounds reports that one.
    if (index == current_) {
        bounds_ = {0, 0, info.width, info.height};
        boundsKnown_ = true;
    }
    return info;
}

const ImageBuffer& Host::currentPicture() {
    if (pictureVersion_ == current_) return picture_;
    // The old picture is dropped first; pictureVersion_ still differs from current_, so a failed
    // read is retried on the next call.
    picture_.reset();
    readImage(current_);
    const std::string& path = versions_[current_];
    try {
        picture_ = files_->read(path);
    } catch (const Exception& e) {
        throw ReadImageError(std::string(kErrorReadingImage) + "\n" + e.message);
    }
    pictureVersion_ = current_;
    bounds_ = picture_.bounds(); // the pixels decide, should the file have changed meanwhile
    return picture_;
}

VRect Host::pictureBounds() {
    if (!boundsKnown_ && files_ != nullptr) {
        try {
            readImage(current_);
        } catch (const ReadImageError&) {
            return {};
        }
    }
    return bounds_;
}

bool Host::fillImage(ImageBuffer& destination, float s) {
    if (files_ == nullptr) return false;
    // The test !(s > 0) also rejects NaN.
    if (!(s > 0) || !std::isfinite(s)) throw Exception("fillImage", "the scale is not positive");
    const ImageBuffer& picture = currentPicture();
    // The depth is 8 bits while interactive or when the source depth is not kept; otherwise it is
    // the file's depth, e.g. 16 for a 16-bit file.
    const int bits = interactive() || !keepsSourceDepth() ? 8 : picture.bitsPerChannel();
    const bool alpha = picture.hasAlpha() || isInteractive();
    if (s == 1.0f && bits == picture.bitsPerChannel() && alpha == picture.hasAlpha() &&
        !interactive()) {
        // The export's full-size fill, once per picture: the picture itself, not a copy.
        destination = std::move(picture_);
        // picture_ was moved out, so the cache is marked empty and the next fill reads the file
        // again.
        pictureVersion_ = SIZE_MAX;
        return true;
    }
    // Truncated: a 1001-pixel-wide picture at scale 0.5 gives 500 columns.
    const VRect region{0, 0, std::int32_t(double(picture.bounds().width()) * s),
                       std::int32_t(double(picture.bounds().height()) * s)};
    ImageBuffer scaled;
    // The reduction to an analysis or preview picture reads the whole picture: on every
    // processor.
    if (s != 1.0f) Nw::Host::scaleImage(scaled, picture, region, s, this);
    ImageBuffer filled;
    filled.allocate(region, bits, 4, alpha);
    // filled always has four channels at the chosen depth and alpha; at scale 1 the unscaled
    // picture is converted directly.
    convertDepth(s != 1.0f ? scaled : picture, filled);
    filled.setScale(s);
    destination = std::move(filled);
    return true;
}

void Host::writeImage(std::size_t index, const ImageBuffer& image) {
    const std::string& path = versions_.at(index);
    // An unprepared version is skipped, and its written flag stays false.
    if (path.empty()) return;
    try {
        files_->write(path, image);
        // Marked only after write returns, so a failed write never counts as written.
        written_[index] = true;
    } catch (const Exception& e) {
        // This picture only: the others are still written, as with a picture that cannot be read.
        addError("Error writing image: " + path);
        addError(e.message);
    }
}

Parameters& Host::ensureParameterSet(std::size_t index) {
    // Without per-version sets every index maps to slot 0, so all versions share one set.
    std::unique_ptr<Parameters>& slot = parameterSets_.at(setIndex(index));
    if (!slot) {
        slot = newParameters();
        declareParameters(*slot);
        loadDefaults(*slot);
        const std::unique_ptr<Parameters>& shown = parameterSets_[setIndex(current_)];
        // The shown set's values are copied over the defaults just loaded, so a new version starts
        // from what the window shows.
        if (perVersionParameters() && index != current_ && shown) *slot = *shown;
    }
    return *slot;
}

void Host::switchVersion(std::size_t index) {
    const bool perVersion = perVersionParameters();
    std::unique_ptr<Parameters>& shown = parameterSets_[setIndex(current_)];
    // The shown set is notified before any of its values can move.
    if (perVersion && shown) shown->allWillChange();
    ensureParameterSet(index);
    // For the same version, or a host that processes one version, nothing past creating the set
    // changes.
    if (index == current_ || !processesAllVersions()) return;
    if (perVersion) {
        // The shown set object stays shown with the target's values; the values it held move
        // to a clone at the previous index.
        std::unique_ptr<Parameters> previous = cloneParameters(*shown);
        *shown = *parameterSets_[index];
        parameterSets_[index] = std::move(shown);
        // shown refers to slot current_, which the move just emptied; the clone of its old values
        // refills it.
        parameterSets_[current_] = std::move(previous);
    }
    current_ = index;
    // The bounds and the cached picture belong to the previous version.
    boundsKnown_ = false;
    picture_.reset();
    pictureVersion_ = SIZE_MAX;
    if (perVersion) parameterSets_[current_]->allChanged();
    beginBatch();
}

void Host::loadDefaults(Parameters& set) {
    const std::vector<std::string> wrongKind = loadUserDefaults(set, editManager());
    if (wrongKind.empty() || defaultsWarned_) return;
    defaultsWarned_ = true; // once a session: every parameter set reads the same store
    std::string names;
    for (const std::string& name : wrongKind)
        names += (names.empty() ? "\"" : ", \"") + name + "\"";
    messageBox("stored user defaults of the wrong kind are not used: " + names, "warning",
               MsgOk | MsgWarning);
}

void Host::saveDefaults(const Parameters& set) {
    saveUserDefaults(set, editManager());
}

void Host::cancelSession() {
    editManager().cancelEditSession();
}

} // namespace Nw::Host::Aperture
