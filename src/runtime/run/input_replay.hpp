// Playing back a recorded key trace: the file's records become events of
// {frame, KEYINPUT}, and each step hands the keypad the latest event whose
// frame has come. Text format (the recorder writes exactly this):
//   # halvane-keyinput-v1
//   # frame,keyinput_active_low
//   120,0x03F6
// Blank lines and lines starting with '#' are skipped; frames never go down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gba/io/io.hpp"

namespace halvane {

inline constexpr const char* kInputTraceMagic = "# halvane-keyinput-v1";
inline constexpr const char* kInputTraceColumns = "# frame,keyinput_active_low";
// A longer trace is refused rather than held in memory.
inline constexpr std::size_t kMaxInputTraceEvents = 16777216;

struct InputEvent {
    std::uint64_t frame = 0;
    std::uint16_t keys = gba::kKeyinputReleased; // active low
};

struct InputReplay {
    std::vector<InputEvent> events; // in file order, frames not decreasing
    std::size_t cursor = 0;         // the latest event reached
    bool active = false;
};

// One record line ("%llu,0x%x", the value below 0x400); false when it is not one.
bool parse_input_trace_record(const std::string& line, InputEvent& event);

// Reads the trace at `path` into `replay` and makes it active. False with the
// message (without the "[halvane:runtime] " prefix) when the file cannot be
// opened, a line is invalid or there is no event; `replay` is then unchanged.
bool load_input_trace(const std::string& path, InputReplay& replay, std::string* error);

// The keys of the latest event at or before `frame`, handed to the keypad as
// the host keys. Runs after every core step, so it stays a few compares.
inline void apply_input_replay(InputReplay& replay, gba::GbaIo& io, std::uint64_t frame) {
    const std::size_t n = replay.events.size();
    if (!replay.active || n == 0)
        return;
    while (replay.cursor + 1 < n && replay.events[replay.cursor + 1].frame <= frame)
        ++replay.cursor;
    if (replay.events[replay.cursor].frame <= frame)
        io.set_host_keys(replay.events[replay.cursor].keys);
}

} // namespace halvane
