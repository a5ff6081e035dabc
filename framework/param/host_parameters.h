#pragma once
// The parameter set bound to a host: its three host hooks go to the host object.

#include "framework/param/parameters.h"

namespace Nw::Host::Aperture {

// What a parameter set asks of the host it belongs to.
class ParameterHost {
  public:
    // Whether changing a parameter with Param::Flag_AffectsAll needs a full rebuild.
    virtual bool needsRebuild(const Param::Parameters& set) const = 0;
    // Called after such a change.
    virtual void rebuild(Param::Parameters& set, Param::Index index) = 0;
    // The scale of the image the host currently shows (1.0 at full size).
    virtual double imageScale() const = 0;

  protected:
    ~ParameterHost() = default;
};

class Parameters : public Param::Parameters {
  public:
    explicit Parameters(ParameterHost& host) : host_(&host) {}
    // A copy of the values and history, bound to the same host.
    Parameters(const Parameters&) = default;
    // Assignment copies values and history and keeps this set's host; it dispatches to the
    // most derived override of Param::Parameters::operator=.
    using Param::Parameters::operator=;
    Parameters& operator=(const Parameters& other) {
        static_cast<Param::Parameters&>(*this) = other;
        return *this;
    }

    ParameterHost& host() const { return *host_; }

    bool needsRebuild() const override;
    void rebuild(Param::Index index) override;
    // Both factors are the host's image scale.
    Param::Point getPointScale() const override;

  private:
    ParameterHost* host_;
};

} // namespace Nw::Host::Aperture
