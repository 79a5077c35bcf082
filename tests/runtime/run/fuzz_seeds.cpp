// Writes the fuzz targets' seeds from real payloads: states of our BIOS
// booting (whole, and its CPU0 and META payloads), battery images the save
// chips export, and the BIOS image itself. tools/run-fuzz.sh runs it before
// fuzzing: fuzz_seeds <folder> makes <folder>/<target>/ for each target.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_machine.hpp"

namespace {

namespace fs = std::filesystem;

// Creates the folder and its missing parents, then replaces any file of that name. A failed open,
// a short write or a failed close gives false. An empty vector writes an empty file and counts as
// success.
bool put(const fs::path& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(dir);
    const fs::path path = dir / name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; it also reports
    // bytes that could not be flushed.
    return std::fclose(f) == 0 && ok;
}

// The payload of section `tag`, with `selector` in front.
std::vector<std::uint8_t> payload(const std::vector<std::uint8_t>& b, const char* tag,
                                  std::uint8_t selector) {
    const halvane::fuzz::SectionSpan s = halvane::fuzz::find_section(b, tag);
    // A section that is absent or empty gives no bytes at all, not even the selector.
    if (s.size == 0)
        return {};
    std::vector<std::uint8_t> out = {selector};
    out.insert(out.end(), b.begin() + static_cast<long>(s.at),
               b.begin() + static_cast<long>(s.at + s.size));
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    const gba::BiosImage& bios = halvane::fuzz::own_bios();
    bool ok = put(out / "fuzz_bios_image", "own_bios.bin",
                  std::vector<std::uint8_t>(bios.data, bios.data + sizeof bios.data));

    halvane::fuzz::FuzzMachine m;
    m.reset(&bios);
    std::vector<std::uint8_t> state;
    // Frame numbers counted from reset, not lengths: the one machine runs 1 frame, then 3 more,
    // then 26 more, and is saved after each run.
    const int frames[] = {1, 4, 30};
    int done = 0;
    for (const int frame : frames) {
        // 280896 cycles are one frame of the console: 228 lines of 1232 cycles.
        m.run_cycles(static_cast<std::uint64_t>(frame - done) * 280896);
        done = frame;
        if (!halvane::snapshot_write(&state, m.sources(), nullptr)) {
            std::fprintf(stderr, "fuzz_seeds: cannot write the state at frame %d\n", frame);
            return 1;
        }
        const std::string name = "bios_frame" + std::to_string(frame);
        // put stands left of && so that it runs even when an earlier seed failed. ok then stays
        // false, and the failure is reported once at the end.
        ok = put(out / "fuzz_state_run", name + ".state", state) && ok;
        ok = put(out / "fuzz_state_container", name + ".state", state) && ok;
        ok = put(out / "fuzz_state_cpu_meta", name + ".cpu0", payload(state, "CPU0", 0)) && ok;
        ok = put(out / "fuzz_state_cpu_meta", name + ".meta", payload(state, "META", 1)) && ok;
    }

    // Each chip's own image, filled with the booted machine's work RAM.
    struct Chip {
        std::uint8_t selector;
        // Pointers to member functions let one loop serve chips whose functions differ only in
        // name.
        void (gba::GbaSaveMemory::*configure)(std::uint64_t);
        std::uint64_t size;
        bool (gba::GbaSaveMemory::*load)(const std::uint8_t*, std::uint64_t);
        std::vector<std::uint8_t> (gba::GbaSaveMemory::*image)() const;
        const char* name;
    };
    // The selector tells apart sizes of the same chip as well as kinds: both flash sizes share
    // their functions and differ in selector and size. The largest size, 131072, still fits in the
    // 256 KiB of work RAM the images are filled from.
    const Chip chips[] = {
        {0, &gba::GbaSaveMemory::configure_sram, 32768, &gba::GbaSaveMemory::load_sram,
         &gba::GbaSaveMemory::export_sram, "sram32k.sav"},
        {1, &gba::GbaSaveMemory::configure_flash, 65536, &gba::GbaSaveMemory::load_flash,
         &gba::GbaSaveMemory::export_flash, "flash64k.sav"},
        {2, &gba::GbaSaveMemory::configure_flash, 131072, &gba::GbaSaveMemory::load_flash,
         &gba::GbaSaveMemory::export_flash, "flash128k.sav"},
        {3, &gba::GbaSaveMemory::configure_eeprom, 512, &gba::GbaSaveMemory::load_eeprom,
         &gba::GbaSaveMemory::export_eeprom, "eeprom512.sav"},
        {4, &gba::GbaSaveMemory::configure_eeprom, 8192, &gba::GbaSaveMemory::load_eeprom,
         &gba::GbaSaveMemory::export_eeprom, "eeprom8k.sav"},
    };
    for (const Chip& c : chips) {
        // A new memory for each chip, so nothing of the previous configuration reaches the next
        // image.
        gba::GbaSaveMemory memory;
        (memory.*c.configure)(c.size);
        (memory.*c.load)(m.bus->ewram, c.size);
        // The selector byte goes in front of the exported image, as it does for the payload seeds.
        std::vector<std::uint8_t> seed = {c.selector};
        const std::vector<std::uint8_t> image = (memory.*c.image)();
        seed.insert(seed.end(), image.begin(), image.end());
        ok = put(out / "fuzz_battery_image", c.name, seed) && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "fuzz_seeds: cannot write the seeds under %s\n", out.c_str());
        return 1;
    }
    return 0;
}
