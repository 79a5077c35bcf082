/*
 * Reads the running program's path from /proc/self/exe and cuts it at the last slash for the
 * directory; an unreadable link gives an empty string for both.
 */
#include "platform/exe_dir.hpp"

#include <climits>
#include <unistd.h>

namespace halvane::platform {

std::string executable_path() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string executable_dir() {
    std::string p = executable_path();
    auto slash = p.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

} // namespace halvane::platform
