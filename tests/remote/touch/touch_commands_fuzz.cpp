// Any request line: a line the touch commands take gets one complete JSON
// object as its reply, a line they leave keeps the reply untouched, and the
// scripts it queues play through the pump.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "remote/json_reader.hpp"
#include "remote/touch/touch_commands.hpp"
#include "remote/touch/touch_pump.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so any read past the end is caught.
    std::vector<char> bytes(data, data + size);
    const std::string_view line(bytes.data(), size);

    static std::uint64_t frame = 0;
    halvane::TouchState& touch = halvane::TouchState::instance();
    std::string reply = "untouched";
    if (halvane::handle_touch_command(line, reply)) {
        halvane::JsonValue v;
        std::string error;
        if (!halvane::parse_json_request(reply, v, error) || v.kind != halvane::kJsonObject ||
            halvane::json_find_member(v, "ok") == nullptr)
            std::abort();
    } else if (reply != "untouched") {
        std::abort();
    }
    for (int i = 0; i < 8; ++i, ++frame)
        halvane::touch_frame_pump(touch, frame, static_cast<std::uint32_t>(frame * 16));
    if (frame % 4096 == 0)
        touch.reset();
    return 0;
}
