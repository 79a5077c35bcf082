#include "runtime/dispatch/ram_code.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "gba/bus/bus.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/abi/ram_entry.h"
#include "runtime/state/snapshot.hpp"

namespace {

enum class State : std::uint8_t { Unseen, Live, Stale };

struct RamFunction {
    std::uint32_t start = 0;
    std::uint32_t end = 0; // exclusive
    State state = State::Unseen;
    std::vector<std::uint8_t> code; // as first entered
};

constexpr std::uint32_t kNoFunction = 0xFFFFFFFFu;

// The functions of one table on one bus. Rows in RAM come first in a table
// sorted by address: rows [0, ram_rows) are all of them.
struct RamCode {
    const DispatchEntry* table = nullptr;
    const gba::GbaBus* bus = nullptr;
    std::uint64_t epoch = 0;
    std::uint32_t ram_rows = 0;
    std::vector<std::uint32_t> function_of_row;
    std::vector<RamFunction> functions;
};

RamCode g_ram;

void forget_entries() {
    std::fill(std::begin(g_runtime_ram_entries), std::end(g_runtime_ram_entries),
              RuntimeRamEntrySlot{});
}

// Translated code may enter a live function by name from now on, while the
// state it was found in holds.
void note_entry(const DispatchEntry& row) {
    if (row.resume_point != 0)
        return;
    const std::uint32_t key = row.guest_pc | (row.thumb != 0 ? 1u : 0u);
    RuntimeRamEntrySlot& slot = g_runtime_ram_entries[runtime_ram_entry_slot(row.guest_pc)];
    slot.key = key;
    slot.epoch = g_ram.epoch;
    slot.ewram = g_runtime_ram.ewram;
}

bool in_ram(std::uint32_t pc) {
    return pc >= 0x02000000u && pc < 0x08000000u;
}

void build(const DispatchEntry* table, std::uint32_t count) {
    forget_entries();
    g_ram = RamCode{};
    g_ram.table = table;
    std::uint32_t n = 0;
    while (n < count && table[n].guest_pc < 0x08000000u)
        ++n;
    g_ram.ram_rows = n;
    g_ram.function_of_row.assign(n, kNoFunction);
    std::unordered_map<RuntimeTranslatedFn, std::uint32_t> index;
    for (std::uint32_t i = 0; i < n; ++i) {
        const DispatchEntry& r = table[i];
        if (r.resume_point != 0 || !in_ram(r.guest_pc))
            continue;
        RamFunction f;
        f.start = r.guest_pc;
        f.end = r.guest_pc + std::max<std::uint32_t>(r.reserved, 1) * (r.thumb != 0 ? 2u : 4u);
        index.emplace(r.fn, static_cast<std::uint32_t>(g_ram.functions.size()));
        g_ram.functions.push_back(std::move(f));
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto it = index.find(table[i].fn);
        if (it != index.end())
            g_ram.function_of_row[i] = it->second;
    }
}

// The host byte of a RAM address, null outside EWRAM, IWRAM and video memory.
const std::uint8_t* host_byte(const gba::GbaBus& bus, std::uint32_t a) {
    switch (a >> 24) {
    case 0x02:
        return bus.ewram + (a & (gba::kEwramSize - 1));
    case 0x03:
        return bus.iwram + (a & (gba::kIwramSize - 1));
    case 0x06:
        return bus.vram + gba::vram_offset(a);
    default:
        return nullptr;
    }
}

void copy_code(const gba::GbaBus& bus, const RamFunction& f, std::vector<std::uint8_t>& out) {
    out.clear();
    for (std::uint32_t a = f.start; a != f.end; ++a) {
        const std::uint8_t* b = host_byte(bus, a);
        out.push_back(b != nullptr ? *b : 0);
    }
}

// Its pages on the bus, each page once however the function wraps a mirror.
template <class Visit> void for_pages(const RamFunction& f, Visit&& visit) {
    for (std::uint32_t a = f.start; a < f.end; a = (a | 63u) + 1) {
        const std::uint32_t page = gba::GbaBus::code_page_of(a);
        if (page != gba::GbaBus::kNoCodePage)
            visit(page);
    }
}

void enter_first(gba::GbaBus& bus, RamFunction& f) {
    copy_code(bus, f, f.code);
    for_pages(f, [&](std::uint32_t page) { bus.mark_code_page(page); });
    f.state = State::Live;
}

void forget_stores(gba::GbaBus& bus) {
    std::fill(std::begin(bus.written_code_pages), std::end(bus.written_code_pages), 0);
    bus.code_written = 0;
}

// The stores noted since the last look: a live function with a written page
// whose code differs from its copy goes stale. True when one holding `pc`
// did.
bool take_stores(gba::GbaBus& bus, std::uint32_t pc) {
    bool running = false;
    std::vector<std::uint8_t> now;
    for (RamFunction& f : g_ram.functions) {
        if (f.state != State::Live)
            continue;
        bool written = false;
        for_pages(f, [&](std::uint32_t page) {
            written = written || ((bus.written_code_pages[page >> 3] >> (page & 7)) & 1u) != 0;
        });
        if (!written)
            continue;
        copy_code(bus, f, now);
        if (now != f.code) {
            f.state = State::Stale;
            forget_entries();
            running = running || (pc >= f.start && pc < f.end);
        }
    }
    forget_stores(bus);
    return running;
}

// The leaving function's next instruction while it runs what it fetched.
std::uint32_t g_leave_next = 0;

// A new table, another bus or a loaded state: every function unseen again,
// none of the bus's pages marked.
void follow(const DispatchEntry* table, std::uint32_t count, gba::GbaBus* bus) {
    if (g_ram.table != table)
        build(table, count);
    if (g_ram.bus != bus || g_ram.epoch != g_runtime_state_epoch) {
        forget_entries();
        g_ram.bus = bus;
        g_ram.epoch = g_runtime_state_epoch;
        for (RamFunction& f : g_ram.functions) {
            f.state = State::Unseen;
            f.code.clear();
        }
        if (bus != nullptr) {
            bus->clear_code_pages();
            forget_stores(*bus);
        }
    }
}

} // namespace

namespace {

[[gnu::noinline]] bool enterable_slow(const DispatchEntry* table, std::uint32_t count,
                                      const DispatchEntry* row) {
    gba::GbaBus* const bus = g_runtime_bus;
    follow(table, count, bus);
    const auto i = static_cast<std::uint32_t>(row - table);
    if (bus == nullptr || i >= g_ram.ram_rows || g_ram.function_of_row[i] == kNoFunction)
        return true;
    if (bus->code_written != 0)
        take_stores(*bus, 0);
    RamFunction& f = g_ram.functions[g_ram.function_of_row[i]];
    if (f.state == State::Unseen)
        enter_first(*bus, f);
    if (f.state != State::Live)
        return false;
    if (bus->code_written == 0)
        note_entry(*row);
    return true;
}

} // namespace

// Every dispatch into RAM asks; the answer is read off directly while the
// table, bus and state followed are the current ones, no store is noted and
// the function has been seen. Anything else takes the full path.
bool halvane::ram_code_enterable(const DispatchEntry* table, std::uint32_t count,
                                 const DispatchEntry* row) {
    const gba::GbaBus* const bus = g_runtime_bus;
    if (bus != nullptr && g_ram.table == table && g_ram.bus == bus &&
        g_ram.epoch == g_runtime_state_epoch && bus->code_written == 0) {
        const auto i = static_cast<std::uint32_t>(row - table);
        if (i >= g_ram.ram_rows || g_ram.function_of_row[i] == kNoFunction)
            return true;
        const State state = g_ram.functions[g_ram.function_of_row[i]].state;
        if (state == State::Live)
            note_entry(*row);
        if (state != State::Unseen)
            return state == State::Live;
    }
    return enterable_slow(table, count, row);
}

void halvane::ram_code_forget_entries() {
    forget_entries();
}

void halvane::ram_code_reset() {
    forget_entries();
    g_ram = RamCode{};
    g_ram_code_leaving = 0;
}

std::uint8_t halvane::g_ram_code_leaving = 0;

extern "C" {
RuntimeRamEntrySlot g_runtime_ram_entries[RUNTIME_RAM_ENTRY_SLOTS] = {};
}

std::uint32_t halvane::ram_code_break() {
    gba::GbaBus* const bus = runtime_current_bus();
    const std::uint32_t pc = g_cpu.R[15];
    const std::uint32_t width = (g_cpu.cpsr & CPSR_T_BIT) != 0 ? 2u : 4u;
    if (bus != nullptr && bus->code_written != 0) {
        // The first check after the store is the first fetched instruction's.
        // Pages marked for functions no longer followed mean nothing.
        bool own = false;
        if (g_ram.bus == bus)
            own = take_stores(*bus, pc);
        else
            forget_stores(*bus);
        if (own && g_ram_code_leaving == 0) {
            g_ram_code_leaving = 1;
            g_leave_next = pc;
        }
    }
    if (g_ram_code_leaving == 0)
        return 0;
    if (g_ram_code_leaving < 3 && pc == g_leave_next) {
        ++g_ram_code_leaving;
        g_leave_next = pc + width;
        return 0;
    }
    g_ram_code_leaving = 0;
    return 1;
}
