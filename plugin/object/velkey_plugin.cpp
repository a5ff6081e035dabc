/*
 * Specialises the effect for the Aperture host: parameter sets bound to the bridge, preparation of
 * each render, and rendering. In a batch, beginRender loads the set into the bridge. It then
 * fetches a reduced analysis image when the automatic mask or adjust lighting needs it, loads the
 * picture lists and fits the backdrop. prepareRender next runs the automatic mask on that image,
 * and render prefills the output by mask mode before running the pipeline. The bridge's just-on
 * flags carry state across these calls: beginBatch and a batch beginRender re-arm them, and
 * prepareRender and fitBackdrop clear them once their work is done.
 */
#include "plugin/object/velkey_plugin.h"

#include <algorithm>
#include <cmath>

#include "engine/velkey.h"
#include "framework/host/scale_image.h"
#include "plugin/automask.h"
#include "plugin/kernels.h"
#include "plugin/pictures/picture_list.h"
#include "plugin/pictures/placement.h"
#include "plugin/render/pipeline.h"
#include "plugin/render/render_settings.h"

namespace {

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;

// Analysis images hold about one megapixel.
constexpr double kAnalysisPixels = 1048576.0;

// source into output over rect: a plain copy when the formats allow it, else through a
// working buffer.
void copyPicture(Nw::Host::Aperture::Host& host, ImageBuffer& output, const VRect& rect,
                 const ImageBuffer& source) {
    // With the same depth and enough channels, transformJob with the record's default identity
    // matrix takes the pixels as they are.
    if (source.bitsPerChannel() == output.bitsPerChannel() &&
        source.channels() >= output.channels()) {
        runRows(host, transformJob, TransformRecord{&host, &output, rect, &source});
        return;
    }
    // Otherwise the source is converted into a 4-channel working buffer (float for a float output,
    // else 16-bit) that covers only the part of rect inside the source. That buffer is then
    // copied, so output pixels outside the source keep their values.
    ImageBuffer working;
    working.allocate(rect.intersect(source.bounds()), output.bitsPerChannel() == 32 ? 32 : 16, 4,
                     true);
    runRows(host, toWorkingJob, ConvertRecord{&working, working.bounds(), &source});
    runRows(host, copyJob, ConvertRecord{&output, working.bounds(), &working});
}

} // namespace

VelkeyPlugin<Nw::Host::Aperture::Host>::VelkeyPlugin() {
    // The engine renders with as many threads as the host's job runner offers.
    setVelkeyRenderThreads(static_cast<int>(getMaxThreads()));
}

VelkeyPlugin<Nw::Host::Aperture::Host>::~VelkeyPlugin() = default;

std::unique_ptr<Nw::Host::Aperture::Parameters>
VelkeyPlugin<Nw::Host::Aperture::Host>::newParameters() {
    return std::make_unique<PluginParameters>(this, bridge, *this);
}

std::unique_ptr<Nw::Host::Aperture::Parameters>
VelkeyPlugin<Nw::Host::Aperture::Host>::cloneParameters(const Parameters& source) {
    // A set of this type is cloned whole, keeping its owner and bridge. Any other set gets a fresh
    // bound set whose base part is assigned from it, and that assignment also resets the
    // automatic-mask parameters.
    if (const auto* own = dynamic_cast<const PluginParameters*>(&source))
        return std::make_unique<PluginParameters>(*own);
    auto set = newParameters();
    static_cast<Nw::Host::Param::Parameters&>(*set) = source;
    return set;
}

void VelkeyPlugin<Nw::Host::Aperture::Host>::declareParameters(Parameters& set) {
    declareVelkeyParameters(set);
}

void VelkeyPlugin<Nw::Host::Aperture::Host>::loadEngineState(Parameters& set) {
    CVelkeyBridge::loadAll(set);
}

void VelkeyPlugin<Nw::Host::Aperture::Host>::beginBatch() {
    // Both are cleared so the batch's first render refetches the analysis image and rebuilds the
    // lighting. The just-on flags follow their switches so the mask and the fit run again when on.
    analysisImage.reset();
    lightingCache.reset();
    bridge.autoMaskJustOn = bridge.autoMaskOn;
    bridge.fitJustOn = bridge.fitOn;
}

int VelkeyPlugin<Nw::Host::Aperture::Host>::maskMode(const Parameters& set) const {
    // Only the editing window honours the mask mode, clamped to 0..3; a batch always renders mode
    // 0.
    return interactive() ? std::clamp(set.getInt(kParamMaskMode), 0, 3) : 0;
}

std::pair<double, double> VelkeyPlugin<Nw::Host::Aperture::Host>::beginRender(Parameters& set,
                                                                              const VRect&) {
    const bool live = interactive();
    // A batch applies the set and re-arms the just-on flags on every render; the editing window
    // does not reload the set here.
    if (!live) {
        CVelkeyBridge::loadAll(set);
        bridge.autoMaskJustOn = bridge.autoMaskOn;
        bridge.fitJustOn = bridge.fitOn;
    }
    // The analysis image is needed when the mask is due, whenever the window has the mask on (its
    // settings may change), or for adjust lighting.
    if (bridge.autoMaskJustOn || (live && bridge.autoMaskOn) || set.getBool(kParamAdjustLighting))
        fetchAnalysisImage();

    // The editing window shows backdrop pictures only while "Render against BD" is on; a batch
    // always uses them.
    const int rawMode = set.getInt(kParamMaskMode);
    const bool againstBackdrop = set.getBool(kParamRenderAgainstBackdrop);
    // In the window, mask modes 1 and 2 leave the backdrop list as it is, and with "Render against
    // BD" off the list is emptied. A batch, or the window in another mode with it on, reloads the
    // list from the parameter.
    if (live && (rawMode == 1 || rawMode == 2 || !againstBackdrop)) {
        if (!againstBackdrop) backdropPictures.clear();
    } else {
        loadPictureList(backdropPictures, set.getText(kParamBackdropFiles));
    }
    // A batch always composites, so it loads the overlays whatever view was last shown.
    if (maskMode(set) == 0) loadPictureList(overlayPictures, set.getText(kParamOverlayFiles));

    // fitBackdrop clears fitJustOn only when a backdrop picture is loaded, so a due fit is retried
    // on later renders; in the window it runs on every render while the fit is on.
    if (bridge.fitJustOn || (live && bridge.fitOn)) fitBackdrop();
    return {0.0, 0.0};
}

std::vector<std::string>
VelkeyPlugin<Nw::Host::Aperture::Host>::loadBatchPictures(const Parameters& set) {
    std::vector<std::string> unreadable;
    // Pictures are paired with paths by position, and a slot whose picture holds no data counts as
    // unreadable.
    const auto load = [&](std::vector<PictureEntry>& list, const std::string& text) {
        loadPictureList(list, text);
        const std::vector<std::string> paths = splitPictureList(text);
        for (std::size_t i = 0; i < list.size() && i < paths.size(); ++i)
            if (!list[i].picture.data()) unreadable.push_back(paths[i]);
    };
    load(backdropPictures, set.getText(kParamBackdropFiles));
    load(overlayPictures, set.getText(kParamOverlayFiles));
    return unreadable;
}

void VelkeyPlugin<Nw::Host::Aperture::Host>::keyPicture(Parameters& set,
                                                        const ImageBuffer& picture) {
    CVelkeyBridge::loadAll(set);
    // Without the automatic mask, or without pixels, the key is just the set applied.
    if (!bridge.autoMaskOn || picture.bounds().isEmpty()) return;
    // The analysis image as fetchAnalysisImage makes it from the host's picture at scale 1.
    const VRect& b = picture.bounds();
    const double pixels = double(b.width()) * double(b.height());
    // The scale brings the image to about kAnalysisPixels and never enlarges it: 4096 x 3072
    // (12582912 pixels) gives s = sqrt(1/12), about 0.2887, and a 1182 x 886 image.
    const float s = float(std::min(std::sqrt(kAnalysisPixels / pixels), 1.0));
    Nw::Host::scaleImage(
        analysisImage, picture,
        {0, 0, std::int32_t(double(b.width()) * s), std::int32_t(double(b.height()) * s)}, s);
    analysisImage.setScale(s);
    // This forces prepareRender to run the mask now. The analysis image is dropped afterwards, so
    // a later render fetches its own.
    bridge.autoMaskJustOn = true;
    prepareRender(set, b, {});
    analysisImage.reset();
}

void VelkeyPlugin<Nw::Host::Aperture::Host>::fetchAnalysisImage() {
    const VRect bounds = pictureBounds();
    if (bounds.isEmpty()) return;
    const double pixels = double(bounds.width()) * double(bounds.height());
    // The host's current scale also caps s; a held image of the same scale is kept rather than
    // fetched again.
    const float s = float(std::min({double(scale()), std::sqrt(kAnalysisPixels / pixels), 1.0}));
    if (analysisImage.data() && analysisImage.scale() == s) return;
    ImageBuffer fetched;
    // When the host cannot fill the image, the one held stays.
    if (!fillImage(fetched, s)) return;
    fetched.setScale(s);
    analysisImage.swap(fetched);
}

// The first backdrop picture covers the whole picture; without one the backdrop goes back to
// its own size and the fit stays due.
void VelkeyPlugin<Nw::Host::Aperture::Host>::fitBackdrop() {
    Transform fit = kIdentityTransform;
    if (!backdropPictures.empty() && backdropPictures.front().picture.data()) {
        bridge.fitJustOn = false;
        const VRect area = pictureBounds();
        const VRect& pic = backdropPictures.front().picture.bounds();
        fit = scaleToFitTransform(double(area.width()), double(area.height()), double(pic.width()),
                                  double(pic.height()));
    }
    bridge.transforms[kBackdropLayer] = fit;
}

void VelkeyPlugin<Nw::Host::Aperture::Host>::prepareRender(Parameters& set, const VRect&,
                                                           std::pair<double, double>) {
    const double radius = set.getFloat(kParamAutomaskRadius);
    const double easeBleach = set.getFloat(kParamAutomaskEaseBleach);
    const double colorCorrection = set.getFloat(kParamAutomaskColorCorrection);
    const int method = std::clamp(set.getInt(kParamAutomaskMethod), 0, 1);
    // These are exact comparisons against the values of the last mask run.
    const bool changed = radius != lastAutoMaskRadius || easeBleach != lastEaseBleach ||
                         colorCorrection != lastColorCorrection || method != lastAutoMaskMethod;
    // The mask runs when just switched on, or in the window when it is on and one of its settings
    // changed.
    if (!bridge.autoMaskJustOn && !(interactive() && bridge.autoMaskOn && changed)) return;
    if (!analysisImage.data()) return; // no picture yet: the mask waits for one
    // The flag and the last values are recorded only once the mask actually runs, so a run skipped
    // for want of an image stays due.
    bridge.autoMaskJustOn = false;
    lastAutoMaskRadius = radius;
    lastEaseBleach = easeBleach;
    lastColorCorrection = colorCorrection;
    lastAutoMaskMethod = method;

    ImageBuffer image;
    // The mask works on 16-bit 4-channel pixels, so the analysis image is converted first.
    image.allocate(analysisImage.bounds(), 16, 4, true);
    runRows(*this, toWorkingJob, ConvertRecord{&image, image.bounds(), &analysisImage});
    // The parameters are percentages divided by 100: a radius of 50 becomes 0.5.
    const AutoMaskSettings settings{float(radius / 100), float(easeBleach / 100),
                                    float(colorCorrection / 100), AutoMaskMethod(method)};
    VelkeyKeySet& keys = bridge.keySet;
    bool uneven = false;
    applyAutoMask(
        static_cast<const pixeli*>(image.data()), static_cast<int>(image.bounds().width()),
        static_cast<int>(image.bounds().height()), Lirra_Environ(), keys, settings, &uneven);
    // The guided key was shaped on the lighting-corrected picture: the render must correct it
    // too. It only ever switches adjust lighting on, never off.
    if (uneven && !set.getBool(kParamAdjustLighting)) {
        set.setBool(true, kParamAdjustLighting);
        // Switching lighting on drops the cache so the lighting is rebuilt for the next render.
        lightingCache.reset();
    }
    // Edge and body follow the main key also when no mask was found.
    copyKEYp(&keys.edgeKey, &keys.mainKey);
    copyKEYp(&keys.bodyKey, &keys.mainKey);
}

void VelkeyPlugin<Nw::Host::Aperture::Host>::render(Parameters& set, const ImageBuffer& source,
                                                    ImageBuffer& output, const VRect& region,
                                                    const Nw::Host::Aperture::Layers& layers) {
    const VRect r = region.intersect(output.bounds());
    if (r.isEmpty() || !output.data()) return;
    // The picture at the current scale; before the host knows it, the source stands for it.
    VRect p = pictureBounds();
    // The host's picture bounds are scaled to the render: 4000 x 3000 at scale 0.5 gives 0, 0,
    // 2000, 1500.
    if (p.isEmpty())
        p = source.bounds();
    else
        p = {0, 0, std::int32_t(double(p.width()) * scale()),
             std::int32_t(double(p.height()) * scale())};
    const RenderContext context{*this,
                                bridge,
                                renderSettings(*this, set, bridge, p, transparentExport()),
                                backdropPictures,
                                overlayPictures,
                                lightingCache,
                                edgeColourMemory,
                                analysisImage};

    const int m = context.settings.maskMode;
    // The first layer counts only when it is present and holds pixels.
    const ImageBuffer* layer =
        !layers.empty() && layers[0] && layers[0]->data() ? layers[0] : nullptr;
    // Modes 0 and 3 start from the layer and mode 2 from the source. Otherwise the output keeps
    // what the host gave it, and the pipeline draws over it.
    if ((m == 0 || m == 3) && layer)
        copyPicture(*this, output, r, *layer);
    else if (m == 2 && source.data())
        copyPicture(*this, output, r, source);
    renderPipeline(context, source, output, r, layers);
}

Nw::Host::VRect VelkeyPlugin<Nw::Host::Aperture::Host>::inputRegion(Parameters& set,
                                                                    const VRect& outputRegion,
                                                                    const VRect& pictureBounds) {
    return sourceRegion(renderSettings(*this, set, bridge, pictureBounds, transparentExport()),
                        outputRegion);
}

void VelkeyPlugin<Nw::Host::Aperture::Host>::tileSize(const VRect& region, std::int32_t& width,
                                                      std::int32_t& height) {
    // 1024 x 1024 is only a proposal passed to the host's tileSize, which may change it.
    width = 1024;
    height = 1024;
    Host::tileSize(region, width, height);
}

void VelkeyPlugin<Nw::Host::Aperture::Host>::aboutTextHook(std::string&) {}

void VelkeyPlugin<Nw::Host::Aperture::Host>::showMessage(std::string_view text,
                                                         std::string_view title) {
    messageBox(text, title, 0x8001);
}

void VelkeyPlugin<Nw::Host::Aperture::Host>::showAbout() {
    std::string text = std::string(kVelkeyTitle) + "\nVersion " + std::string(kVelkeyVersion) +
                       "\n\nChroma keying of still photographs: transparent backings, spill "
                       "removal and compositing over colours and backdrop pictures.\n"
                       "Built with wxWidgets, OpenImageIO, Exiv2 and the Anti-Grain Geometry "
                       "library.";
    // A derived host may append lines before the text is shown.
    aboutTextHook(text);
    showMessage(text, kVelkeyTitle);
}
