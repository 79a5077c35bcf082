// Runs one instruction twice from the same state: on the reference
// interpreter against one bus, and as its translated one-instruction function
// under the runtime against a second, identical bus. Both buses map EWRAM,
// IWRAM, a ROM and a 32 KiB SRAM of random bytes, and log every store; after
// a run the stores are undone so the next run starts from the same memory.
//
// What is compared: R0-R15, CPSR, every bank and SPSR, the cycles (the
// interpreter's count against the runtime clock), the stores in order, the
// SRAM bytes they wrote, and where control went (no dispatch, or exactly one
// to the interpreter's R15).
#pragma once

#include "armv4t/decoded_insn.hpp"
#include "armv4t/interpreter/cpu_state.hpp"
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/runtime_abi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvane::test {

struct StoreRecord {
    std::uint8_t region; // as the bus observer names it
    std::uint8_t width;
    std::uint32_t offset;
    std::uint32_t address;
    std::uint32_t old_value; // in the save region: the SRAM byte there
    std::uint32_t new_value;
};

constexpr bool in_save_region(std::uint32_t address) {
    return address >> 25 == 0x07; // 0x0E000000-0x0FFFFFFF
}

// Logs every store a bus makes and can put the RAM back as it was.
class StoreLog : public gba::BusObserver {
public:
    bool on_write(std::uint8_t region, std::uint32_t offset, std::uint32_t address,
                  std::uint8_t width_bytes, std::uint32_t old_value,
                  std::uint32_t new_value) override;
    void undo(gba::GbaBus& bus);

    const gba::GbaSaveMemory* save = nullptr; // for the SRAM bytes stores replace
    std::vector<StoreRecord> records;
};

// One starting point: the registers, the wait-state control and the
// prefetch buffer's head.
struct SemanticState {
    GbaCpuState cpu{};
    std::uint16_t waitcnt = 0;
    std::uint32_t prefetch_head = 0;
};

class SemanticMachine {
public:
    SemanticMachine();
    ~SemanticMachine();
    SemanticMachine(const SemanticMachine&) = delete;
    SemanticMachine& operator=(const SemanticMachine&) = delete;

    // Fills the RAM of both buses and the ROM with the same random bytes.
    void fill_memory(std::uint64_t seed);

    // Places the instruction at its address (ROM or IWRAM) on both buses,
    // runs it both ways from `state` and answers the differences, one line
    // each; empty when everything matched.
    std::vector<std::string> run(std::uint32_t raw, bool thumb, std::uint32_t pc, void (*fn)(void),
                                 const SemanticState& state);

    // R15 after the interpreter's latest run.
    std::uint32_t last_interpreter_pc() const { return last_interpreter_pc_; }

    static constexpr std::uint32_t kRomSize = 0x20000;
    static constexpr std::uint32_t kSramSize = 0x8000;

private:
    void place(std::uint32_t raw, bool thumb, std::uint32_t pc);
    void set_waits(gba::GbaBus& bus, const SemanticState& state);

    std::unique_ptr<gba::GbaBus> interp_bus_;
    std::unique_ptr<gba::GbaBus> runtime_bus_;
    std::unique_ptr<gba::GbaPpu> ppu_;
    std::vector<std::uint8_t> rom_;
    StoreLog interp_log_;
    StoreLog runtime_log_;
    std::uint32_t last_interpreter_pc_ = 0;
};

armv4t::CpuState to_interpreter(const GbaCpuState& s);
GbaCpuState from_interpreter(const armv4t::CpuState& c);

} // namespace halvane::test
