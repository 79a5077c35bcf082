// The frame-phase ring: how long each phase of the host's frame took, for the
// last 16,384 presented frames, written as CSV at exit. Used only on the
// thread that runs the guest; recording allocates nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvane {

struct FramePhaseSample {
    std::uint64_t frame = 0;
    std::uint32_t guest_us = 0;
    std::uint32_t render_us = 0;
    std::uint32_t present_us = 0;
    std::uint32_t audio_us = 0;
    std::uint32_t pump_us = 0;
    std::uint32_t pacer_us = 0;
    std::uint32_t compile_us = 0;
};

class FramePhaseRing {
public:
    static constexpr std::size_t kCapacity = 16384;

    // Allocates the ring and remembers where the CSV goes.
    void enable(std::string path);
    bool enabled() const { return !samples_.empty(); }

    // Stamps are monotonic nanoseconds at the end of each phase; 0 marks a
    // phase the caller did not measure (it and the next read 0).
    void record(std::uint64_t frame, std::uint64_t t_guest, std::uint64_t t_render,
                std::uint64_t t_present, std::uint64_t t_audio, std::uint64_t t_pump,
                std::uint64_t t_end);

    std::uint64_t recorded() const { return count_; }
    const std::string& path() const { return path_; }
    // The CSV text of the held samples, oldest first.
    std::string csv() const;
    // Writes the CSV to the path and reports it on stderr; nothing without a
    // path or a sample.
    void dump_csv() const;

private:
    std::vector<FramePhaseSample> samples_;
    std::uint64_t count_ = 0;
    std::uint64_t last_end_ns_ = 0;
    std::uint64_t last_compile_ns_ = 0;
    std::string path_;
};

// Switches the ring on when HALVANE_FRAME_PHASE names a file.
void frame_phase_from_environment(FramePhaseRing& ring);

} // namespace halvane
