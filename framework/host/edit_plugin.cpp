/*
 * Keeps the host application's edit manager and each session's host object: initWithAPIManager
 * must succeed before beginEditSession builds a host from the factory, and exportAll and
 * cancelEditSession only forward to that host, throwing when no session has begun.
 */
#include "framework/host/edit_plugin.h"

#include "framework/system/exceptions.h"

#include <utility>

namespace Nw::Host::Aperture {

EditPlugin::EditPlugin(HostFactory makeHost, ImageFiles& files, SessionView* view)
    : makeHost_(std::move(makeHost)), files_(files), view_(view) {}

bool EditPlugin::initWithAPIManager(ApiManager& apiManager) {
    EditManager* manager = apiManager.editManager();
    if (manager == nullptr) return false;
    apiManager_ = &apiManager;
    editManager_ = manager;
    return true;
}

void EditPlugin::beginEditSession() {
    if (editManager_ == nullptr) throw Exception("beginEditSession", "no edit manager");
    // A new session replaces and destroys the previous host object.
    host_ = makeHost_();
    host_->beginSession(*editManager_, files_, view_);
}

Host& EditPlugin::host() const {
    if (!host_) throw Exception("EditPlugin::host", "no edit session");
    return *host_;
}

ExportEnd EditPlugin::exportAll() {
    return host().exportAll();
}

void EditPlugin::cancelEditSession() {
    host().cancelSession();
}

} // namespace Nw::Host::Aperture
