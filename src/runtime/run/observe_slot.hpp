// The one-slot savestate queue between the observe-mode server thread and the
// window thread. The server puts a request in under `mutex` and waits on `cv`
// until it is done; the host frame service serves it once per frame, under
// the same mutex, and wakes every waiter.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace halvane {

struct ObserveSavestateRequest {
    std::uint8_t is_save = 0; // 1 save, 0 load
    std::string path;
    std::uint8_t done = 0;
    std::uint8_t ok = 0;
    std::string error;
};

struct ObserveSavestateSlot {
    std::mutex mutex;
    std::condition_variable cv;
    ObserveSavestateRequest* request = nullptr; // the waiting request, owned by the server
    bool shutting_down = false;
    // Set while the server runs; written and read on the window thread only.
    bool server_running = false;
};

} // namespace halvane
