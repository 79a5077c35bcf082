// Random sidecar files read through the slot reader: no crash, and an answer
// of 0 to 3. With the first byte odd the rest gets a correct checksum, so the
// identity and payload checks are reached too.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "gba/digest/crc32.hpp"
#include "mods/sidecar/mod_sidecar.hpp"

namespace {

std::string g_path;

void remove_scratch() {
    ::unlink(g_path.c_str());
}

std::string scratch_file() {
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base && *base ? base : "/tmp") + "/mod-sidecar-fuzz-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        std::abort();
    ::close(fd);
    g_path = path;
    std::atexit(remove_scratch);
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = scratch_file();
    if (size == 0)
        return 0;
    std::vector<std::uint8_t> file(data + 1, data + size);
    if ((data[0] & 1) != 0 && file.size() >= 24) {
        file[20] = file[21] = file[22] = file[23] = 0;
        const std::uint32_t crc = gba::crc32_compute(file.data(), file.size());
        for (int i = 0; i < 4; ++i)
            file[20 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0)
        std::abort();
    std::vector<std::uint8_t> payload;
    const int r = halvane::mod_sidecar_read_slot(path, (data[0] & 2) != 0 ? "" : "id", &payload);
    if (r < 0 || r > 3 || (r != 0 && !payload.empty()))
        std::abort();
    return 0;
}
