// dlopen runs an object's constructors before anything can check its ABI,
// and the cache may sit where another user can plant files; so the object
// and its folder are checked on open descriptors first, and the object is
// loaded only when nobody else could have put it there or swap it after.
#include "runtime/selfheal/overlay.hpp"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using OverlayAbiFn = std::uint32_t (*)();
using OverlayInitFn = void (*)(const GbaOverlayCallbacks*);

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

void set_error(std::string* error, std::string text) {
    if (error != nullptr)
        *error = std::move(text);
}

// Empty when st may be trusted: owned by this user, writable by nobody else.
const char* ownership_fault(const struct stat& st) {
    if (st.st_uid != ::geteuid())
        return "not owned by this user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "writable by others";
    return nullptr;
}

template <typename Fn> Fn symbol(void* module, const char* name) {
    return reinterpret_cast<Fn>(::dlsym(module, name));
}

} // namespace

bool self_heal_load_overlay(const std::string& dll_path, std::uint32_t pc,
                            const GbaOverlayCallbacks* table, void** out_module,
                            RuntimeTranslatedFn* out_entry, std::string* error) {
    std::error_code ec;
    // A bare name would send dlopen through the library search path.
    const std::filesystem::path path = std::filesystem::absolute(dll_path, ec);
    if (ec) { // an empty name would make dlopen answer the program itself
        set_error(error, "dlopen(" + dll_path + ") failed: " + ec.message());
        return false;
    }
    const std::string dir = path.parent_path().string();
    const std::string name = path.filename().string();
    const std::string refused = "overlay " + dll_path + " refused: ";

    // Missing folders and files are left to dlopen, which says so in its text.
    const Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int file_fd = -1;
    if (dir_fd.get() >= 0) {
        struct stat st {};
        if (::fstat(dir_fd.get(), &st) != 0) {
            set_error(error, refused + "directory cannot be examined");
            return false;
        }
        if (const char* fault = ownership_fault(st)) {
            set_error(error, refused + "directory " + fault);
            return false;
        }
        file_fd =
            ::openat(dir_fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (file_fd < 0 && errno == ELOOP) {
            set_error(error, refused + "not a regular file");
            return false;
        }
    }
    const Fd file(file_fd);
    if (file.get() >= 0) {
        struct stat st {};
        if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            set_error(error, refused + "not a regular file");
            return false;
        }
        if (const char* fault = ownership_fault(st)) {
            set_error(error, refused + fault);
            return false;
        }
    }

    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = ::dlerror();
        set_error(error, "dlopen(" + dll_path + ") failed: " + (why != nullptr ? why : "unknown"));
        return false;
    }

    const OverlayAbiFn abi = symbol<OverlayAbiFn>(module, "overlay_abi");
    if ((abi != nullptr ? abi() : 0u) != GBA_OVERLAY_ABI_VERSION) {
        if (error != nullptr)
            *error = "ABI mismatch in " + dll_path +
                     " (dll=" + std::to_string(abi != nullptr ? abi() : 0u) +
                     " runtime=" + std::to_string(GBA_OVERLAY_ABI_VERSION) +
                     ") \xE2\x80\x94 rejecting + deleting stale cache entry";
        ::dlclose(module);
        // The stale object is rebuilt at the next request.
        if (dir_fd.get() >= 0)
            (void)::unlinkat(dir_fd.get(), name.c_str(), 0);
        else
            (void)::unlink(path.c_str());
        return false;
    }

    const OverlayInitFn init = symbol<OverlayInitFn>(module, "overlay_init");
    if (init == nullptr) {
        set_error(error, "no overlay_init in " + dll_path);
        ::dlclose(module);
        return false;
    }
    init(table);

    char entry_name[24];
    std::snprintf(entry_name, sizeof entry_name, "func_%08X", static_cast<unsigned>(pc));
    const RuntimeTranslatedFn entry = symbol<RuntimeTranslatedFn>(module, entry_name);
    if (entry == nullptr) {
        set_error(error, std::string("no ") + entry_name + " export in " + dll_path);
        ::dlclose(module);
        return false;
    }
    *out_module = module;
    *out_entry = entry;
    return true;
}
