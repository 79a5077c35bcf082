// The game's main body: the help options, the game's run options, the
// launcher choice, then the run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/launcher/launcher.hpp"
#include "runtime/run/run_options.hpp"

namespace zeth {

inline constexpr const char kUsage[] = "Zethport [--bios <path>] [--rom <path>] [game.toml]\n";

// Any argument after the program name is "-h" or "--help".
bool cli_asks_help(const std::vector<std::string>& args);
// Whole-argument comparisons, the program name excluded.
bool cli_forces_launcher(const std::vector<std::string>& args);
bool cli_skips_launcher(const std::vector<std::string>& args);
// The same over a plain array, argv[0] the program name; false without one.
bool cli_skips_launcher_argv(int argc, const char* const* argv);

using LauncherFactory = std::unique_ptr<halvane::LauncherBackend> (*)();

// Runs the launcher when the arguments ask for it and the build has one. False
// when the player quit there; a chosen ROM (and BIOS) is appended to `args`.
bool run_launcher_if_wanted(std::vector<std::string>& args, LauncherFactory factory);

// This game's options, with the expected ROM digest the build baked in.
halvane::RunOptions zeth_run_options();
// The SHA-1 of the ROM the build translated.
const char* zeth_rom_sha1();

int game_main(int argc, char** argv);
int game_main_with(int argc, char** argv, LauncherFactory factory);

} // namespace zeth
