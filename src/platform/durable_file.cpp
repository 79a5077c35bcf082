#include "platform/durable_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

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

void set_durable_write_fault_for_tests(DurableWriteFault fault) {
    g_fault = fault;
}

bool write_file_durable(const std::string& path, const void* data, std::size_t size,
                        std::string* error) {
    return write_file_durable_via(path, path + ".tmp", data, size, error);
}

bool write_file_durable_via(const std::string& path, const std::string& tmp_path, const void* data,
                            std::size_t size, std::string* error) {
    DurableFileWriter out(path, tmp_path);
    return out.open(error) && out.append(data, size, error) && out.commit(error);
}

DurableFileWriter::DurableFileWriter(std::string path, std::string tmp_path)
    : path_(std::move(path)), tmp_path_(std::move(tmp_path)) {}

DurableFileWriter::~DurableFileWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(tmp_path_.c_str());
    }
}

bool DurableFileWriter::fail(std::string why, std::string* error) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    ::unlink(tmp_path_.c_str());
    if (error)
        *error = std::move(why);
    return false;
}

bool DurableFileWriter::open(std::string* error) {
    if (fd_ >= 0)
        return true;
    fd_ = ::open(tmp_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        if (error)
            *error = errno_text("cannot create", tmp_path_);
        return false;
    }
    return true;
}

bool DurableFileWriter::append(const void* data, std::size_t size, std::string* error) {
    if (fd_ < 0) {
        if (error)
            *error = "not open: " + tmp_path_;
        return false;
    }
    if (!write_all(fd_, data, size))
        return fail(errno_text("cannot write", tmp_path_), error);
    return true;
}

bool DurableFileWriter::commit(std::string* error) {
    if (fd_ < 0) {
        if (error)
            *error = "not open: " + tmp_path_;
        return false;
    }
    if (::fsync(fd_) != 0)
        return fail(errno_text("cannot flush", tmp_path_), error);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        return fail(errno_text("cannot close", tmp_path_), error);
    if (g_fault && !g_fault(tmp_path_))
        return fail("injected failure before rename of " + tmp_path_, error);
    if (::rename(tmp_path_.c_str(), path_.c_str()) != 0)
        return fail(errno_text("cannot rename", tmp_path_), error);
    // The rename is only durable once the directory entry is on disk.
    int dfd = ::open(parent_dir(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace halvane::platform
