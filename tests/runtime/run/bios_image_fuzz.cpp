// A BIOS image read from a file and run from the reset vector for a bounded
// number of guest cycles, as `--bios` would: a damaged image may be refused
// or run, never crash or hang. The seeds are our own BIOS.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "fuzz_machine.hpp"

namespace {

constexpr std::uint64_t kRunCycles = 280896;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "fuzz_bios." + std::to_string(::getpid()) + ".bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    static gba::BiosImage bios;
    std::string error;
    const bool loaded = written && bios.load(path, "", &error);
    std::remove(path.c_str());
    if (!loaded && size == gba::BiosImage::kSize)
        __builtin_trap(); // with no digest asked for, any 16 KiB file is taken
    if (!loaded)
        return 0;
    static halvane::fuzz::FuzzMachine m;
    m.reset(&bios);
    m.run_cycles(kRunCycles);
    return 0;
}
