/*
 * Replaces a file by writing a temporary, flushing it, renaming it over the target and flushing
 * the folder. A writer goes through open, then append as often as needed, then commit; open
 * settles the real target and whether the bytes go straight into a device or pipe. The failing
 * step and its errno are kept for the caller. A temporary's name carries the process id and a
 * serial, and the sweep for leftovers parses that id to decide whether the writer is gone.
 */
#include "platform/durable_file.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace halvane::platform {
namespace {

DurableWriteFault g_fault = nullptr;
DurableStepFault g_step_fault = nullptr;
// Shared by all writers in the process; being atomic, it gives two threads different numbers, so
// their temporary names differ as well.
std::atomic<unsigned> g_temp_serial{0};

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

// A single write may take only part of the data, so the loop moves on by what was taken until
// nothing is left. A size of 0 succeeds without a write.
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

std::string base_name(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows the symbolic links that name the file itself; a dangling link gives
// the path it points at, where the file will be made.
bool follow_links(std::string& path) {
    // The hop limit ends a chain that loops, which then fails with ELOOP. A path that lstat cannot
    // find, or that is no link, is the end of the chain.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
            return true;
        link.resize(static_cast<std::size_t>(n));
        // A relative link counts from the folder of the link, not from the working directory:
        // "/a/save" pointing at "b/save" becomes "/a/b/save".
        path = link[0] == '/' ? link : parent_dir(path) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// When the process `pid` started, in seconds since the epoch; -1 when unknown.
double process_start_time(pid_t pid) {
    // The boot time is read on the first call and kept; -1 marks it as unknown and makes later
    // calls return -1 too.
    static const double boot = [] {
        std::FILE* f = std::fopen("/proc/stat", "r");
        double btime = -1;
        char line[256];
        while (f && std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "btime %lf", &btime) == 1)
                break;
        if (f)
            std::fclose(f);
        return btime;
    }();
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f || boot < 0) {
        if (f)
            std::fclose(f);
        return -1;
    }
    char text[1024];
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // Field 22 (start time in clock ticks) counts from after the command's ')'.
    const char* p = std::strrchr(text, ')');
    unsigned long long ticks = 0;
    // The command name may itself hold spaces and brackets, so counting begins at the last ')'.
    // The state letter is field 3 and eighteen skipped numbers cover fields 4 to 21; skipped
    // fields do not count, so a result of 1 means the ticks were read.
    if (!p || std::sscanf(p + 1,
                          " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d "
                          "%*d %*d %*d %llu",
                          &ticks) != 1)
        return -1;
    // With a boot time of 1000000 and 5000 ticks at 100 per second, the process started at
    // 1000050.
    return boot + static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Whether the writer of a temporary that names `pid` has gone: no such
// process, or one that started after the file was last written (the number
// was used again).
bool writer_gone(pid_t pid, const struct stat& file) {
    // Signal 0 only tests whether the process exists. An error other than ESRCH, such as EPERM for
    // another user's process, does not show that it has gone.
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    const double started = process_start_time(pid);
    // An unknown start time counts as still alive, so the file is kept. The extra second allows
    // for st_mtime holding whole seconds: for a file written at 1000, a start at 1000.5 proves
    // nothing, one at 1001.5 does.
    return started >= 0 && started > static_cast<double>(file.st_mtime) + 1;
}

bool all_digits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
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
    DurableFileWriter out(path);
    return out.open(error) && out.append(data, size, error) && out.commit(error);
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
    : path_(std::move(path)), caller_tmp_(std::move(tmp_path)) {}

DurableFileWriter::DurableFileWriter(std::string path) : path_(std::move(path)) {}

DurableFileWriter::~DurableFileWriter() {
    // A descriptor still open here means commit() did not get as far as closing it, so the
    // temporary is discarded. After a commit fd_ is -1 and nothing is touched.
    if (fd_ >= 0) {
        ::close(fd_);
        if (!in_place_)
            ::unlink(tmp_path_.c_str());
    }
}

// The failing call's errno comes in as an argument because close and unlink may overwrite it. A
// device or pipe written in place is not unlinked.
bool DurableFileWriter::fail(DurableStep step, int err, std::string why, std::string* error) {
    failure_ = {step, err};
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!in_place_ && !tmp_path_.empty())
        ::unlink(tmp_path_.c_str());
    if (error)
        *error = std::move(why);
    return false;
}

bool DurableFileWriter::open(std::string* error) {
    if (fd_ >= 0)
        return true;
    failure_ = {};
    struct stat st;
    // stat follows links, so a link to a device counts as the device. A path that does not exist
    // fails this test and goes on to the temporary file.
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        tmp_path_.clear();
        if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
            failure_ = {DurableStep::kOpen, 0};
            if (error)
                *error = path_ + ": not a regular file";
            return false;
        }
        // A device or a pipe takes the bytes as they come; it is never replaced.
        if (!injected(DurableStep::kOpen, path_))
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        in_place_ = fd_ >= 0;
        if (fd_ < 0) {
            const int err = errno;
            failure_ = {DurableStep::kOpen, err};
            if (error)
                *error = errno_text("cannot open", path_, err);
            return false;
        }
        return true;
    }
    in_place_ = false;
    target_ = path_;
    if (!follow_links(target_)) {
        const int err = errno;
        failure_ = {DurableStep::kOpen, err};
        if (error)
            *error = errno_text("cannot follow", path_, err);
        return false;
    }
    if (!caller_tmp_.empty()) {
        // rename works only within one file system, so when links lead elsewhere the caller's file
        // name is kept but its folder is swapped for the target's.
        tmp_path_ =
            target_ == path_ ? caller_tmp_ : parent_dir(target_) + "/" + base_name(caller_tmp_);
        if (!injected(DurableStep::kOpen, tmp_path_))
            fd_ = ::open(tmp_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } else {
        const std::string stem = target_ + "." + std::to_string(::getpid()) + ".";
        // A name already taken (EEXIST) draws the next serial, up to 100 tries; another error ends
        // the loop at once. O_EXCL makes creation fail rather than reuse another writer's file.
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            tmp_path_ = stem + std::to_string(g_temp_serial.fetch_add(1)) + ".tmp";
            if (injected(DurableStep::kOpen, tmp_path_))
                break;
            fd_ = ::open(tmp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
    }
    if (fd_ < 0) {
        const int err = errno;
        failure_ = {DurableStep::kOpen, err};
        if (error)
            *error = errno_text("cannot create", tmp_path_, err);
        return false;
    }
    return true;
}

bool DurableFileWriter::append(const void* data, std::size_t size, std::string* error) {
    if (fd_ < 0)
        return fail(DurableStep::kWrite, 0, "not open: " + tmp_path_, error);
    if (injected(DurableStep::kWrite, tmp_path_) || !write_all(fd_, data, size)) {
        const int err = errno;
        return fail(DurableStep::kWrite, err,
                    errno_text("cannot write", in_place_ ? path_ : tmp_path_, err), error);
    }
    return true;
}

bool DurableFileWriter::commit(std::string* error) {
    if (fd_ < 0)
        return fail(DurableStep::kFlush, 0, "not open: " + tmp_path_, error);
    if (in_place_) {
        // fd_ is cleared before close so that fail() or the destructor cannot close the same
        // number again, which may by then belong to another file.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            const int err = errno;
            return fail(DurableStep::kClose, err, errno_text("cannot close", path_, err), error);
        }
        return true;
    }
    // Flushed before the rename: otherwise a crash could leave the target's name on data that
    // never reached the disk.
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
        return fail(DurableStep::kRename, EIO, "injected failure before rename of " + tmp_path_,
                    error);
    if (injected(DurableStep::kRename, tmp_path_) ||
        ::rename(tmp_path_.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        return fail(DurableStep::kRename, err, errno_text("cannot rename", tmp_path_, err), error);
    }
    // The rename is only durable once the directory entry is on disk.
    int dfd = ::open(parent_dir(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void remove_dead_temporaries(const std::string& path, bool lock_held) {
    std::string target = path;
    if (!follow_links(target))
        return;
    const std::string prefix = base_name(target) + ".";
    DIR* dir = ::opendir(parent_dir(target).c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        // For the target "save", the name "save.1234.7.tmp" has the middle "1234.7", so dot is 4
        // and the process id 1234.
        const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        const auto dot = middle.find('.');
        // Both parts must be digits alone, which leaves other ".tmp" files with the same prefix
        // untouched. At most nine digits keeps the id within a 32-bit pid_t.
        if (dot == std::string::npos || !all_digits(middle.substr(0, dot)) ||
            !all_digits(middle.substr(dot + 1)) || dot > 9)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(middle.substr(0, dot)));
        struct stat st;
        // This process's own temporaries are skipped even with the lock held, since another of its
        // threads may be writing one.
        if (pid > 0 && pid != ::getpid() &&
            ::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            (lock_held || writer_gone(pid, st)))
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
}

} // namespace halvane::platform
