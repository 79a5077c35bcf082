#include "platform/durable_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace halvane::platform {
namespace {

DurableWriteFault g_fault = nullptr;
DurableStepFault g_step_fault = nullptr;

std::string errno_text(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

// True when a test makes this step fail; errno then holds the injected error.
bool injected(DurableStep step, const std::string& tmp_path) {
    if (g_step_fault == nullptr)
        return false;
    const int err = g_step_fault(step, tmp_path);
    if (err == 0)
        return false;
    errno = err;
    return true;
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

void set_durable_step_fault_for_tests(DurableStepFault fault) {
    g_step_fault = fault;
}

bool write_file_durable(const std::string& path, const void* data, std::size_t size,
                        std::string* error) {
    return write_file_durable_via(path, path + ".tmp", data, size, error);
}

bool write_file_durable_via(const std::string& path, const std::string& tmp_path, const void* data,
                            std::size_t size, std::string* error, DurableFailure* failure) {
    DurableFileWriter out(path, tmp_path);
    const bool ok = out.open(error) && out.append(data, size, error) && out.commit(error);
    if (failure)
        *failure = out.failure();
    return ok;
}

DurableFileWriter::DurableFileWriter(std::string path, std::string tmp_path)
    : path_(std::move(path)), tmp_path_(std::move(tmp_path)) {}

DurableFileWriter::~DurableFileWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(tmp_path_.c_str());
    }
}

bool DurableFileWriter::fail(DurableStep step, int err, std::string why, std::string* error) {
    failure_ = {step, err};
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
    if (!injected(DurableStep::kOpen, tmp_path_))
        fd_ = ::open(tmp_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        const int err = errno;
        failure_ = {DurableStep::kOpen, err};
        if (error)
            *error = errno_text("cannot create", tmp_path_, err);
        return false;
    }
    failure_ = {};
    return true;
}

bool DurableFileWriter::append(const void* data, std::size_t size, std::string* error) {
    if (fd_ < 0)
        return fail(DurableStep::kWrite, 0, "not open: " + tmp_path_, error);
    if (injected(DurableStep::kWrite, tmp_path_) || !write_all(fd_, data, size)) {
        const int err = errno;
        return fail(DurableStep::kWrite, err, errno_text("cannot write", tmp_path_, err), error);
    }
    return true;
}

bool DurableFileWriter::commit(std::string* error) {
    if (fd_ < 0)
        return fail(DurableStep::kFlush, 0, "not open: " + tmp_path_, error);
    if (injected(DurableStep::kFlush, tmp_path_) || ::fsync(fd_) != 0) {
        const int err = errno;
        return fail(DurableStep::kFlush, err, errno_text("cannot flush", tmp_path_, err), error);
    }
    const int fd = fd_;
    fd_ = -1;
    int closed = ::close(fd);
    if (injected(DurableStep::kClose, tmp_path_))
        closed = -1;
    if (closed != 0) {
        const int err = errno;
        return fail(DurableStep::kClose, err, errno_text("cannot close", tmp_path_, err), error);
    }
    if (g_fault && !g_fault(tmp_path_))
        return fail(DurableStep::kRename, 0, "injected failure before rename of " + tmp_path_,
                    error);
    if (injected(DurableStep::kRename, tmp_path_) ||
        ::rename(tmp_path_.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        return fail(DurableStep::kRename, err, errno_text("cannot rename", tmp_path_, err), error);
    }
    // The rename is only durable once the directory entry is on disk.
    int dfd = ::open(parent_dir(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace halvane::platform
