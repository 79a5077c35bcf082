/*
 * Puts a finished directory under its final name in one rename. The caller makes a hidden staging
 * folder beside the target, fills it, then passes both paths to the replacement. Sharing a parent
 * normally keeps them on one file system, which rename requires.
 */
#include "platform/dir_replace.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace halvane::platform {
namespace {

std::string parent_of(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

bool fail(std::string* error, const std::string& what) {
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

void sync_dir(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool make_staging_directory(const std::string& target, std::string& staged, std::string* error) {
    std::string name = std::filesystem::path(target).filename().string();
    if (name.empty())
        name = "out";
    // "/srv/maps" gives "/srv/.maps.XXXXXX", and mkdtemp replaces the X's in the buffer.
    std::string pattern = parent_of(target) + "/." + name + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        return fail(error, "cannot create a folder beside " + target);
    staged = buf.data();
    // mkdtemp makes the folder private; the result should look like any other.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::chmod(staged.c_str(), 0777 & ~mask);
    return true;
}

bool replace_directory(const std::string& staged, const std::string& target, std::string* error) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            // lstat succeeded and left no reason in errno, which fail() prints. It does not follow
            // links, so a symlink to a directory is refused too.
            errno = ENOTDIR;
            return fail(error, target);
        }
        // The exchange leaves no moment without a target. Afterwards `staged` names the old tree,
        // which is removed below; failing to remove it does not undo the success.
        if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
            return fail(error, "cannot put " + target + " in place");
        sync_dir(parent_of(target));
        std::error_code ignored;
        std::filesystem::remove_all(staged, ignored);
        return true;
    }
    if (::rename(staged.c_str(), target.c_str()) != 0)
        return fail(error, "cannot put " + target + " in place");
    sync_dir(parent_of(target));
    return true;
}

} // namespace halvane::platform
