// The game's shell with a touch handler, which the game itself lacks: A is
// held while any pointer is down. It runs the ROM the build translated.
#include <cstdio>
#include <exception>

#include "game/game_main.hpp"
#include "platform/guest_thread.hpp"
#include "remote/touch/touch_pump.hpp"

namespace {

std::uint16_t hold_a_while_touched(const halvane::TouchFrameInput* frame) {
    return frame->pointer_count > 0 ? 0x3FE : 0x3FF;
}

} // namespace

int main(int argc, char** argv) {
    int exit_code = 1;
    try {
        halvane::platform::run_on_guest_thread([&] {
            halvane::RunOptions options = zeth::zeth_run_options();
            options.touch_handler = hold_a_while_touched;
            exit_code = halvane::run_game(argc, argv, options);
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[halvane:runtime] fatal: %s\n", e.what());
        return 1;
    }
    return exit_code;
}
