#pragma once
// The edit plug-in the host application drives: it takes the edit manager, creates the host
// object for a session, and ends the session by exporting (OK) or cancelling (Cancel).

#include "framework/host/host_object.h"

#include <functional>
#include <memory>

namespace Nw::Host::Aperture {

class EditPlugin {
  public:
    // makeHost creates the plug-in's host object for each session. files and view (which may
    // be null) must outlive the plug-in.
    using HostFactory = std::function<std::unique_ptr<Host>()>;
    EditPlugin(HostFactory makeHost, ImageFiles& files, SessionView* view);

    // Takes the edit manager from apiManager; false when there is none.
    bool initWithAPIManager(ApiManager& apiManager);
    // Creates the host object and begins the session on the selected versions. Throws
    // Nw::Exception before initWithAPIManager succeeded.
    void beginEditSession();
    // The session's host object; only after beginEditSession.
    Host& host() const;

    // OK: renders and writes every version, then ends the session (or cancels it).
    ExportEnd exportAll();
    // Cancel: the session ends without changes.
    void cancelEditSession();

  private:
    HostFactory makeHost_;
    ImageFiles& files_;
    SessionView* view_;
    ApiManager* apiManager_ = nullptr;
    EditManager* editManager_ = nullptr;
    std::unique_ptr<Host> host_;
};

} // namespace Nw::Host::Aperture
