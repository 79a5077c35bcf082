// Flash: a byte-wide chip driven by command sequences written at 0x5555 and
// 0x2AAA, with an ID mode, sector and chip erase, and 64 KiB banks.
#include "gba/save/save_memory.hpp"

#include <algorithm>

namespace gba {

namespace {

// Names the write flash_write expects next; programming, for example, goes kIdle, kUnlock1,
// kCommand, kProgram. The numbers are stored in savestates, and load_state turns anything above 7
// into 0, so keep the values stable and raise that bound with a new state.
enum FlashState : std::uint8_t {
    kIdle = 0,
    kUnlock1 = 1,
    kCommand = 2,
    kEraseArmed = 3,
    kEraseUnlock1 = 4,
    kEraseCommand = 5,
    kProgram = 6,
    kBankSelect = 7,
};

constexpr std::uint32_t kBankSize = 0x10000;
constexpr std::uint32_t kSectorSize = 0x1000;

} // namespace

std::uint8_t GbaSaveMemory::flash_read(std::uint32_t offset) const {
    if (!flash_enabled)
        return 0xFF;
    offset &= 0xFFFF;
    // ID mode hides the stored data over the whole window until it is left.
    if (flash_id_mode)
        return offset == 0 ? flash_maker : offset == 1 ? flash_device : 0xFF;
    // Bank 1 with offset 0x0010 reads index 0x10010.
    std::uint64_t index = std::uint64_t{flash_bank} * kBankSize + offset;
    return index < flash.size() ? flash[index] : 0xFF;
}

void GbaSaveMemory::flash_write(std::uint32_t offset, std::uint8_t value) {
    if (!flash_enabled)
        return;
    offset &= 0xFFFF;
    // Reset works at any offset and in any other state, but after a program command 0xF0 is a data
    // byte to store.
    if (value == 0xF0 && flash_state != kProgram) {
        flash_state = kIdle;
        flash_id_mode = 0;
        return;
    }
    std::uint64_t bank_base = std::uint64_t{flash_bank} * kBankSize;
    // Starting from kIdle means that a write matching no case below abandons the sequence.
    std::uint8_t next = kIdle;
    switch (flash_state) {
    case kIdle:
        if (value == 0xAA && offset == 0x5555)
            next = kUnlock1;
        break;
    case kUnlock1:
        if (value == 0x55 && offset == 0x2AAA)
            next = kCommand;
        break;
    case kCommand:
        // Entering ID mode leaves `next` at kIdle, so later commands still start with the unlock
        // pair while reads keep answering IDs.
        if (offset != 0x5555)
            break;
        if (value == 0x80)
            next = kEraseArmed;
        else if (value == 0x90)
            flash_id_mode = 1;
        else if (value == 0xA0)
            next = kProgram;
        else if (value == 0xB0)
            next = kBankSelect;
        break;
    case kEraseArmed:
        if (value == 0xAA && offset == 0x5555)
            next = kEraseUnlock1;
        break;
    case kEraseUnlock1:
        if (value == 0x55 && offset == 0x2AAA)
            next = kEraseCommand;
        break;
    case kEraseCommand:
        // Chip erase covers all banks, whichever is selected.
        if (value == 0x10 && offset == 0x5555) {
            std::fill(flash.begin(), flash.end(), 0xFF);
            dirty = 1;
        } else if (value == 0x30) {
            // Offset 0x3ABC in bank 1 erases 0x13000 up to, not including, 0x14000.
            std::uint64_t start = bank_base + (offset & 0xF000);
            std::uint64_t stop = std::min<std::uint64_t>(start + kSectorSize, flash.size());
            for (std::uint64_t i = start; i < stop; ++i)
                flash[i] = 0xFF;
            dirty = 1;
        }
        break;
    case kProgram: {
        std::uint64_t index = bank_base + offset;
        if (index < flash.size() && flash[index] != value) {
            flash[index] = value;
            dirty = 1;
        }
        break;
    }
    case kBankSelect:
        // The mask relies on a power-of-two bank count: with 2 banks, value 3 selects bank 1.
        flash_bank = flash_banks > 1 ? static_cast<std::uint8_t>(value & (flash_banks - 1)) : 0;
        break;
    default:
        break;
    }
    flash_state = next;
}

} // namespace gba
