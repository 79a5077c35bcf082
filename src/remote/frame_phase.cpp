/*
 * Keeps per-frame phase times in a fixed ring and writes them out as CSV. Until enable has
 * allocated the ring, record returns at once. After that each call turns its stamps into
 * durations, using the end stamp and compile total saved by the call before, and overwrites the
 * oldest sample once the ring is full.
 */
#include "remote/frame_phase.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/durable_file.hpp"
#include "runtime/selfheal/run_seams.hpp"

namespace halvane {
namespace {

// Works because the capacity is a power of two: sample 16385 lands in slot 1.
constexpr std::uint64_t kIndexMask = FramePhaseRing::kCapacity - 1;

// A zero stamp on either side is a phase nobody measured.
std::uint32_t micros_between(std::uint64_t earlier, std::uint64_t later) {
    // A later stamp of 0 falls under the second test, as do stamps out of order. From 1,000,000 to
    // 3,500,000 ns gives 2500.
    if (earlier == 0 || later <= earlier)
        return 0;
    return static_cast<std::uint32_t>((later - earlier) / 1000);
}

} // namespace

void FramePhaseRing::enable(std::string path) {
    path_ = std::move(path);
    samples_.assign(kCapacity, FramePhaseSample{});
    count_ = 0;
    last_end_ns_ = 0;
    // Starts from the current total, so compile time spent before this point is not charged to the
    // first frame.
    last_compile_ns_ = self_heal_compile_time_ns();
}

void FramePhaseRing::record(std::uint64_t frame, std::uint64_t t_guest, std::uint64_t t_render,
                            std::uint64_t t_present, std::uint64_t t_audio, std::uint64_t t_pump,
                            std::uint64_t t_end) {
    if (samples_.empty())
        return;
    FramePhaseSample& s = samples_[count_ & kIndexMask];
    s.frame = frame;
    // The guest phase starts where the previous frame ended; the first frame has no such stamp and
    // reads 0.
    s.guest_us = micros_between(last_end_ns_, t_guest);
    s.render_us = micros_between(t_guest, t_render);
    s.present_us = micros_between(t_render, t_present);
    s.audio_us = micros_between(t_present, t_audio);
    s.pump_us = micros_between(t_audio, t_pump);
    s.pacer_us = micros_between(t_pump, t_end);
    const std::uint64_t compile_ns = self_heal_compile_time_ns();
    // This is the growth of a running total since the last call, not a phase between two stamps.
    s.compile_us = static_cast<std::uint32_t>((compile_ns - last_compile_ns_) / 1000);
    last_compile_ns_ = compile_ns;
    last_end_ns_ = t_end;
    ++count_;
}

std::string FramePhaseRing::csv() const {
    std::string text = "frame,guest_us,render_us,present_us,audio_us,pump_us,pacer_us,compile_us\n";
    const std::uint64_t n = count_ < kCapacity ? count_ : kCapacity;
    text.reserve(text.size() + n * 48);
    char line[160];
    for (std::uint64_t i = 0; i < n; ++i) {
        // After 20,000 samples the oldest one held is number 3616, which is also the slot the next
        // record would overwrite.
        const FramePhaseSample& s = samples_[(count_ - n + i) & kIndexMask];
        const int len =
            std::snprintf(line, sizeof line, "%llu,%u,%u,%u,%u,%u,%u,%u\n",
                          static_cast<unsigned long long>(s.frame), s.guest_us, s.render_us,
                          s.present_us, s.audio_us, s.pump_us, s.pacer_us, s.compile_us);
        // The longest row is under 100 characters, so line never cuts it and len is its true
        // length.
        text.append(line, static_cast<std::size_t>(len));
    }
    return text;
}

void FramePhaseRing::dump_csv() const {
    if (path_.empty() || count_ == 0)
        return;
    const std::string text = csv();
    std::string error;
    if (!platform::write_file_durable(path_, text.data(), text.size(), &error)) {
        std::fprintf(stderr, "[frame-phase] could not write %s\n", path_.c_str());
    } else {
        const std::uint64_t n = count_ < kCapacity ? count_ : kCapacity;
        std::fprintf(stderr, "[frame-phase] dumped %llu frames -> %s\n",
                     static_cast<unsigned long long>(n), path_.c_str());
    }
    std::fflush(stderr);
}

void frame_phase_from_environment(FramePhaseRing& ring) {
    const char* path = std::getenv("HALVANE_FRAME_PHASE");
    if (path != nullptr && path[0] != '\0')
        ring.enable(path);
}

} // namespace halvane
