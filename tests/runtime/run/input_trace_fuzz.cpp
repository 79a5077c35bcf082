// The input trace loader and the assist script parser on arbitrary text. Byte 0
// picks the parser; the rest is the file or the script. A refused input must
// leave the replay or event list empty.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/run/assist_script.hpp"
#include "runtime/run/input_replay.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    if (data[0] & 1) {
        std::vector<halvane::AssistEvent> events;
        if (!halvane::parse_assist_script(text, events, &error) && error.empty())
            __builtin_trap();
        return 0;
    }
    static const std::string path = "input_trace_fuzz." + std::to_string(getpid()) + ".txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    halvane::InputReplay replay;
    const bool ok = halvane::load_input_trace(path, replay, &error);
    if (ok != replay.active || (!ok && (!replay.events.empty() || error.empty())))
        __builtin_trap();
    for (std::size_t i = 1; ok && i < replay.events.size(); ++i)
        if (replay.events[i].frame < replay.events[i - 1].frame || replay.events[i].keys >= 0x400)
            __builtin_trap();
    return 0;
}
