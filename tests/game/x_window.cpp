/*
 * Runs xdotool as a child process and asks it repeatedly for a window by name; an empty string
 * stands for failure throughout.
 */
#include "game/x_window.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/process.hpp"

namespace halvane::test {

std::string xdotool_path() {
    const char* path = std::getenv("PATH");
    return platform::find_program("xdotool", path ? path : "");
}

std::string run_xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{xdotool_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProcessOptions options;
    options.child_stderr = platform::ChildStderr::kDiscard;
    options.time_limit = std::chrono::seconds(10);
    platform::ProcessResult result;
    std::string error;
    if (!platform::run_process(argv, options, &result, &error) || !result.succeeded())
        return "";
    return result.output;
}

std::string find_window(ZethportProcess& run, const std::string& name) {
    // Up to 300 tries with 100 ms between them, so at least 30 seconds unless the run ends first.
    // Of several matching ids, one to a line, the first is returned.
    for (int i = 0; i < 300 && run.running(); ++i) {
        const std::string ids = run_xdotool({"search", "--onlyvisible", "--name", name});
        if (!ids.empty())
            return ids.substr(0, ids.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

} // namespace halvane::test
