/*
 * Turns each part of the machine into a section payload and back. Writing switches on the section
 * number; loading goes through apply_payload, which gives one component a reader bounded to its
 * span and then demands that every byte was used. check_sections runs that path against a
 * throwaway bus and PPU, while apply_mod_state and apply_sections run it against the caller's
 * sources. The check has to come first, because a failure in apply_sections leaves the earlier
 * sections applied.
 */
#include "runtime/state/sections.hpp"

#include <algorithm>
#include <memory>

#include "gba/bus/bus.hpp"
#include "gba/ppu/mod_hooks.hpp"
#include "gba/ppu/ppu.hpp"
#include "gba/snapshot.hpp"
#include "mods/state/mod_state.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/irq/continuation.hpp"
#include "runtime/runtime_abi.h"
#include "runtime/state/audio_section.hpp"

namespace halvane::state {

namespace {

// Indexed by Section, so the order must follow the enum. section_tag reads exactly four characters
// of each name.
constexpr const char* kNames[kSectionCount] = {"CPU0", "BUS0", "IO_0", "AUD0",
                                               "SAV0", "PPU0", "META", "MODS"};

// The registers are stored field by field, so a field added to GbaCpuState stops the build here
// until write_cpu, read_cpu and the size are brought into line.
static_assert(sizeof(GbaCpuState) == kCpuRegisterBytes, "CPU0 register block");

template <std::size_t N>
void put_words(std::vector<std::uint8_t>& out, const std::uint32_t (&a)[N]) {
    for (std::uint32_t v : a)
        gba::put_u32(out, v);
}

template <std::size_t N> void get_words(gba::SnapshotReader& in, std::uint32_t (&a)[N]) {
    for (std::uint32_t& v : a)
        v = gba::get_u32(in);
}

// The order of these writes is the stored format, and read_cpu must take the fields in the same
// order.
void write_cpu(std::vector<std::uint8_t>& out) {
    put_words(out, g_cpu.R);
    gba::put_u32(out, g_cpu.cpsr);
    put_words(out, g_cpu.r13_bank);
    put_words(out, g_cpu.r14_bank);
    put_words(out, g_cpu.spsr_bank);
    put_words(out, g_cpu.usr_r8_r12);
    put_words(out, g_cpu.fiq_r8_r12);
    const std::uint32_t n = runtime_call_stack_depth();
    gba::put_u32(out, n);
    const std::uint32_t* entries = runtime_call_stack_data();
    for (std::uint32_t i = 0; i < n; ++i)
        gba::put_u32(out, entries[i]);
}

// The size was checked before anything was applied: 184 + 4n bytes.
void read_cpu(gba::SnapshotReader& in) {
    // Filled as a local copy, so g_cpu keeps its old registers when the depth below turns out to
    // be bad.
    GbaCpuState cpu{};
    get_words(in, cpu.R);
    cpu.cpsr = gba::get_u32(in);
    get_words(in, cpu.r13_bank);
    get_words(in, cpu.r14_bank);
    get_words(in, cpu.spsr_bank);
    get_words(in, cpu.usr_r8_r12);
    get_words(in, cpu.fiq_r8_r12);
    const std::uint32_t n = gba::get_u32(in);
    // Dividing the remaining bytes avoids overflow: n = 0x40000001 times 4 would wrap to 4 in 32
    // bits and pass.
    if (!in.ok || in.remaining() / 4 < n) {
        in.ok = false;
        return;
    }
    std::uint32_t kept[1024];
    const std::uint32_t keep = std::min<std::uint32_t>(n, 1024);
    for (std::uint32_t i = 0; i < keep; ++i)
        kept[i] = gba::get_u32(in);
    // Entries past the first 1024 are dropped but still stepped over, since apply_payload refuses
    // a reader that stops early. With n = 1030, 1024 are kept and 24 bytes skipped.
    in.cur += std::size_t{n - keep} * 4;
    runtime_irq_forget_unwound();
    g_cpu = cpu;
    runtime_call_stack_restore(kept, keep);
}

// A missing counter is stored as 0, which keeps META at three 8-byte values whichever counters the
// caller has.
void put_counter(std::vector<std::uint8_t>& out, const std::uint64_t* p) {
    gba::put_u64(out, p != nullptr ? *p : 0);
}

void store_counter(std::uint64_t* p, std::uint64_t v) {
    if (p != nullptr)
        *p = v;
}

} // namespace

// "CPU0" gives 0x30555043, with 'C' (0x43) in the lowest byte. The cast to uint8_t stops a
// negative char from spreading its sign into the higher bytes.
std::uint32_t section_tag(int section) {
    const char* s = kNames[section];
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[3])) << 24;
}

const char* section_name(int section) {
    return kNames[section];
}

void write_section_payload(int section, const SnapshotSources& src,
                           std::vector<std::uint8_t>& out) {
    switch (section) {
    case kCpu:
        write_cpu(out);
        break;
    case kBus:
        src.bus->save_state(out);
        break;
    case kIo:
        src.bus->io.save_state(out);
        break;
    case kAudio:
        write_audio_payload(src.bus->apu, out);
        break;
    case kSave:
        src.bus->save.save_state(out);
        break;
    case kPpu:
        src.ppu->save_state(out);
        break;
    case kMeta:
        put_counter(out, src.steps);
        put_counter(out, src.cycles);
        put_counter(out, src.presented_frame);
        break;
    // MODS ends up here and appends nothing.
    default:
        break;
    }
}

namespace {

// One payload into its component. False when the component could not take it
// whole (its reader ran out or kept bytes) or the mod state refused it.
bool apply_payload(int s, const SectionSpan& span, const SnapshotSources& src,
                   std::string& message) {
    gba::SnapshotReader in{span.data, span.data + span.size, true};
    switch (s) {
    case kCpu:
        read_cpu(in);
        break;
    case kBus:
        src.bus->load_state(in);
        break;
    case kIo:
        src.bus->io.load_state(in);
        // Has to follow the IO load, so that the bus works from the registers just loaded and not
        // from the previous ones.
        src.bus->reapply_wait_states();
        break;
    case kAudio:
        read_audio_payload(src.bus->apu, in);
        break;
    case kSave:
        src.bus->save.load_state(in);
        break;
    case kPpu:
        src.ppu->load_state(in);
        break;
    case kMeta: {
        // All three values are read even if their counters are null; skipping one would shift the
        // next and leave bytes over.
        const std::uint64_t steps = gba::get_u64(in);
        const std::uint64_t cycles = gba::get_u64(in);
        const std::uint64_t presented = gba::get_u64(in);
        store_counter(src.steps, steps);
        store_counter(src.cycles, cycles);
        store_counter(src.presented_frame, presented);
        break;
    }
    case kMods: {
        // Without providers the payload is left unread, and returning here keeps the
        // leftover-bytes test below from refusing it.
        if (src.mod_states == nullptr || src.mod_states->providers.empty())
            return true;
        std::string why;
        if (!apply_mods_section(*src.mod_states, &in, &why)) {
            message = why;
            return false;
        }
        return true;
    }
    default:
        break;
    }
    // A short payload clears ok; an overlong one leaves cur before end. Either means the payload
    // does not fit the component.
    if (!in.ok || in.cur != in.end) {
        message = std::string("snapshot: malformed section ") + kNames[s];
        return false;
    }
    return true;
}

} // namespace

bool check_sections(const SectionSpan (&spans)[kSectionCount], std::string& message) {
    // A machine of its own takes the component payloads: whatever a payload
    // does to a component, it does it there, and the live one is untouched.
    auto bus = std::make_unique<gba::GbaBus>();
    auto ppu = std::make_unique<gba::GbaPpu>();
    SnapshotSources trial;
    trial.bus = bus.get();
    trial.ppu = ppu.get();
    // The chip's load drops the picture mods' hooks, which are the live run's.
    const std::uint16_t* const bg2_bitmap = gba::g_ppu_bg2_bitmap;
    const gba::ObjRemap* const obj_remap = gba::g_ppu_obj_remap;
    const gba::SpriteOverlay* const sprite_overlay = gba::g_ppu_sprite_overlay;
    bool ok = true;
    // CPU0 stays out because read_cpu writes the global g_cpu, which a trial machine cannot
    // shield. An absent section passes here.
    for (int s = kBus; s <= kPpu && ok; ++s)
        ok = !spans[s].present || apply_payload(s, spans[s], trial, message);
    // The loop ends on a failure instead of returning, so the hooks are put back on that path too.
    gba::g_ppu_bg2_bitmap = bg2_bitmap;
    gba::g_ppu_obj_remap = obj_remap;
    gba::g_ppu_sprite_overlay = sprite_overlay;
    return ok;
}

bool apply_mod_state(const SectionSpan (&spans)[kSectionCount], const SnapshotSources& src,
                     std::string& message) {
    return !spans[kMods].present || apply_payload(kMods, spans[kMods], src, message);
}

bool apply_sections(const SectionSpan (&spans)[kSectionCount], const SnapshotSources& src,
                    std::string& message) {
    // Stops before MODS, which can be refused by a provider and is applied through
    // apply_mod_state.
    for (int s = 0; s < kMods; ++s) {
        if (spans[s].present && !apply_payload(s, spans[s], src, message))
            return false;
    }
    return true;
}

} // namespace halvane::state
