// A process-wide diagnostic ring of the guest's IO register writes: when,
// from which PC, where, what and how wide. On when HALVANE_MMIO_CAP is set,
// non-empty and not starting with "0", or when HALVANE_MMIO_DUMP names a
// file; the switch is read once. The ring (262,144 entries, 6 MiB) is
// allocated at the first captured write and kept; entry i lives at slot
// i mod 262,144. Writers and readers run on the guest thread, or read while
// the guest is parked; nothing here locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gba {

struct MmioCaptureEntry {
    std::uint64_t cycle;   // the runtime cycle clock at the write
    std::uint32_t address; // 0x04000000 + register offset
    std::uint32_t value;   // zero-extended
    std::uint32_t width;   // 1, 2 or 4
    std::uint32_t pc;      // guest R15 at the write
};
static_assert(sizeof(MmioCaptureEntry) == 24);
static_assert(offsetof(MmioCaptureEntry, address) == 8 && offsetof(MmioCaptureEntry, pc) == 20);

inline constexpr std::uint64_t kMmioCaptureSlots = 262144;

namespace detail {
bool read_mmio_capture_switch();
}

inline bool mmio_capture_enabled() {
    static const bool on = detail::read_mmio_capture_switch();
    return on;
}

std::uint64_t mmio_capture_total();
// The number of the oldest entry still held (0 while capture is off).
std::uint64_t mmio_capture_oldest();
// Copies up to `max` entries from number `first` (raised to the oldest held)
// into `out` in order; `out_first` receives the number of the first copied.
std::uint64_t mmio_capture_copy(std::uint64_t first, std::uint64_t max, MmioCaptureEntry* out,
                                std::uint64_t* out_first);

// Appends one write, stamped with the CPU context's cycle clock and R15.
void mmio_capture_record(std::uint32_t address, std::uint32_t value, std::uint32_t width);

// Writes the held entries as CSV (durably: "<path>.tmp", then rename) and
// says on stderr what was written or that it could not be; answers success.
bool mmio_capture_dump(const std::string& path);
// At shutdown: the dump to the file HALVANE_MMIO_DUMP names, when it names one.
void mmio_capture_dump_if_requested();

// Whether the ring has been allocated (at the first captured write).
bool mmio_capture_has_ring();
// Drops the ring and the total (the switch stays as it was read).
void mmio_capture_reset_for_tests();

} // namespace gba
