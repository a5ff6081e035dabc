#pragma once
// The host object: the virtual interface the plug-in object implements and calls, with the
// host's default answers, and the host services that need no desktop: the pending error text,
// cancellation, nested progress and image scaling.

#include "framework/host/edit_manager.h"
#include "framework/host/image_buffer.h"
#include "framework/host/image_files.h"
#include "framework/host/progressor.h"
#include "framework/host/session_view.h"
#include "framework/param/host_parameters.h"
#include "framework/system/progress.h"
#include "framework/system/thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace Nw::Host::Aperture {

// Style bits of messageBox.
enum MsgStyle : std::uint32_t {
    MsgOk = 0x0001,       // one default button
    MsgYesNo = 0x0002,    // "Yes" (default) and "No"
    MsgCancel = 0x0004,   // adds "Cancel"
    MsgSave = 0x0080,     // alternate button "Don't Save"; with MsgOk the default is "Save"
    MsgRevert = 0x0100,   // default button "Revert"
    MsgWarning = 0x1000,  // warning panel
    MsgCritical = 0x2000, // critical panel
    MsgAlert = 0x4000,    // warning panel unless 0x8000 is also set
};

// messageBox results.
enum MsgResult : int { MsgDefault = 1, MsgOther = 2, MsgAlternate = 3 };

// Pictures laid under the render (host layers); empty when the host supplies none.
using Layers = std::vector<const ImageBuffer*>;

// A version's picture could not be read: the message is "Error reading image!", followed by
// a line with the file and the reason.
class ReadImageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
inline constexpr std::string_view kErrorReadingImage = "Error reading image!";

// How an export run ended: the session was ended (the files taken in) or cancelled.
enum class ExportEnd { Ended, Cancelled };

class Host : public System::Host, public ParameterHost, public ProxyProgress {
  public:
    Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    virtual ~Host() = default;

    // --- Parameter sets -------------------------------------------------------------------
    // An empty set bound to this host.
    virtual std::unique_ptr<Parameters> newParameters();
    // A copy of source (values and history), bound to the same host.
    virtual std::unique_ptr<Parameters> cloneParameters(const Parameters& source);
    // Declares the plug-in's parameter table into set.
    virtual void declareParameters(Parameters& set) = 0;

    // --- Rendering (defaults do nothing) ----------------------------------------------------
    // Called once at the start of an export run.
    virtual void beginBatch() {}
    // Its two results are handed to prepareRender.
    virtual std::pair<double, double> beginRender(Parameters& set, const VRect& region);
    virtual void prepareRender(Parameters& set, const VRect& region,
                               std::pair<double, double> prepared);
    virtual void render(Parameters& set, const ImageBuffer& source, ImageBuffer& output,
                        const VRect& region, const Layers& layers);
    // beginRender, prepareRender and render in that order.
    virtual void renderRegion(Parameters& set, const ImageBuffer& source, ImageBuffer& output,
                              const VRect& region, const Layers& layers);
    // The source area a render of outputRegion needs; the host's answer is outputRegion.
    virtual VRect inputRegion(Parameters& set, const VRect& outputRegion,
                              const VRect& pictureBounds);

    // --- The edit session (session.cpp) -------------------------------------------------------
    // Starts a session on the edit manager's selected versions, with the calling thread as
    // the main thread: one unprepared entry per version, version 0 current with its
    // parameter set, loaded into the engine state. Nothing is owned; view may be null (no
    // panels: messages go to standard error).
    void beginSession(EditManager& editManager, ImageFiles& files, SessionView* view);
    // The session's edit manager; main thread only (throws Nw::Exception elsewhere).
    EditManager& editManager() const;
    std::size_t versionCount() const { return versions_.size(); }
    std::size_t currentVersion() const { return current_; }
    // A version's editable file; empty until prepared.
    const std::string& versionPath(std::size_t index) const;
    // Whether the last export run wrote the version's file.
    bool versionWritten(std::size_t index) const;
    // The parameter set the window shows: the current version's.
    Parameters& currentParameters();

    // Asks the edit manager for the version's editable file, once. Main thread only.
    void prepareEditable(std::size_t index);
    // Opens the version's editable file (preparing it first when needed) and, for the current
    // version, records its bounds. Throws ReadImageError when the file is not a readable
    // picture.
    ImageFileInfo readImage(std::size_t index);
    // Replaces the version's editable file with image, keeping its type and metadata. On
    // failure adds "Error writing image: <path>" to the pending error; the run goes on with
    // the other versions.
    void writeImage(std::size_t index, const ImageBuffer& image);

    // Creates the version's parameter set when missing (declared, user defaults loaded, then
    // the current set's values copied in when sets are per version) and returns it.
    Parameters& ensureParameterSet(std::size_t index);
    // Makes index the current version: the shown set object takes its values (the previous
    // values move to a clone), the bounds are forgotten and beginBatch is called.
    void switchVersion(std::size_t index);
    void loadDefaults(Parameters& set);
    void saveDefaults(const Parameters& set);
    // Applies set to the engine state when a session begins. Default: nothing.
    virtual void loadEngineState(Parameters&) {}
    // Cancel in the window: the session ends without changes. Main thread only.
    void cancelSession();

    // --- The current picture ------------------------------------------------------------------
    // Pixel bounds of the current version's picture at scale 1; empty while unknown.
    virtual VRect pictureBounds();
    // destination receives the current picture at scale s (its bounds times s, 4 channels):
    // 8-bit while interactive, else the file's depth; alpha when the file has it or previews
    // need it. False, destination untouched, when there is no picture. Throws like readImage.
    // Outside the editing window a fill at scale 1 in the picture's own format hands over the
    // picture read instead of a copy (the export asks once per picture).
    virtual bool fillImage(ImageBuffer& destination, float s);

    // --- The export run (export_run.cpp) ---------------------------------------------------------
    // Prepares every version, saves the current set to the user defaults, then renders and
    // writes every version in tiles on a thread of its own with progress, and finally ends the
    // edit session, or cancels it when the user cancelled, a write failed or the run failed.
    // Main thread only.
    ExportEnd exportAll();
    // Exported files keep the render's alpha (the keyed subject with its matte), instead of
    // having alpha only when the source had it.
    void setTransparentExport(bool on) { transparentExport_ = on; }
    bool transparentExport() const { return transparentExport_; }
    // Exported files hold the matte alone: the render's alpha as a one-channel grey picture at
    // the source's depth, instead of the composite.
    void setMatteExport(bool on) { matteExport_ = on; }
    bool matteExport() const { return matteExport_; }

    // --- Host answers ---------------------------------------------------------------------
    virtual std::string vendorIdentifier() const { return "org.velkey"; }
    virtual std::string vendorName() const { return "Velkey"; }
    virtual std::string hostCode() const { return "_AP"; }
    // Editable versions keep the source's file format and export buffers its depth.
    virtual bool keepsSourceDepth() const { return true; }
    // All selected versions are processed.
    virtual bool processesAllVersions() const { return true; }
    // One parameter set per version (host: one set for all).
    virtual bool perVersionParameters() const { return false; }
    // Preview buffers always carry alpha when true.
    virtual bool isInteractive() const { return false; }
    // Whether the export works in tiles.
    virtual bool tiledExport() const { return true; }
    // Export tile size; width and height arrive holding a proposal. Without tiles: the region.
    virtual void tileSize(const VRect& region, std::int32_t& width, std::int32_t& height);

    // --- ParameterHost ----------------------------------------------------------------------
    bool needsRebuild(const Param::Parameters& set) const override;
    void rebuild(Param::Parameters& set, Param::Index index) override;
    double imageScale() const override { return scale_; }

    // --- Messages ---------------------------------------------------------------------------
    // Shows text under title with MsgStyle bits and returns a MsgResult; from any thread.
    // Neither MsgOk nor MsgYesNo: nothing is shown, MsgOther. The session's view shows it on
    // the main thread; without a view a line "title: text" goes to standard error and the
    // answer is MsgOther, as when no panel can be shown.
    virtual int messageBox(std::string_view text, std::string_view title, std::uint32_t style);

    // The pending error text, lines joined by "\n"; safe from any thread.
    void addError(std::string_view text);
    std::string takeError();
    // Shows the pending error, if any, titled "Error".
    void reportError();

    // --- Cancellation and progress ------------------------------------------------------------
    // Throw Nw::Interrupted on every token once cancel() was called, except while interactive
    // (previews), where they only forward to the installed proxy, if any. progress maps (i, n)
    // through the stages and only token 0 shows the result (showProgress).
    void checkInterrupt(std::size_t token) override;
    void progress(std::size_t token, std::size_t i, std::size_t n) override;

    void cancel() { cancelled_ = true; }
    void clearCancel() { cancelled_ = false; }
    bool cancelled() const { return cancelled_; }
    // Set while the edit window is open.
    void setInteractive(bool on) { interactive_ = on; }
    bool interactive() const { return interactive_; }
    // The preview's progress while interactive; not owned, null for none.
    void setProxyProgress(ProxyProgress* proxy) { proxy_ = proxy; }
    Progressor& progressor() { return progressor_; }

    // --- Images -----------------------------------------------------------------------------
    // The current image scale: 1.0 at full size; the viewer writes its render scale here.
    float scale() const { return scale_; }
    void setScale(float s) { scale_ = s; }
    // See Nw::Host::scaleImage.
    void scaleImage(ImageBuffer& destination, const ImageBuffer& source, const VRect& region,
                    double factor) const;

  protected:
    // The run's progress bar: i of n, i <= n, called for token 0 only. Default: the view's.
    virtual void showProgress(std::size_t i, std::size_t n);

  private:
    bool onMainThread() const { return std::this_thread::get_id() == mainThread_; }
    // Runs fn on the main thread (through the view from other threads) and passes its
    // exception on; without a view, on the calling thread.
    void performOnMain(const std::function<void()>& fn);
    std::size_t setIndex(std::size_t version) const;
    // The current version's picture as read, kept while it stays current.
    const ImageBuffer& currentPicture();
    void exportRun();
    void exportVersion(std::size_t index);

    EditManager* editManager_ = nullptr;
    ImageFiles* files_ = nullptr;
    SessionView* view_ = nullptr;
    std::thread::id mainThread_;
    std::vector<std::string> versions_; // editable file paths; empty until prepared
    std::vector<bool> written_;
    std::vector<std::unique_ptr<Parameters>> parameterSets_;
    std::size_t current_ = 0;
    VRect bounds_;
    bool boundsKnown_ = false;
    ImageBuffer picture_;
    std::size_t pictureVersion_ = SIZE_MAX; // whose picture picture_ holds
    bool failed_ = false;                   // the export run ended on an error
    bool transparentExport_ = false;
    bool matteExport_ = false;
    bool defaultsWarned_ = false; // about stored defaults of the wrong kind

    std::mutex errorLock_; // guards error_ only
    std::string error_;
    std::atomic<bool> interactive_{false};
    std::atomic<bool> cancelled_{false};
    float scale_ = 1.0f;
    ProxyProgress* proxy_ = nullptr;
    Progressor progressor_;
};

} // namespace Nw::Host::Aperture
