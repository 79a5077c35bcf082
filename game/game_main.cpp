/*
 * Turns the command line into a run of the game. Help ends it early; otherwise the options are
 * built, the RAM dispatch hook and the guest hooks are switched on, the launcher may run, and the
 * runtime takes over. The launcher's choice is appended to the same argument list the runtime
 * receives, so it arrives as if it had been typed.
 */
#include "game/game_main.hpp"

#include <algorithm>
#include <cstdio>

#include "game/game_plugins.hpp"
#include "game/ram_code_hook.hpp"
#include "runtime/abi/pc_hooks.h"
#include "runtime/dispatch/dispatch.hpp"

namespace zeth {
namespace {

// The program name is skipped, and an empty list is searched without stepping past its end. An
// argument such as "--rom=x" does not match "--rom".
bool has_argument(const std::vector<std::string>& args, std::initializer_list<const char*> names) {
    return std::any_of(
        args.begin() + (args.empty() ? 0 : 1), args.end(), [&](const std::string& a) {
            return std::any_of(names.begin(), names.end(), [&](const char* n) { return a == n; });
        });
}

// Platforms that start the game through a host of their own answer true;
// this one does not.
bool platform_start_hook(const std::vector<std::string>&) {
    return false;
}

} // namespace

bool cli_asks_help(const std::vector<std::string>& args) {
    return has_argument(args, {"--help", "-h"});
}

bool cli_forces_launcher(const std::vector<std::string>& args) {
    return has_argument(args, {"--launcher"});
}

bool cli_skips_launcher(const std::vector<std::string>& args) {
    return has_argument(args, {"--rom", "--tcp", "--bios", "--frames", "--no-window",
                               "--load-state", "--no-launcher"});
}

bool cli_skips_launcher_argv(int argc, const char* const* argv) {
    if (!argv || argc < 1)
        return false;
    return cli_skips_launcher(std::vector<std::string>(argv, argv + argc));
}

bool run_launcher_if_wanted(std::vector<std::string>& args, LauncherFactory factory) {
    // A forced launcher wins over the skipping options: "--launcher --rom a.gba" still opens it.
    if (!cli_forces_launcher(args) && cli_skips_launcher(args))
        return true;
    std::unique_ptr<halvane::LauncherBackend> launcher = factory();
    // No launcher is not a failure: the run goes on with the arguments as they are.
    if (!launcher)
        return true;
    halvane::LauncherRequest request;
    request.prompt_for_rom = 1;
    // This pointer borrows the first argument's text, so the list must not change until the
    // launcher has returned; the appends come after that.
    request.base_path = args.empty() ? nullptr : args[0].c_str();
    const halvane::LauncherResult result = launcher->run(&request);
    launcher.reset();
    if (result.status == halvane::LauncherResult::kQuit)
        return false;
    if (result.status == halvane::LauncherResult::kPlay) {
        args.push_back("--rom");
        args.push_back(result.rom);
        if (!result.bios.empty()) {
            args.push_back("--bios");
            args.push_back(result.bios);
        }
    }
    return true;
}

int game_main_with(int argc, char** argv, LauncherFactory factory) {
    std::vector<std::string> args(argv, argv + std::max(argc, 0));
    if (cli_asks_help(args)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bool mobile = platform_start_hook(args);

    halvane::RunOptions options = zeth_run_options();
    if (mobile) {
        options.density_view_default = 1;
        options.resume_suspend_at_start = 1;
        options.mobile_platform = 1;
    }
    g_runtime_ram_dispatch = ram_code_hook;
    gba_mod_enable_plugin_hooks(kLzssGuardPlugin, 1);
    gba_mod_enable_plugin_hooks(kHapticsPlugin, 1);

    if (!run_launcher_if_wanted(args, factory))
        return 0;

    // The array borrows its text from the argument strings, so it is built after the launcher's
    // last append, and the list must stay untouched during the run. The closing null is not part
    // of the count passed on.
    std::vector<const char*> pointers;
    pointers.reserve(args.size() + 1);
    for (const std::string& a : args)
        pointers.push_back(a.c_str());
    pointers.push_back(nullptr);
    const int exit_code =
        halvane::run_game(static_cast<int>(args.size()), pointers.data(), options);
    options.netplay.reset();
    return exit_code;
}

int game_main(int argc, char** argv) {
    return game_main_with(argc, argv, halvane::make_launcher_backend);
}

} // namespace zeth
