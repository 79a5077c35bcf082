// The executable's entry: the whole run lives on a thread with a large stack.
#include <cstdio>
#include <exception>

#include "game/game_main.hpp"
#include "platform/guest_thread.hpp"

int main(int argc, char** argv) {
    int exit_code = 1;
    try {
        halvane::platform::run_on_guest_thread([&] { exit_code = zeth::game_main(argc, argv); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[halvane:runtime] fatal: %s\n", e.what());
        return 1;
    }
    return exit_code;
}
