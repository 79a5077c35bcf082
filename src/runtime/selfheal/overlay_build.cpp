// One heal into the cache: the function's source, its compile and the load of
// the object. Files are named by PC, CRC-32 of the function's bytes and mode,
// so changed code gets a new name and a cached object is found again by any
// later run on the same bytes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "gba/digest/crc32.hpp"
#include "platform/durable_file.hpp"
#include "runtime/selfheal/heal.hpp"
#include "runtime/selfheal/overlay.hpp"

std::string g_heal_cache_base;

namespace {

namespace fs = std::filesystem;

bool fail(std::string* error, std::string text) {
    if (error != nullptr)
        *error = std::move(text);
    return false;
}

} // namespace

std::string self_heal_cache_dir(HealBackend backend) {
    return (fs::path(g_heal_cache_base) / self_heal_backend_name(backend) / "linux-x64" /
            "abi6-ram3")
        .string();
}

// Each level made here is private: the loader refuses a folder others may
// write to.
void self_heal_make_cache_dir(const std::string& dir) {
    fs::path at;
    for (const fs::path& part : fs::path(dir)) {
        at /= part;
        if (part.empty() || part == "/")
            continue;
        (void)::mkdir(at.c_str(), 0700);
    }
}

bool self_heal_build_overlay(const HealJob& job, const std::string& dir,
                             const GbaOverlayCallbacks* table, bool compile, HealBackend backend,
                             LoadedOverlay* out, std::string* error) {
    const bool ram = !job.ram_copy.empty();
    const std::uint8_t* code = ram ? job.ram_copy.data() : job.image;
    const std::uint64_t size = ram ? job.ram_copy.size() : job.image_size;
    const std::uint32_t base = job.image_base;
    const std::uint32_t pc = job.pc & ~1u;

    if (code == nullptr || size == 0)
        return fail(error, "no code image for the overlay function");
    if (pc < base || pc - base >= size)
        return fail(error, "overlay PC is outside the supplied code image");
    std::uint32_t end = 0;
    const std::string source =
        emit_overlay_source(pc, job.thumb, code, static_cast<std::size_t>(size), base, &end);
    if (source.empty() || end <= pc)
        return fail(error, "function finder found no entry at the miss PC");
    if (end - base > size)
        return fail(error, "overlay function extends past the supplied code image");
    // A C++ throw through tcc's frames ends in std::terminate here.
    if (backend == HealBackend::kTcc)
        return fail(error, "tcc overlays cannot be unwound through on this host");

    const std::uint32_t crc = gba::crc32_compute(code + (pc - base), end - pc);
    char stem[40];
    std::snprintf(stem, sizeof stem, "%08X_%08X_%c", static_cast<unsigned>(pc),
                  static_cast<unsigned>(crc), job.thumb ? 't' : 'a');
    const fs::path folder(dir);
    const std::string so = (folder / (std::string(stem) + ".so")).string();

    std::error_code ec;
    if (!fs::exists(so, ec)) {
        if (!compile)
            return fail(error, "no cached DLL (load-only)");
        self_heal_make_cache_dir(dir);
        const std::string c = (folder / (std::string(stem) + ".c")).string();
        const std::string log = (folder / (std::string(stem) + ".log")).string();
        const std::string pid = std::to_string(::getpid());
        // Per process: another run may build the same stem beside us.
        const std::string tmp = (folder / (std::string(stem) + "." + pid + ".so.tmp")).string();
        std::string why;
        if (!halvane::platform::write_file_durable_via(c, c + "." + pid + ".tmp", source.data(),
                                                       source.size(), &why))
            return fail(error, "cannot write " + c);

        const int exit = self_heal_run_compiler(self_heal_compile_argv(backend, tmp, c), log, &why);
        if (exit != 0) {
            fs::remove(tmp, ec);
            return fail(error, std::string(self_heal_backend_name(backend)) + " exit " +
                                   std::to_string(exit) + " compiling " + c + " \xE2\x80\x94 see " +
                                   log);
        }
        if (::rename(tmp.c_str(), so.c_str()) != 0) {
            const int err = errno;
            if (!fs::exists(so, ec))
                return fail(error,
                            "rename " + tmp + " -> " + so + " failed: " + std::strerror(err));
            fs::remove(tmp, ec);
        }
    }

    LoadedOverlay loaded;
    if (!self_heal_load_overlay(so, pc, table, &loaded.module, &loaded.entry, error))
        return false;
    loaded.pc = pc;
    loaded.thumb = job.thumb;
    loaded.crc = crc;
    loaded.end = end;
    *out = loaded;
    return true;
}
