#include "runtime/files/file_paths.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/durable_file.hpp"

namespace halvane {
namespace {

// Longer first lines than this cannot be a path we could open anyway.
constexpr std::size_t kRememberedLineMax = 64 * 1024;

} // namespace

std::string parent_dir(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty())
        return ".";
    fs::path p(path);
    if (p.parent_path().empty())
        return ".";
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    if (ec)
        return path_to_utf8(p.parent_path());
    return path_to_utf8(abs.lexically_normal().parent_path());
}

std::string join_dir_file(const std::string& dir, const std::string& file) {
    return path_to_utf8(std::filesystem::path(dir) / file);
}

std::string config_path_beside(const std::string& base_path, const std::string& name) {
    return join_dir_file(parent_dir(base_path), name);
}

std::string path_to_utf8(const std::filesystem::path& path) {
    // Linux paths are byte strings; we treat them as UTF-8 as they stand.
    return path.string();
}

std::string read_remembered_path(const std::string& remember_path) {
    // Non-blocking open and a type check: a FIFO or directory here counts as empty.
    int fd = ::open(remember_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st;
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[4096];
        while (text.size() < kRememberedLineMax && text.find('\n') == std::string::npos) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

void remember_file_path(const std::string& remember_path, const std::string& path) {
    std::string line = path + "\n";
    platform::write_file_durable(remember_path, line.data(), line.size(), nullptr);
}

} // namespace halvane
