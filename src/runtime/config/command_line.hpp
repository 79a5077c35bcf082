// The launch options: parse_command_line applies argv[1..] to a LaunchConfig,
// stopping at the first refused argument with its message. Nothing is printed.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "runtime/config/launch_config.hpp"

namespace halvane {

// The arguments being parsed and the index of the one being handled.
struct CliCursor {
    int argc;
    const char* const* argv;
    int index;
    std::string& message;
};

// The argument after the current option, advancing past it; null with a
// message when the option is not a value flag or is the last argument.
const char* cli_option_value(CliCursor& cursor, std::string_view option);

enum class CliArity : std::uint8_t {
    kNone,   // a switch
    kValue,  // takes the next argument
    kPrefix, // the value follows the name in the same argument
};

struct CliOption {
    std::string_view name;
    CliArity arity;
    // A missing value reaches `apply` as null instead of refusing the option.
    bool takes_missing;
    bool (*apply)(LaunchConfig& config, const char* value, std::string& message);
};

// Every option, in the order arguments are matched against them.
std::span<const CliOption> cli_options();

// True when every argument was accepted (also for argc <= 1). On the first
// refused one, `error` (when given) receives the message; fields set by the
// arguments before it stay set.
bool parse_command_line(int argc, const char* const* argv, LaunchConfig& config,
                        std::string* error = nullptr);

// The pre-scan for the per-game file: the last "--config" value or positional
// word becomes config_path; value flags are skipped with their value.
void scan_config_path(int argc, const char* const* argv, LaunchConfig& config);

} // namespace halvane
