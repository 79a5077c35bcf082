// The window backend over the host library's function table: every call goes
// through a `RaylibApi` and every seconds reading through a `Clock`, both handed
// in (or the process-wide defaults), so tests can run it on a fake table.
#pragma once

#include "host/backend/raylib_api.hpp"
#include "host/backend/window_backend.hpp"

#include <cstdint>
#include <memory>

namespace halvane {

class RaylibBackend : public WindowBackend {
public:
    struct State;
    class VideoImpl;
    class AudioImpl;
    class InputImpl;
    class FxImpl;
    class OverlayImpl;
    class MenuImpl;

    // Null arguments take default_raylib_api and default_host_clock.
    explicit RaylibBackend(RaylibApi* api = nullptr, Clock* clock = nullptr);
    // Does not close the window or the audio device: call close first.
    ~RaylibBackend() override;
    RaylibBackend(const RaylibBackend&) = delete;
    RaylibBackend& operator=(const RaylibBackend&) = delete;

    BackendStatus open(const BackendConfig& config) override;
    void close() override;
    bool is_open() override;
    BackendCapabilities capabilities() override;
    Video* video() override;
    Audio* audio() override;
    Input* input() override;
    Fx* fx() override;
    Overlay* overlay() override;
    Menu* menu() override;
    HostFrameInput poll_frame_input() override;
    bool reserved_query_a() override;
    bool reserved_query_b() override;
    bool bring_to_foreground() override;

    // Either pointer may be null.
    static void audio_drop_stats(std::uint64_t* disabled, std::uint64_t* not_ready);

    // For tests of the backend's own record.
    State& state_for_test() { return *state_; }

private:
    std::unique_ptr<State> state_;
};

} // namespace halvane
