/*
 * Builds machines in known states for the savestate tests and takes their snapshots apart. A test
 * calls disturb to fill the machine from a seed, write to turn it into container bytes, and later
 * compares bytes or digests. Container parses those bytes into tagged payloads and builds them
 * again, which is how tests make damaged files. The CPU registers and the call stack are
 * process-wide, so two StateMachine objects share them and constructing a second one resets them
 * under the first.
 */
#include "state_machine.hpp"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "gba/digest/sha1.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/runtime_abi.h"

namespace halvane::test {

namespace {

bool blob_save(void* ctx, std::vector<std::uint8_t>* out, std::string*) {
    *out = static_cast<BlobProvider*>(ctx)->state;
    return true;
}

// Accepts any payload by marking it as fully read, including the one that blob_load will later
// leave unfinished.
bool blob_validate(void*, SectionReader* in, std::string*) {
    in->cur = in->end;
    return true;
}

// Counts the call before looking at the payload, so an incomplete load is counted too. A payload
// starting with 0xEE leaves one byte unread and keeps the old state; any other, even an empty one,
// replaces it.
void blob_load(void* ctx, SectionReader* in) {
    auto* p = static_cast<BlobProvider*>(ctx);
    ++p->loads;
    std::vector<std::uint8_t> bytes(in->cur, in->end);
    if (!bytes.empty() && bytes[0] == 0xEE) {
        in->cur = in->end - 1;
        return;
    }
    p->state = bytes;
    in->cur = in->end;
}

} // namespace

// The descriptor carries this object's address as its context, so the provider must stay alive and
// in place while the descriptor is in use.
ModStateProviderDesc BlobProvider::desc(const char* id, std::uint32_t schema) {
    return {id, schema, this, blob_save, blob_validate, blob_load};
}

StateMachine::StateMachine() {
    bus->save.configure_sram(32768);
    // The clock's time otherwise follows the host's, a new value every second.
    bus->rtc.set_deterministic(1000, 0);
    g_cpu = GbaCpuState{};
    g_cpu.cpsr = 0x1F; // System mode: a state in mode 0 is refused
    runtime_call_stack_restore(nullptr, 0);
    // A fresh machine and a loaded one differ in fields no payload carries
    // (the remap device's cleared registers); start from the loaded form.
    const std::vector<std::uint8_t> fresh = write();
    // A constructor cannot use the ASSERT macros, which return from the function, so the failure
    // is recorded and construction goes on.
    if (!snapshot_read(fresh.data(), fresh.size(), sources(), nullptr))
        ADD_FAILURE() << "the fresh machine's own state does not load";
}

// Hands out pointers into this object, counters included, so a load through them writes straight
// into the machine. The result must not outlive it.
SnapshotSources StateMachine::sources(const char* sha1) {
    return {bus.get(), ppu.get(), sha1, &steps, &cycles, &presented, &mods};
}

// Overwrites selected fields and leaves the rest, and the picture chip advances from wherever it
// stands. The result therefore depends on earlier calls as well as on the seed.
void StateMachine::disturb(std::uint32_t seed) {
    for (std::uint32_t i = 0; i < 16; ++i)
        g_cpu.R[i] = seed * 0x01010101u + i;
    // Only the top four bits of the seed reach the CPSR, as condition flags. The mode stays
    // System, which keeps the state loadable; small seeds leave exactly 0x1F.
    g_cpu.cpsr = 0x1F ^ (seed & 0xF0000000u);
    g_cpu.spsr_bank[2] = seed;
    g_cpu.fiq_r8_r12[4] = ~seed;
    const std::uint32_t stack[3] = {0x08000100 + seed * 4, 0x08000200, 0x03000010};
    // The depth varies from one to three entries: seed 21 gives 1, seed 22 gives 2, seed 11 gives
    // 3.
    runtime_call_stack_restore(stack, 1 + seed % 3);
    bus->ewram[seed % sizeof bus->ewram] = static_cast<std::uint8_t>(seed);
    bus->iwram[7] = static_cast<std::uint8_t>(seed + 1);
    bus->vram[seed % 1000] = static_cast<std::uint8_t>(seed + 2);
    bus->write16(0x04000008, static_cast<std::uint16_t>(0x1000 + seed)); // BG0CNT
    bus->save.sram_write(seed % 100, static_cast<std::uint8_t>(seed + 3));
    ppu->advance(1000 + seed * 17, 0);
    steps = seed * 3;
    cycles = seed * 5;
    presented = seed * 7;
}

std::vector<std::uint8_t> StateMachine::write(const char* sha1) {
    std::vector<std::uint8_t> out;
    std::string error;
    if (!snapshot_write(&out, sources(sha1), &error))
        ADD_FAILURE() << "snapshot_write failed: " << error;
    return out;
}

// Covers just what the container carries; fields outside the format can change without changing
// the digest.
std::string StateMachine::digest() {
    const std::vector<std::uint8_t> bytes = write();
    return gba::sha1_hex(gba::sha1_compute(bytes.data(), bytes.size()));
}

// Where two containers first differ: "none", or the section and offset.
std::string first_difference(const std::vector<std::uint8_t>& a,
                             const std::vector<std::uint8_t>& b) {
    Container ca = Container::parse(a), cb = Container::parse(b);
    if (ca.sha != cb.sha || ca.sections.size() != cb.sections.size())
        return "header";
    for (std::size_t i = 0; i < ca.sections.size(); ++i) {
        const auto& [tag, pa] = ca.sections[i];
        const auto& pb = cb.sections[i].second;
        if (cb.sections[i].first != tag || pa.size() != pb.size())
            return tag + " tag or size";
        // Sizes were found equal above, so walking the second payload by the length of the first
        // stays in range. A changed CPSR byte would read "CPU0 at byte 64: 31 then 15", with the
        // values in decimal.
        const auto at = std::mismatch(pa.begin(), pa.end(), pb.begin());
        if (at.first != pa.end())
            return tag + " at byte " + std::to_string(at.first - pa.begin()) + ": " +
                   std::to_string(*at.first) + " then " + std::to_string(*at.second);
    }
    return "none";
}

std::vector<std::uint8_t> le32_bytes(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// Expects a complete container. The header is 4 bytes of magic, 4 of version, 40 of SHA-1 text and
// 4 of section count, so sections start at 52. Each has a 4-byte tag, a 4-byte length and its
// payload: a first section of 100 bytes puts the next at 52 + 8 + 100 = 160.
Container Container::parse(const std::vector<std::uint8_t>& b) {
    Container c;
    c.sha.assign(b.begin() + 8, b.begin() + 48);
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    std::size_t pos = 52;
    for (std::uint32_t i = 0, n = u32(48); i < n; ++i) {
        const std::uint32_t len = u32(pos + 4);
        c.sections.emplace_back(
            std::string(b.begin() + pos, b.begin() + pos + 4),
            std::vector<std::uint8_t>(b.begin() + pos + 8, b.begin() + pos + 8 + len));
        pos += 8 + len;
    }
    return c;
}

// Returns the first match for editing in place, or null. The pointer goes stale once sections are
// added or dropped.
std::vector<std::uint8_t>* Container::find(const std::string& tag) {
    for (auto& s : sections)
        if (s.first == tag)
            return &s.second;
    return nullptr;
}

void Container::drop(const std::string& tag) {
    std::erase_if(sections, [&](const auto& s) { return s.first == tag; });
}

// A count of zero or more goes into the header as given while all sections are still written, so a
// test can make the two disagree.
std::vector<std::uint8_t> Container::build(long count) const {
    std::vector<std::uint8_t> b;
    auto append = [&b](const auto& bytes) {
        for (auto x : bytes)
            b.push_back(static_cast<std::uint8_t>(x));
    };
    append(std::string("GBAS"));
    append(le32_bytes(2));
    append(sha);
    append(le32_bytes(count < 0 ? static_cast<std::uint32_t>(sections.size())
                                : static_cast<std::uint32_t>(count)));
    for (const auto& [tag, payload] : sections) {
        append(tag);
        append(le32_bytes(static_cast<std::uint32_t>(payload.size())));
        append(payload);
    }
    return b;
}

} // namespace halvane::test
