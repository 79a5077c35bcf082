// A small JSON snapshot of the touch model and of the game's own state, left
// in "diagnostics" when a run ends or the host goes to the background, for
// games that take touch input or report their state. Off unless
// HALVANE_SESSION_DIAGNOSTICS is on; the directory keeps the eight newest.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace halvane {

// Appends one JSON value (the "game" member) to the text it is given.
using SessionGameWriter = std::function<void(std::string* out)>;

// `game_writer` may be empty. Nothing happens unless the game has a touch
// handler or a writer and the switch is on.
void write_session_diagnostics(bool has_touch_handler, const SessionGameWriter& game_writer,
                               const char* reason, std::uint64_t frame);

// The same from the game's options: its touch handler and diagnostics hook.
// A template so that the diagnostics need not depend on the run driver.
template <class Options>
void write_session_diagnostics(const Options& options, const char* reason, std::uint64_t frame) {
    SessionGameWriter writer;
    if (options.diagnostics_hook != nullptr) {
        const auto hook = options.diagnostics_hook;
        if constexpr (std::is_invocable_v<decltype(hook), std::string*>) {
            writer = [hook](std::string* out) { hook(out); };
        } else {
            // A C hook: hook(append, context), append(context, bytes, length).
            writer = [hook](std::string* out) {
                hook(
                    [](void* context, const char* data, std::size_t length) {
                        static_cast<std::string*>(context)->append(data, length);
                    },
                    out);
            };
        }
    }
    write_session_diagnostics(options.touch_handler != nullptr, writer, reason, frame);
}

} // namespace halvane
