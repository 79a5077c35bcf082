// What one function scan knows about the registers on the path it follows:
// constants, copies, stack slots, compare bounds, shifted indices and table
// addresses. Fixed-size, cleared at the start of every scan, never allocates.
#pragma once

#include <array>
#include <cstdint>

namespace armv4t::finder_detail {

inline constexpr std::uint8_t kNoRegister = 0xFF;
inline constexpr int kSlotCount = 8;

struct KnownValue {
    std::uint8_t known = 0;
    std::uint32_t value = 0;
};

struct CopyFact {
    std::uint8_t known = 0;
    std::uint8_t source = 0;
    std::int32_t offset = 0;
};

// r = source << shift.
struct ScaledFact {
    std::uint8_t valid = 0;
    std::uint8_t shift = 0;
    std::uint8_t bound_known = 0;
    std::uint32_t bound = 0;
    std::uint8_t source = kNoRegister;
};

// r = base + index * stride.
struct TableIndexFact {
    std::uint8_t known = 0;
    std::uint32_t base = 0;
    std::uint32_t stride = 0;
    std::uint8_t bound_known = 0;
    std::uint32_t bound = 0;
};

// The word at [reg + offset] holds value.
struct StackSlot {
    std::uint8_t valid = 0;
    std::uint8_t reg = 0;
    std::int32_t offset = 0;
    std::uint32_t value = 0;
};

struct PendingCompare {
    std::uint8_t pending = 0;
    std::uint32_t address = 0;
    std::uint8_t reg = 0;
    std::uint32_t imm = 0;
};

struct PendingTable {
    std::uint8_t pending = 0;
    std::uint32_t address = 0;
    std::uint8_t count_known = 0;
    std::uint32_t count = 0;
    std::uint8_t reg = 0; // holds the loaded entry
};

// A register and an offset after following a copy back to its source.
struct SlotAddress {
    std::uint8_t reg = 0;
    std::int32_t offset = 0;
};

struct ScanFacts {
    std::array<KnownValue, 16> constant{};
    std::array<CopyFact, 16> copy_of{};
    std::array<KnownValue, 16> bound{};
    std::array<ScaledFact, 16> scaled{};
    std::array<TableIndexFact, 16> table_index{};
    std::array<StackSlot, kSlotCount> slots{};
    PendingCompare compare;
    PendingTable table;
    // The current instruction's destination and its constant before it.
    std::uint8_t current_rd = kNoRegister;
    KnownValue old_rd;

    void clear() { *this = ScanFacts{}; }

    void kill(std::uint8_t r) {
        constant[r] = {};
        copy_of[r] = {};
    }

    SlotAddress normalise(std::uint8_t reg, std::int32_t offset) const {
        if (copy_of[reg].known)
            return {copy_of[reg].source, offset + copy_of[reg].offset};
        return {reg, offset};
    }

    // The slot holding [at], or null.
    const StackSlot* find_slot(SlotAddress at) const {
        for (const StackSlot& s : slots)
            if (s.valid && s.reg == at.reg && s.offset == at.offset)
                return &s;
        return nullptr;
    }

    void store_slot(SlotAddress at, std::uint32_t value) {
        for (StackSlot& s : slots) {
            if (s.valid && s.reg == at.reg && s.offset == at.offset) {
                s.value = value;
                return;
            }
        }
        for (StackSlot& s : slots) {
            if (!s.valid) {
                s = {1, at.reg, at.offset, value};
                return;
            }
        }
        slots[0] = {1, at.reg, at.offset, value};
    }

    void forget_slot(SlotAddress at) {
        for (StackSlot& s : slots)
            if (s.valid && s.reg == at.reg && s.offset == at.offset)
                s.valid = 0;
    }

    void forget_all_slots() {
        for (StackSlot& s : slots)
            s.valid = 0;
    }

    // Slots based on r and copies taken from r no longer hold.
    void forget_based_on(std::uint8_t r) {
        for (StackSlot& s : slots)
            if (s.reg == r)
                s.valid = 0;
        for (CopyFact& c : copy_of)
            if (c.known && c.source == r)
                c = {};
    }

    // Everything known about r, and everything derived from it.
    void forget_register(std::uint8_t r) {
        kill(r);
        scaled[r] = {};
        table_index[r] = {};
        bound[r] = {};
        forget_based_on(r);
    }
};

} // namespace armv4t::finder_detail
