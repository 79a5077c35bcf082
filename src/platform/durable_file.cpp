#include "platform/durable_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace halvane::platform {
namespace {

DurableWriteFault g_fault = nullptr;

std::string errno_text(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool write_all(int fd, const void* data, std::size_t size) {
    auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string parent_dir(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

void set_durable_write_fault_for_tests(DurableWriteFault fault) { g_fault = fault; }

bool write_file_durable(const std::string& path, const void* data, std::size_t size,
                        std::string* error) {
    return write_file_durable_via(path, path + ".tmp", data, size, error);
}

bool write_file_durable_via(const std::string& path, const std::string& tmp_path,
                            const void* data, std::size_t size, std::string* error) {
    auto fail = [&](std::string why) {
        ::unlink(tmp_path.c_str());
        if (error)
            *error = std::move(why);
        return false;
    };
    int fd = ::open(tmp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = errno_text("cannot create", tmp_path);
        return false;
    }
    if (!write_all(fd, data, size)) {
        std::string why = errno_text("cannot write", tmp_path);
        ::close(fd);
        return fail(why);
    }
    if (::fsync(fd) != 0) {
        std::string why = errno_text("cannot flush", tmp_path);
        ::close(fd);
        return fail(why);
    }
    if (::close(fd) != 0)
        return fail(errno_text("cannot close", tmp_path));
    if (g_fault && !g_fault(tmp_path))
        return fail("injected failure before rename of " + tmp_path);
    if (::rename(tmp_path.c_str(), path.c_str()) != 0)
        return fail(errno_text("cannot rename", tmp_path));
    // The rename is only durable once the directory entry is on disk.
    int dfd = ::open(parent_dir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace halvane::platform
