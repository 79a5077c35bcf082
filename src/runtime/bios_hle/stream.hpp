// Shared pieces of the decompressors: the stream header and the output sink.
// Work-RAM output goes byte by byte; video RAM takes only halfwords, so an even
// byte waits for its odd partner and is written with it.
#pragma once

#include "runtime/bios_hle/guest_memory.hpp"

#include <cstdint>

namespace halvane::bios_hle::detail {

// Decompressed size from a stream header word (at most 16 MiB - 1).
inline std::uint32_t stream_size(std::uint32_t header) {
    return header >> 8;
}

class ByteSink {
public:
    ByteSink(GuestMemory& memory, std::uint32_t dst, bool halfwords)
        : memory_(memory), dst_(dst), halfwords_(halfwords) {}

    void put(std::uint8_t byte) {
        if (!halfwords_) {
            memory_.write8(dst_, byte);
        } else if ((dst_ & 1) == 0) {
            pending_ = byte;
        } else {
            memory_.write16(dst_ & ~1u, static_cast<std::uint16_t>(pending_ | (byte << 8)));
        }
        ++dst_;
    }

    // A byte of output already in memory, read the way this sink can read it.
    std::uint8_t fetch(std::uint32_t address) const {
        if (!halfwords_)
            return memory_.read8(address);
        const std::uint16_t h = memory_.read16(address & ~1u);
        return static_cast<std::uint8_t>((address & 1) != 0 ? h >> 8 : h);
    }

    std::uint32_t position() const { return dst_; }

private:
    GuestMemory& memory_;
    std::uint32_t dst_;
    bool halfwords_;
    std::uint8_t pending_ = 0;
};

} // namespace halvane::bios_hle::detail
