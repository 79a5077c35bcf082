// Self-heal for one run: init (switches, cache, backend, warm load), the
// worker that builds queued heals, the drain that hands results to the
// registry, and shutdown. No thread holds both mutexes.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "gba/bios_image.hpp"
#include "gba/bus/bus.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/selfheal/heal_queue.hpp"
#include "runtime/selfheal/overlay.hpp"
#include "runtime/selfheal/run_seams.hpp"

// Compiles missed guest functions on one background thread and hands each outcome back to the
// thread that drains. A pushed job wakes the worker, which builds it with no lock held and queues
// the result, good or failed, for self_heal_take_results. Init sets the backend, cache directory,
// BIOS copy and callback table before the warm load and starts the worker last, so the worker
// finds them ready. Shutdown joins the worker before the last drain, so a finished build is still
// delivered while jobs not yet begun are dropped.
std::atomic<bool> g_heal_stop{false};

namespace {

namespace fs = std::filesystem;

std::deque<HealJob> g_heal_jobs;
std::mutex g_heal_jobs_mutex;
std::condition_variable g_heal_jobs_cv;
std::deque<HealResult> g_heal_results;
std::mutex g_heal_results_mutex;
// Changed only under g_heal_results_mutex, so there it equals the length of g_heal_results; the
// drain also reads it without the lock to return early.
std::atomic<std::uint32_t> g_heal_results_pending{0};
// Joinable means a worker has been started and not yet joined. Shutdown must join it, since
// destroying a joinable std::thread calls std::terminate.
std::thread g_heal_worker_thread;

// Unset, empty and values beginning with '0' are off; other values are on, so "false" turns a
// switch on and "01" leaves it off.
bool switch_on(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0' && v[0] != '0';
}

const char* mode_name(bool thumb) {
    return thumb ? "thumb" : "arm";
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "%08X_%08X_%c.so": the PC and the mode of a cached object's name.
bool parse_cached_name(const std::string& name, std::uint32_t* pc, bool* thumb) {
    // 22 is 8 PC digits, '_', 8 CRC digits, '_', the mode letter and ".so".
    // "08001234_89ABCDEF_t.so" gives PC 0x08001234 in thumb mode. The length is tested first so
    // that the fixed indexes stay in range.
    if (name.size() != 22 || name.compare(19, 3, ".so") != 0 || name[8] != '_' || name[17] != '_' ||
        (name[18] != 'a' && name[18] != 't'))
        return false;
    // strtoul would also take blanks, a sign or "0x", so the PC digits are checked first. The CRC
    // digits need no check: the build computes the CRC from the current bytes.
    for (int i = 0; i < 8; ++i)
        if (!is_hex(name[i]))
            return false;
    *pc = static_cast<std::uint32_t>(std::strtoul(name.substr(0, 8).c_str(), nullptr, 16));
    *thumb = name[18] == 't';
    return true;
}

} // namespace

void heal_queue_push(HealJob job) {
    {
        const std::lock_guard<std::mutex> lock(g_heal_jobs_mutex);
        g_heal_jobs.push_back(std::move(job));
    }
    // Notified after the lock is released, so the woken worker does not run straight into a held
    // mutex.
    g_heal_jobs_cv.notify_one();
}

void heal_queue_clear() {
    const std::lock_guard<std::mutex> lock(g_heal_jobs_mutex);
    g_heal_jobs.clear();
}

std::size_t halvane::self_heal_queued_jobs_for_tests() {
    const std::lock_guard<std::mutex> lock(g_heal_jobs_mutex);
    return g_heal_jobs.size();
}

void halvane::self_heal_set_cache_base_for_tests(const std::string& base) {
    g_heal_cache_base = base;
}

// A file name only tells which PC and mode to try; the build then looks for the object that
// matches the bytes now in the image. Returns how many overlays were registered, 0 when the
// directory does not exist.
int self_heal_warm_load(const std::string& dir, HealBackend backend,
                        std::set<std::uint64_t>& seen) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return 0;
    const gba::GbaBus* bus = runtime_current_bus();
    int loaded = 0;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Kept apart from ec, which ends the loop: one entry that cannot be examined is skipped
        // and the scan goes on.
        std::error_code stat_ec;
        if (!it->is_regular_file(stat_ec))
            continue;
        std::uint32_t pc = 0;
        bool thumb = false;
        if (!parse_cached_name(it->path().filename().string(), &pc, &thumb))
            continue;
        const std::uint64_t key = heal_key(pc, thumb);
        // One try per key is enough, even if it fails: two files that differ only in CRC lead to
        // the same build from the same bytes.
        if (!seen.insert(key).second)
            continue;
        // ROM and BIOS only: RAM code may differ from run to run.
        HealJob job;
        job.pc = pc & ~1u;
        job.thumb = thumb;
        // The lower bound is tested before the subtraction, which would otherwise wrap. With a ROM
        // of 0x1000 bytes, 0x08000FFF passes and 0x08001000 does not.
        if (pc > 0x3FFF && bus != nullptr && bus->rom != nullptr && pc >= 0x08000000u &&
            pc - 0x08000000u < bus->rom_size) {
            job.image = bus->rom;
            job.image_size = bus->rom_size;
            job.image_base = 0x08000000u;
        } else if (pc <= 0x3FFF && !g_heal_bios_copy.empty()) {
            job.image = g_heal_bios_copy.data();
            job.image_size = g_heal_bios_copy.size();
        } else {
            continue;
        }
        LoadedOverlay overlay;
        // With compile false, a PC whose bytes have no cached object fails here without starting a
        // compiler.
        if (self_heal_build_overlay(job, dir, &g_overlay_callbacks, false, backend, &overlay,
                                    nullptr)) {
            self_heal_register_native(key, overlay);
            ++loaded;
        }
    }
    return loaded;
}

void self_heal_worker() {
    for (;;) {
        HealJob job;
        {
            std::unique_lock<std::mutex> lock(g_heal_jobs_mutex);
            // The predicate covers spurious wakes and a job pushed before the worker began to
            // wait.
            g_heal_jobs_cv.wait(lock, [] { return g_heal_stop.load() || !g_heal_jobs.empty(); });
            // Stop is tested before the queue, so shutdown waits for at most the build in
            // progress.
            if (g_heal_stop.load())
                return;
            job = std::move(g_heal_jobs.front());
            g_heal_jobs.pop_front();
        }
        HealResult result;
        result.key = heal_key(job.pc, job.thumb);
        std::string error;
        result.ok = self_heal_build_overlay(job, g_heal_cache_dir, &g_overlay_callbacks, true,
                                            g_heal_backend, &result.overlay, &error);
        // A failed build is reported and still queued below with ok false, so the drain passes the
        // failure on too.
        if (!result.ok) {
            result.overlay = LoadedOverlay{};
            std::fprintf(stderr,
                         "self_heal: compile FAILED for 0x%08X (%s): %s - staying on the "
                         "interpreter bridge this session.\n",
                         static_cast<unsigned>(job.pc), mode_name(job.thumb), error.c_str());
        } else if (switch_on("HALVANE_SELFHEAL_VERBOSE")) {
            std::fprintf(stderr,
                         "self_heal: HEALED 0x%08X (%s) -> native via %s (crc=%08X, "
                         "[0x%08X,0x%08X)); the interpreter bridge stops for this PC.\n",
                         static_cast<unsigned>(job.pc), mode_name(job.thumb),
                         self_heal_backend_name(g_heal_backend),
                         static_cast<unsigned>(result.overlay.crc), static_cast<unsigned>(job.pc),
                         static_cast<unsigned>(result.overlay.end));
        }
        {
            const std::lock_guard<std::mutex> lock(g_heal_results_mutex);
            g_heal_results.push_back(std::move(result));
            // Counted under the same lock as the push, so a drain cannot reset the count between
            // the two and leave a result unseen.
            g_heal_results_pending.fetch_add(1);
        }
    }
}

void self_heal_init(const std::string& cache_dir_name, const std::string& rom_sha1,
                    const gba::BiosImage& bios) {
    if (switch_on("HALVANE_STRICT_STATIC")) {
        g_heal_active = false;
        std::printf("strict_static=ENABLED self_heal_recompile=DISABLED cache_load=DISABLED "
                    "interpreter_bridge=ABORT\n");
        return;
    }
    if (const char* v = std::getenv("HALVANE_SELFHEAL_RECOMPILE");
        v != nullptr &&
        (std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0 || std::strcmp(v, "off") == 0)) {
        g_heal_active = false;
        std::printf("self_heal_recompile=DISABLED (HALVANE_SELFHEAL_RECOMPILE=0 - pure Stage-1 "
                    "interpreter bridge this session)\n");
        return;
    }
    std::string root = "tovish_cache";
    if (const char* v = std::getenv("HALVANE_HEAL_CACHE"); v != nullptr && v[0] != '\0')
        root = v;
    else if (!cache_dir_name.empty())
        root = cache_dir_name;
    // Must be set before self_heal_cache_dir is called, which builds its path from it. The ROM
    // hash keeps each game's objects apart.
    g_heal_cache_base = (fs::path(root) / rom_sha1).string();
    g_heal_backend = self_heal_detect_backend();
    g_heal_cache_dir = self_heal_cache_dir(g_heal_backend);
    self_heal_make_cache_dir(g_heal_cache_dir);

    g_heal_bios_copy.clear();
    if (bios.loaded) {
        // 16384 bytes cover PCs 0 to 0x3FFF, the BIOS range the warm load tests. With no BIOS
        // loaded the copy stays empty and those PCs are skipped.
        g_heal_bios_copy.resize(16384);
        for (std::uint32_t i = 0; i < 16384; ++i)
            g_heal_bios_copy[i] = bios.read8(i);
    }
    // Filled before the warm load, because loading an overlay hands it this table.
    self_heal_fill_overlay_callbacks();
    g_heal_active = true;
    g_heal_enabled = true;

    // tcc objects are never built here, so their level is never loaded.
    std::set<std::uint64_t> seen;
    const int warm =
        self_heal_warm_load(self_heal_cache_dir(HealBackend::kGcc), HealBackend::kGcc, seen);

    // Cleared before the thread starts; a stop left over from an earlier shutdown would make the
    // new worker return at once.
    g_heal_stop.exchange(false);
    if (!g_heal_worker_thread.joinable())
        g_heal_worker_thread = std::thread(self_heal_worker);
    std::printf("self_heal_recompile=ENABLED backend=%s cache=\"%s\" warm_loaded=%d\n",
                self_heal_backend_name(g_heal_backend), g_heal_cache_dir.c_str(), warm);
    std::fflush(stdout);
}

void self_heal_drain_results() {
    // A result queued just after this test is not lost; the next drain takes it.
    if (g_heal_results_pending.load() == 0)
        return;
    std::deque<HealResult> taken;
    {
        const std::lock_guard<std::mutex> lock(g_heal_results_mutex);
        // Swapped out so that the results are handled after the lock is released and the worker
        // can go on queueing.
        taken.swap(g_heal_results);
        g_heal_results_pending.store(0);
    }
    self_heal_take_results(taken);
}

void self_heal_shutdown() {
    if (g_heal_worker_thread.joinable()) {
        g_heal_stop.exchange(true);
        {
            // Taken so the wake cannot fall between the worker's test and its wait.
            const std::lock_guard<std::mutex> lock(g_heal_jobs_mutex);
        }
        g_heal_jobs_cv.notify_all();
        g_heal_worker_thread.join();
        // With the worker joined, nothing takes these jobs any more; clearing them keeps a later
        // init from building them.
        heal_queue_clear();
    }
    self_heal_drain_results();
    g_heal_active = false;
}
