#pragma once
// How a long job reports progress and learns that the user has cancelled.

#include <cstddef>

namespace Nw::Host {

class ProxyProgress {
  public:
    virtual ~ProxyProgress() = default;

    // Both throw Nw::Interrupted once cancellation has been requested. Only token 0 (the
    // calling thread's slice) may touch what the user sees.
    virtual void checkInterrupt(std::size_t token) = 0;
    virtual void progress(std::size_t token, std::size_t i, std::size_t n) = 0; // i <= n
};

} // namespace Nw::Host
