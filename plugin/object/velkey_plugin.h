#pragma once
// The effect: the host object the adapter creates for an editing session or a batch. It
// declares the parameters, prepares each render (picture lists, scale to fit, the automatic
// mask), tells the host which source area a render needs, and renders.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/host/host.h"
#include "plugin/bridge/bridge.h"
#include "plugin/edge_colour.h"
#include "plugin/parameters.h"
#include "plugin/pictures/loader.h"
#include "plugin/render/adjust_lighting.h"

template <class HostBase> class VelkeyPlugin;

template <> class VelkeyPlugin<Nw::Host::Aperture::Host> : public Nw::Host::Aperture::Host {
  public:
    using Parameters = Nw::Host::Aperture::Parameters;
    using ImageBuffer = Nw::Host::ImageBuffer;
    using VRect = Nw::Host::VRect;
    using PluginParameters = VelkeyParameters<Parameters, VelkeyPlugin>;

    // Sets the engine's thread count to the job runner's.
    VelkeyPlugin();
    ~VelkeyPlugin() override;

    // A VelkeyParameters bound to this object and its bridge, with an empty table.
    std::unique_ptr<Parameters> newParameters() override;
    std::unique_ptr<Parameters> cloneParameters(const Parameters& source) override;
    // The effect's parameters.
    void declareParameters(Parameters& set) override;

    // Drops the analysis image and the lighting cache; re-arms the automatic mask and the fit.
    void beginBatch() override;
    // Batch: applies the set to the bridge. Fetches the analysis image when the automatic mask
    // or adjust lighting needs it, loads the picture lists and fits the backdrop.
    std::pair<double, double> beginRender(Parameters& set, const VRect& region) override;
    // Runs the automatic mask when it was just switched on, or, in the editing window, when one
    // of its settings changed.
    void prepareRender(Parameters& set, const VRect& region,
                       std::pair<double, double> prepared) override;
    // Prefills the output by mask mode and runs the pipeline of the output's depth.
    void render(Parameters& set, const ImageBuffer& source, ImageBuffer& output,
                const VRect& region, const Nw::Host::Aperture::Layers& layers) override;
    // The output region widened by what the soften matte and the light wrap reach, mapped back
    // through the foreground transform, within the picture.
    VRect inputRegion(Parameters& set, const VRect& outputRegion,
                      const VRect& pictureBounds) override;

    // Loads the backdrop and overlay pictures a batch render of set draws, on the calling thread
    // (the picture loader belongs to the main thread); the renders then find them loaded.
    // Returns the listed files that could not be read as pictures, in list order.
    std::vector<std::string> loadBatchPictures(const Parameters& set);

    // The key a batch render of picture begins with, left in the bridge: the set applied, then,
    // while the automatic mask is enabled, the mask found on picture's analysis image as the
    // export would find it. For keys made on a first picture without a window.
    void keyPicture(Parameters& set, const ImageBuffer& picture);

    // Applies the set to the bridge.
    void loadEngineState(Parameters& set) override;

    // One parameter set per version, as the editing window keeps them; a batch that gives every
    // picture the same parameters shares one set instead. Chosen before the session begins.
    bool perVersionParameters() const override { return !sharedParameters_; }
    void setSharedParameters(bool shared) { sharedParameters_ = shared; }
    bool isInteractive() const override { return interactive(); }
    // Proposes 1024 x 1024 tiles.
    void tileSize(const VRect& region, std::int32_t& width, std::int32_t& height) override;

    // Lets a derived host add lines to the about text.
    virtual void aboutTextHook(std::string& text);
    // An informational message with one OK button.
    virtual void showMessage(std::string_view text, std::string_view title);
    virtual void showAbout();

    ImageBuffer analysisImage;   // reduced whole picture; empty until needed
    LightingCache lightingCache; // adjust lighting of the whole picture
    EdgeColourMemory edgeColourMemory;
    CVelkeyBridge bridge;
    double lastAutoMaskRadius = 0, lastEaseBleach = 0, lastColorCorrection = 0;
    int lastAutoMaskMethod = 0;
    std::vector<PictureEntry> backdropPictures;
    std::vector<PictureEntry> overlayPictures;

  private:
    bool sharedParameters_ = false;
    int maskMode(const Parameters& set) const;
    void fetchAnalysisImage();
    void fitBackdrop();
};

// The title and version the about box shows.
inline constexpr std::string_view kVelkeyTitle = "Velkey Chromakey";
inline constexpr std::string_view kVelkeyVersion = "5.1.4";
