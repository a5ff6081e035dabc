#pragma once
// The host object: the virtual interface the plug-in object implements and calls, with the
// host's default answers, and the host services that need no desktop: the pending error text,
// cancellation, nested progress and image scaling.

#include "framework/host/image_buffer.h"
#include "framework/host/progressor.h"
#include "framework/param/aperture_parameters.h"
#include "framework/system/progress.h"
#include "framework/system/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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

class Host : public System::Host, public ParameterHost {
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

    // --- The current picture (the adapter reads it; defaults: none) ---------------------------
    // Pixel bounds of the current version's picture at scale 1; empty while unknown.
    virtual VRect pictureBounds() { return {}; }
    // destination receives the current picture at scale s (its bounds times s, 4 channels);
    // false, destination untouched, when there is no picture.
    virtual bool fillImage(ImageBuffer& destination, float s);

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
    // Shows text under title with MsgStyle bits and returns a MsgResult. Neither MsgOk nor
    // MsgYesNo: nothing is shown, MsgOther. Default: a line "title: text" on standard error
    // and MsgOther, the answer when no panel can be shown.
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
    void checkInterrupt(std::size_t token);
    void progress(std::size_t token, std::size_t i, std::size_t n);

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
    // The run's progress bar: i of n, i <= n, called for token 0 only. Default: none.
    virtual void showProgress(std::size_t i, std::size_t n);

  private:
    std::mutex errorLock_; // guards error_ only
    std::string error_;
    std::atomic<bool> interactive_{false};
    std::atomic<bool> cancelled_{false};
    float scale_ = 1.0f;
    ProxyProgress* proxy_ = nullptr;
    Progressor progressor_;
};

} // namespace Nw::Host::Aperture
