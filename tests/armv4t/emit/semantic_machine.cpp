/*
 * Checks a translated instruction against the interpreter by running both from one state on two
 * buses with equal memory. A run goes through the interpreter first, because its final R15 decides
 * which dispatch target the translated function may reach. Tiny dispatch tables and a guard hook
 * then record in g_watch where the translated code went, and each mismatch becomes one line of
 * text. The store logs serve twice, first for the comparison and then to roll both memories back,
 * so undo comes last. The runtime and g_watch are global state, so two runs must not overlap.
 */
#include "semantic_machine.hpp"

#include "armv4t/arm_decoder.hpp"
#include "armv4t/bridge/interp_state.hpp"
#include "armv4t/thumb_decoder.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/dispatch_yield.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/dispatch/dispatch.hpp"

#include <cstdio>
#include <cstring>
#include <random>

namespace halvane::test {

namespace {

constexpr std::uint32_t kWaitcnt = 0x04000204;
constexpr std::int64_t kBudget = 1 << 30;

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
    return buf;
}

// Where translated code may hand control: the interpreter's R15, and the
// instruction's own address (so that a wrong jump there is seen, not run).
// Any other target is refused before the tables are searched.
struct DispatchWatch {
    // Two rows are enough for each table, since watch_dispatch adds at most the expected target
    // and the instruction's own address.
    DispatchEntry game[2];
    DispatchEntry bios[2];
    std::uint32_t game_count = 0;
    std::uint32_t bios_count = 0;
    std::uint32_t landings = 0;
    std::uint32_t landed_pc = 0;
    std::uint32_t landed_thumb = 0;
    bool landed_expected = false;
    bool stray = false;
    std::uint32_t stray_pc = 0;
    std::uint32_t stray_thumb = 0;
};

DispatchWatch g_watch;

// Records the CPU state at the moment of arrival. Table entries are functions without arguments,
// so the two wrappers below exist only to carry the flag.
void land(bool expected) {
    ++g_watch.landings;
    g_watch.landed_pc = g_cpu.R[15];
    g_watch.landed_thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0 ? 1u : 0u;
    g_watch.landed_expected = expected;
}
void land_expected() {
    land(true);
}
void land_on_itself() {
    land(false);
}

// Addresses up to 0x3FFF are looked up in the BIOS rows and the rest in the game rows, the same
// split add_row uses. The instruction set must match too: the right address in the wrong state is
// a stray dispatch.
bool watched(std::uint32_t pc, std::uint32_t thumb) {
    const bool bios = pc <= 0x3FFF;
    const DispatchEntry* rows = bios ? g_watch.bios : g_watch.game;
    const std::uint32_t count = bios ? g_watch.bios_count : g_watch.game_count;
    for (std::uint32_t i = 0; i < count; ++i)
        if (rows[i].guest_pc == pc && rows[i].thumb == thumb)
            return true;
    return false;
}

// Asked by the break check (with the instruction's own address) and by every
// dispatch before the tables: unwatched targets leave the translated code.
int guard_dispatch(std::uint32_t pc, std::uint32_t thumb) {
    if (watched(pc, thumb))
        return 0;
    // The target is noted before the throw, which unwinds through the translated function to the
    // catch in run.
    g_watch.stray = true;
    g_watch.stray_pc = pc;
    g_watch.stray_thumb = thumb;
    runtime_throw_dispatch_yield();
}

// Bit 0 is cleared before the duplicate check, so the stored address is always even. If the
// address and state are already watched, the earlier row and its handler stay.
void add_row(std::uint32_t pc, std::uint32_t thumb, RuntimeTranslatedFn fn) {
    pc &= ~1u;
    if (watched(pc, thumb))
        return;
    const bool bios = pc <= 0x3FFF;
    DispatchEntry* rows = bios ? g_watch.bios : g_watch.game;
    std::uint32_t& count = bios ? g_watch.bios_count : g_watch.game_count;
    DispatchEntry row{pc, static_cast<std::uint8_t>(thumb), 0, 0, fn};
    // Sorted by address, then state.
    if (count == 1 &&
        (rows[0].guest_pc > pc || (rows[0].guest_pc == pc && rows[0].thumb > thumb))) {
        // Only one earlier row can exist, so a single swap keeps the order. With 0x08000200
        // present, adding 0x08000100 moves the old row to index 1.
        rows[1] = rows[0];
        rows[0] = row;
    } else {
        rows[count] = row;
    }
    ++count;
}

// The expected target goes in before the instruction's own address. For a branch to itself the
// second add_row is then dropped as a duplicate, and the landing counts as expected. The tables
// are handed over only once the rows are filled, because the counts are passed by value.
void watch_dispatch(bool expect_branch, std::uint32_t target, std::uint32_t target_thumb,
                    std::uint32_t pc, std::uint32_t thumb) {
    g_watch = DispatchWatch{};
    if (expect_branch)
        add_row(target, target_thumb, land_expected);
    add_row(pc, thumb, land_on_itself);
    runtime_set_dispatch_tables_for_test(g_watch.game, g_watch.game_count, g_watch.bios,
                                         g_watch.bios_count);
    g_runtime_force_interp = guard_dispatch;
}

void compare(std::vector<std::string>& out, const char* what, std::uint32_t want,
             std::uint32_t got) {
    if (want != got)
        out.push_back(std::string(what) + ": interpreter " + hex(want) + ", translated " +
                      hex(got));
}

void compare_array(std::vector<std::string>& out, const char* what, const std::uint32_t* want,
                   const std::uint32_t* got, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s[%u]", what, i);
        compare(out, name, want[i], got[i]);
    }
}

std::string store_text(const StoreRecord& r) {
    return std::to_string(r.width) + " bytes at " + hex(r.address) + " = " + hex(r.new_value);
}

void compare_stores(std::vector<std::string>& out, const std::vector<StoreRecord>& want,
                    const std::vector<StoreRecord>& got) {
    // Goes by the longer list, so a missing or surplus store is reported as well: with two
    // interpreter stores and one translated store, entry 1 reads "translated none". Width, address
    // and new value are compared, but not the old value.
    const std::size_t n = std::max(want.size(), got.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string w = i < want.size() ? store_text(want[i]) : "none";
        const std::string g = i < got.size() ? store_text(got[i]) : "none";
        if (w != g)
            out.push_back("store " + std::to_string(i) + ": interpreter " + w + ", translated " +
                          g);
    }
}

// The 8-bit save bus keeps one byte of a wide store: the same one both ways.
void compare_sram(std::vector<std::string>& out, const std::vector<StoreRecord>& stores,
                  const gba::GbaBus& interp, const gba::GbaBus& runtime) {
    for (const StoreRecord& s : stores) {
        if (!in_save_region(s.address))
            continue;
        const std::uint8_t w = interp.save.sram_read(s.offset);
        const std::uint8_t g = runtime.save.sram_read(s.offset);
        if (w != g)
            out.push_back("SRAM byte after the store at " + hex(s.address) + ": interpreter " +
                          hex(w) + ", translated " + hex(g));
    }
}

} // namespace

bool StoreLog::on_write(std::uint8_t region, std::uint32_t offset, std::uint32_t address,
                        std::uint8_t width_bytes, std::uint32_t old_value,
                        std::uint32_t new_value) {
    // For the save region the value passed in is replaced by the byte SRAM holds now, which is
    // what undo writes back. This depends on the bus calling the observer before it changes the
    // byte.
    if (save != nullptr && in_save_region(address))
        old_value = save->sram_read(offset);
    records.push_back({region, width_bytes, offset, address, old_value, new_value});
    return false;
}

// Walks the log backwards so that repeated stores to one address unwind fully. If a byte goes from
// 0x11 to 0x22 to 0x33, the old values are 0x11 and 0x22; going backwards ends on 0x11, going
// forwards would leave 0x22.
void StoreLog::undo(gba::GbaBus& bus) {
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        std::uint8_t* mem = nullptr;
        std::uint32_t size = 0;
        switch (it->region) {
        case 0:
            mem = bus.ewram, size = gba::kEwramSize;
            break;
        case 1:
            mem = bus.iwram, size = gba::kIwramSize;
            break;
        case 2:
            mem = bus.palette, size = gba::kPaletteSize;
            break;
        case 3:
            mem = bus.vram, size = gba::kVramSize;
            break;
        case 4:
            mem = bus.oam, size = gba::kOamSize;
            break;
        default:
            // One byte is restored whatever the width of the store, and the offset wraps at the
            // SRAM size: with 0x8000 bytes, offset 0x8004 is byte 4.
            if (in_save_region(it->address) && !bus.save.sram.empty())
                bus.save.sram[it->offset % bus.save.sram.size()] =
                    static_cast<std::uint8_t>(it->old_value);
            break; // anything else: nothing was stored
        }
        // The check keeps the copy inside the array. The copy takes the low bytes of old_value, as
        // many as the store was wide, which relies on a little-endian host.
        if (mem != nullptr && it->offset <= size - it->width)
            std::memcpy(mem + it->offset, &it->old_value, it->width);
    }
    records.clear();
}

armv4t::CpuState to_interpreter(const GbaCpuState& s) {
    armv4t::CpuState c;
    std::memcpy(c.r, s.R, sizeof c.r);
    const std::uint32_t p = s.cpsr;
    // Packs the scattered CPSR bits together: N, Z, C and V (bits 31 to 28) go to bits 0 to 3,
    // then I, F and T (bits 7, 6 and 5) to bits 4, 5 and 6. A CPSR of 0x6000001F, with Z and C
    // set, gives flags 0x06 and mode 0x1F.
    c.flags = static_cast<std::uint8_t>(((p >> 31) & 1u) | ((p >> 29) & 2u) | ((p >> 27) & 4u) |
                                        ((p >> 25) & 8u) | ((p >> 3) & armv4t::kFlagI) |
                                        ((p >> 1) & armv4t::kFlagF) | ((p << 1) & armv4t::kFlagT));
    c.mode = static_cast<std::uint8_t>(p & 0x1Fu);
    // The interpreter holds the Thumb state twice, here and in flags, so both are taken from the
    // same CPSR bit.
    c.thumb = static_cast<std::uint8_t>((p >> 5) & 1u);
    std::memcpy(c.banked_r13, s.r13_bank, sizeof c.banked_r13);
    std::memcpy(c.banked_r14, s.r14_bank, sizeof c.banked_r14);
    std::memcpy(c.spsr, s.spsr_bank, sizeof c.spsr);
    std::memcpy(c.usr_r8_r12, s.usr_r8_r12, sizeof c.usr_r8_r12);
    std::memcpy(c.fiq_r8_r12, s.fiq_r8_r12, sizeof c.fiq_r8_r12);
    return c;
}

GbaCpuState from_interpreter(const armv4t::CpuState& c) {
    // Starts zeroed, so a field the bridge does not write compares as zero rather than as garbage.
    GbaCpuState s{};
    armv4t::store_interp_state(c, s);
    return s;
}

SemanticMachine::SemanticMachine()
    : interp_bus_(std::make_unique<gba::GbaBus>()), runtime_bus_(std::make_unique<gba::GbaBus>()),
      ppu_(std::make_unique<gba::GbaPpu>()), rom_(kRomSize) {
    // Both buses point at the same ROM buffer, so one write to rom_ is seen by both. The vector
    // must not be resized afterwards, or these pointers would dangle.
    for (gba::GbaBus* bus : {interp_bus_.get(), runtime_bus_.get()}) {
        bus->rom = rom_.data();
        bus->rom_size = rom_.size();
        bus->rom_remap.rom_size = rom_.size();
        bus->save.configure_sram(kSramSize);
    }
    runtime_bus_->io.ppu = ppu_.get();
    runtime_bus_->io.dma_bus = runtime_bus_.get();
    interp_bus_->observer = &interp_log_;
    runtime_bus_->observer = &runtime_log_;
    // Each log reads the SRAM of its own bus, since the two can differ in the middle of a run.
    interp_log_.save = &interp_bus_->save;
    runtime_log_.save = &runtime_bus_->save;
}

// The body runs before the members are destroyed, so the runtime is reset while the bus and PPU
// attached to it still exist.
SemanticMachine::~SemanticMachine() {
    halvane::runtime_reset_for_tests();
    runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0);
}

void SemanticMachine::fill_memory(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto fill = [&](std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; i += 8) {
            const std::uint64_t v = rng();
            // The minimum cuts the last 8-byte draw short when the size is not a multiple of 8.
            std::memcpy(p + i, &v, std::min<std::size_t>(8, n - i));
        }
    };
    fill(rom_.data(), rom_.size());
    fill(interp_bus_->ewram, gba::kEwramSize);
    fill(interp_bus_->iwram, gba::kIwramSize);
    fill(interp_bus_->save.sram.data(), interp_bus_->save.sram.size());
    // The second bus gets a copy instead of fresh draws, because the generator has moved on and
    // would give other bytes.
    std::memcpy(runtime_bus_->ewram, interp_bus_->ewram, gba::kEwramSize);
    std::memcpy(runtime_bus_->iwram, interp_bus_->iwram, gba::kIwramSize);
    runtime_bus_->save.sram = interp_bus_->save.sram;
}

// The pc must lie in ROM or IWRAM, as any address outside 0x08xxxxxx is treated as IWRAM. Both
// offsets wrap at the memory size, so 0x08020104 lands at ROM offset 0x104. These direct copies
// bypass the store logs, so the instruction stays in memory after the run.
void SemanticMachine::place(std::uint32_t raw, bool thumb, std::uint32_t pc) {
    const std::uint32_t width = thumb ? 2 : 4;
    if (pc >> 24 == 0x08) {
        std::memcpy(rom_.data() + (pc & (kRomSize - 1)), &raw, width);
        return;
    }
    for (gba::GbaBus* bus : {interp_bus_.get(), runtime_bus_.get()})
        std::memcpy(bus->iwram + (pc & (gba::kIwramSize - 1)), &raw, width);
}

void SemanticMachine::set_waits(gba::GbaBus& bus, const SemanticState& state) {
    // The observer is taken off during the setup write; otherwise the write would appear in the
    // log as a store made by the instruction.
    gba::BusObserver* observer = bus.observer;
    bus.observer = nullptr;
    bus.write16(kWaitcnt, state.waitcnt);
    bus.observer = observer;
    // Set after the register write, so the head the state asks for is the one that stands.
    bus.waits->prefetch_head = state.prefetch_head;
}

namespace {

// A store to an IO register catches the hardware up, which settles the
// pending cycles and sets a new budget: only the clock then counts.
bool wrote_io(const std::vector<StoreRecord>& stores) {
    for (const StoreRecord& s : stores)
        if (s.region == 5 && s.address >> 24 == 0x04)
            return true;
    return false;
}

} // namespace

// Both sides get the same raw encoding, wait states and registers. The caller has to pass an fn
// that was translated from this raw value at this pc, since nothing here checks it. Differences
// are collected rather than stopping the run, so one call can report several.
std::vector<std::string> SemanticMachine::run(std::uint32_t raw, bool thumb, std::uint32_t pc,
                                              void (*fn)(void), const SemanticState& state) {
    std::vector<std::string> out;
    place(raw, thumb, pc);

    // The interpreter, fetching as the CPU would.
    set_waits(*interp_bus_, state);
    armv4t::CpuState cpu = to_interpreter(state.cpu);
    interp_bus_->set_exec_context(pc, thumb);
    const armv4t::DecodedInsn insn =
        thumb ? armv4t::decode_thumb(raw, pc) : armv4t::decode_arm(raw, pc);
    std::uint32_t cycles = 0;
    const armv4t::StepResult result = cpu.execute(*interp_bus_, insn, &cycles);
    // Any other answer is reported as a difference, but the comparison still goes on with the
    // state the interpreter left.
    if (result != armv4t::StepResult::Next && result != armv4t::StepResult::Branch &&
        result != armv4t::StepResult::ExceptionReturn)
        out.push_back(std::string("the interpreter answered ") + armv4t::step_result_name(result));
    const GbaCpuState want = from_interpreter(cpu);
    last_interpreter_pc_ = want.R[15];

    // The translated function under the runtime.
    halvane::runtime_reset_for_tests();
    runtime_attach_bus(runtime_bus_.get());
    runtime_attach_ppu(ppu_.get());
    set_waits(*runtime_bus_, state);
    // An exception return does not count as a branch here: the translated code is then expected to
    // finish without dispatching.
    const bool branch = result == armv4t::StepResult::Branch;
    watch_dispatch(branch, want.R[15], cpu.thumb, pc, thumb ? 1u : 0u);
    // No device event inside the run: the hardware stays where the
    // interpreter's bus has it, and the budget only counts down.
    g_runtime_budget = kBudget;
    g_cpu = state.cpu;
    // A yield is how the guard ends a stray dispatch, so it is swallowed and the state reached so
    // far is still compared. Other exceptions pass through.
    try {
        fn();
    } catch (const halvane::RuntimeDispatchYield&) {
    }
    // The results are copied out of the runtime's globals before the reset below, which prepares
    // them for the next run.
    const GbaCpuState got = g_cpu;
    const std::uint64_t clock = g_runtime_clk;
    const std::int64_t budget_used = kBudget - g_runtime_budget;
    const std::int64_t pending = g_runtime_pending;
    const DispatchWatch watch = g_watch;
    halvane::runtime_reset_for_tests();

    compare_array(out, "R", want.R, got.R, 16);
    compare(out, "CPSR", want.cpsr, got.cpsr);
    compare_array(out, "R13 bank", want.r13_bank, got.r13_bank, 6);
    compare_array(out, "R14 bank", want.r14_bank, got.r14_bank, 6);
    compare_array(out, "SPSR", want.spsr_bank, got.spsr_bank, 6);
    compare_array(out, "User R8-R12", want.usr_r8_r12, got.usr_r8_r12, 5);
    compare_array(out, "FIQ R8-R12", want.fiq_r8_r12, got.fiq_r8_r12, 5);
    // The clock is checked first. If it agrees, the budget spent and the pending cycles must agree
    // too: for 3 cycles, the budget is down by 3 and 3 are pending. The second check is skipped
    // after an IO store.
    if (clock != cycles)
        out.push_back("cycles: interpreter " + std::to_string(cycles) + ", translated " +
                      std::to_string(clock));
    else if ((budget_used != cycles || pending != cycles) && !wrote_io(runtime_log_.records))
        out.push_back("cycles: interpreter " + std::to_string(cycles) + ", budget spent " +
                      std::to_string(budget_used) + ", pending " + std::to_string(pending));
    compare_stores(out, interp_log_.records, runtime_log_.records);
    // Run over both logs, so a save byte written by only one side is checked as well. A byte that
    // differs and is in both logs is reported twice.
    compare_sram(out, interp_log_.records, *interp_bus_, *runtime_bus_);
    compare_sram(out, runtime_log_.records, *interp_bus_, *runtime_bus_);

    // At most one control-flow line comes out, with a stray dispatch first, because it cut the run
    // short and the landing count would only repeat the news.
    if (watch.stray)
        out.push_back("dispatched to " + hex(watch.stray_pc) +
                      (watch.stray_thumb ? " (Thumb)" : " (ARM)") + ", which the interpreter " +
                      (branch ? "did not jump to" : "never left for"));
    else if (branch && watch.landings != 1)
        out.push_back("the interpreter jumped to " + hex(want.R[15]) + ", the translated code " +
                      (watch.landings == 0 ? "did not dispatch" : "dispatched more than once"));
    else if (branch && !watch.landed_expected)
        out.push_back("the translated code dispatched to its own address, the interpreter jumped "
                      "to " +
                      hex(want.R[15]));
    else if (!branch && watch.landings != 0)
        out.push_back("dispatched to " + hex(watch.landed_pc) + ", the interpreter answered " +
                      armv4t::step_result_name(result));

    // Undone only after the comparisons, which still need the logs and the SRAM bytes. This also
    // empties both logs for the next run.
    interp_log_.undo(*interp_bus_);
    runtime_log_.undo(*runtime_bus_);
    return out;
}

} // namespace halvane::test
