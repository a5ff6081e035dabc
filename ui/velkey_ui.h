#pragma once
// VelkeyUI: the editing window over a host object. It creates the viewer on the host in the
// preview (10032), binds the zoom text (10035) to the viewer's "Zoom" parameter, and switches
// between the session's pictures with "<" and ">": each keeps its own parameters.
//
// VelkeyUIAperture is the window the host adapter opens on the plug-in object:
//
//   auto* window = new VelkeyUIAperture(nullptr, plugin, plugin.currentParameters());
//   window->setSessionHooks({.accept = ..., .cancel = ...});
//   window->Show();

#include <memory>

#include <wx/textctrl.h>

#include "framework/wx/host_viewer.h"
#include "framework/wx/param_binding.h"
#include "framework/wx/viewer_panel.h"
#include "plugin/velkey_plugin.h"
#include "ui/main_window.h"

template <class Plugin, class HostViewer> class VelkeyUI : public VelkeyUIBase {
  public:
    using Set = typename Plugin::Parameters;

    VelkeyUI(wxWindow* parent, Plugin& plugin, Set& set, const wxString& title = "Velkey")
        : VelkeyUIBase(parent, set, plugin.bridge, title), plugin_(plugin) {
        auto owned = std::make_unique<HostViewer>(previewPanel(), plugin, set);
        viewer_ = owned.get();
        previewPanel()->setViewer(std::move(owned));
        setViewer(viewer_);
        Nw::Host::Param::bindControl(viewer_->zoomParam(), viewer_->kZoomEventId, zoomText());
        viewer_->setZoomControls(zoomText());
        zoomText()->TransferDataToWindow();
        if (plugin.versionCount() >= 2) {
            addVersionButtons();
            enableVersionButtons(plugin.currentVersion(), plugin.versionCount());
            Bind(
                wxEVT_BUTTON, [this](wxCommandEvent&) { showVersion(-1); }, ID_PREVIOUS_VERSION);
            Bind(
                wxEVT_BUTTON, [this](wxCommandEvent&) { showVersion(+1); }, ID_NEXT_VERSION);
        }
    }

    Plugin& plugin() const { return plugin_; }
    HostViewer& hostViewer() const { return *viewer_; }

    // The neighbouring picture (step -1 or +1): the key state is kept in the current picture's
    // parameters, the other picture's are shown, and the view fits the new picture.
    void showVersion(int step) {
        const std::size_t current = plugin_.currentVersion();
        if ((step < 0 && current == 0) || (step > 0 && current + 1 >= plugin_.versionCount()))
            return;
        VelkeyWrapper::storeAll(parameters());
        plugin_.switchVersion(step < 0 ? current - 1 : current + 1);
        enableVersionButtons(plugin_.currentVersion(), plugin_.versionCount());
        viewer_->resetView();
        viewer_->dropCaches();
        viewer_->markNeedsRender();
        TransferDataToWindow();
    }

  private:
    Plugin& plugin_;
    HostViewer* viewer_ = nullptr;
};

// The window on the effect's plug-in object. The host supplies no layers: the layer chooser
// stays hidden.
class VelkeyUIAperture
    : public VelkeyUI<VelkeyPlugin<Nw::Host::Aperture::Host>, Nw::Host::Aperture::Viewer> {
  public:
    VelkeyUIAperture(wxWindow* parent, VelkeyPlugin<Nw::Host::Aperture::Host>& plugin, Set& set,
                     const wxString& title = "Velkey")
        : VelkeyUI(parent, plugin, set, title) {
        if (wxWindow* layers = FindWindow(ID_LAYER_CHOICE)) layers->Hide();
        Layout();
    }
};
