// The guard every forwarder shares: the backend of an open facade, else null.
#pragma once

#include "runtime/window/host_window.hpp"

namespace halvane {

inline WindowBackend* live_backend(HostWindow& w) {
    return w.open ? w.backend.get() : nullptr;
}

} // namespace halvane
