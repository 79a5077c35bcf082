// The savestate container: refused containers leave the machine as it was,
// a written state reads back to the same bytes, and the header, stack and
// mod-state rules.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "runtime/call_stack/call_stack.hpp"
#include "runtime/runtime_abi.h"
#include "state_machine.hpp"

namespace {

using halvane::snapshot_read;
using halvane::snapshot_write;
using halvane::SnapshotSources;
using halvane::test::BlobProvider;
using halvane::test::Container;
using halvane::test::first_difference;
using halvane::test::le32_bytes;
using halvane::test::StateMachine;

// Checks how savestate containers are written, refused and read back, using a StateMachine whose
// state disturb(n) changes in a way that depends on n. The usual path is to write a good
// container, disturb the machine, damage or rearrange the container and read it, then compare the
// message and the machine's bytes. Container works on whole sections, while header and length
// faults are made on the raw bytes. The CPU registers and the call stack are globals, not members
// of a StateMachine, so two machines in one test share them. kSha is the 40-character ROM digest
// most containers are written with.
const char kSha[] = "0123456789abcdef0123456789abcdef01234567";

// Turns a read into one comparable string: the error text, or "(accepted)", which no expected
// error uses. A null sha1 means that the reader knows no digest, so the digest check cannot hide
// the fault under test.
std::string read_error(StateMachine& m, const std::vector<std::uint8_t>& bytes,
                       const char* sha1 = nullptr) {
    std::string error;
    if (snapshot_read(bytes.data(), bytes.size(), m.sources(sha1), &error))
        return "(accepted)";
    return error;
}

struct CorruptCase {
    const char* name;
    // Registers a provider before the good container is written, so that the container gets a MODS
    // section.
    bool with_provider;
    const char* sha1; // the reader's ROM digest
    // Gets the good container by const reference and returns a damaged copy.
    std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& good)> make;
    const char* message;
};

// Rebuilds the container after the change, so a resized section carries a matching length and the
// reader gets as far as that section's own check. Passing count puts a false section count in the
// header while the sections stay as they are.
std::vector<std::uint8_t> edit(const std::vector<std::uint8_t>& good,
                               const std::function<void(Container&)>& change, long count = -1) {
    Container c = Container::parse(good);
    change(c);
    return c.build(count);
}

TEST(SnapshotCorrupt, EachIsRefusedWithItsMessageAndTheMachineUnchanged) {
    // Several inputs break more than one rule, and the expected message fixes which check comes
    // first. A six-byte file with version 2 fails on the digest if the reader has one, and only
    // without one as a truncated header.
    const std::vector<CorruptCase> cases = {
        {"magic only", false, nullptr,
         [](auto&) {
             // The missing version bytes read as 0, so this is a version mismatch and not a
             // truncated header.
             return std::vector<std::uint8_t>{'G', 'B', 'A', 'S'};
         },
         "snapshot: version mismatch (file v0, runtime v2)"},
        {"short version, digest known", false, kSha,
         [](auto&) { return std::vector<std::uint8_t>{'G', 'B', 'A', 'S', 2, 0}; },
         "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)"},
        {"short version, no digest", false, nullptr,
         [](auto&) { return std::vector<std::uint8_t>{'G', 'B', 'A', 'S', 2, 0}; },
         "snapshot: truncated header"},
        {"bad magic", false, nullptr,
         [](auto& g) {
             auto b = g;
             b[3] = 'X';
             return b;
         },
         "snapshot: bad magic (not a GBAS file)"},
        {"version 3", false, nullptr,
         [](auto& g) {
             auto b = g;
             b[4] = 3;
             return b;
         },
         "snapshot: version mismatch (file v3, runtime v2)"},
        {"count 0", false, nullptr,
         [](auto& g) { return edit(g, [](Container& c) { c.sections.clear(); }); },
         "snapshot: missing required section"},
        {"impossible count", false, nullptr,
         [](auto& g) {
             // The count itself is refused, before a walk over the sections could run out of bytes
             // and report a truncated section header.
             return edit(
                 g, [](Container&) {}, 0x7FFFFFFF);
         },
         "snapshot: impossible section count"},
        {"cut section header", false, nullptr,
         [](auto& g) {
             // Without a provider the container has seven sections. A count of 8 is believable
             // enough to pass the count check, and the eighth section then has a tag but no
             // length.
             auto b = edit(
                 g, [](Container&) {}, 8);
             b.insert(b.end(), {'M', 'O', 'D', 'S'});
             return b;
         },
         "snapshot: truncated section header"},
        {"overrun", false, nullptr,
         [](auto& g) {
             auto b = g;
             // The last section is META, which still declares 24 bytes but now has 23.
             b.pop_back();
             return b;
         },
         "snapshot: section overruns file"},
        {"duplicate before an overrun", false, nullptr,
         [](auto& g) {
             // Two faults at once: a second CPU0 at index 1 and an overrun at the end. Sections
             // are checked in file order, so the duplicate is reported.
             auto b = edit(
                 g, [](Container& c) { c.sections.insert(c.sections.begin() + 1, c.sections[0]); });
             b.pop_back(); // the last section now overruns
             return b;
         },
         "snapshot: duplicate section"},
        {"duplicate", false, nullptr,
         [](auto& g) { return edit(g, [](Container& c) { c.sections.push_back(c.sections[6]); }); },
         "snapshot: duplicate section"},
        {"trailing bytes", false, nullptr,
         [](auto& g) {
             auto b = g;
             // The byte lies after the last counted section, so it belongs to none.
             b.push_back(0);
             return b;
         },
         "snapshot: trailing container data"},
        {"no PPU0", false, nullptr,
         [](auto& g) { return edit(g, [](Container& c) { c.drop("PPU0"); }); },
         "snapshot: missing required section"},
        {"CPU0 of 179 bytes", false, nullptr,
         [](auto& g) { return edit(g, [](Container& c) { c.find("CPU0")->resize(179); }); },
         "snapshot: malformed section CPU0"},
        {"CPU0 of 184 + 4n + 1 bytes", false, nullptr,
         [](auto& g) { return edit(g, [](Container& c) { c.find("CPU0")->push_back(0); }); },
         "snapshot: malformed section CPU0"},
        {"CPU0 depth beyond its payload", false, nullptr,
         [](auto& g) {
             return edit(g, [](Container& c) {
                 // The depth is chosen for its overflow: 4 * 0x40000000 is 2^32, which is 0 in 32
                 // bits. A size check done in 32 bits would get 184 + 0 and could take the record
                 // for one with an empty stack.
                 auto d = le32_bytes(0x40000000);
                 std::copy(d.begin(), d.end(), c.find("CPU0")->begin() + 180);
             });
         },
         "snapshot: malformed section CPU0"},
        {"META of 23 bytes", false, nullptr,
         [](auto& g) { return edit(g, [](Container& c) { c.find("META")->pop_back(); }); },
         "snapshot: malformed section META"},
        {"BUS0 cut short", false, nullptr,
         [](auto& g) { return edit(g, [](Container& c) { c.find("BUS0")->resize(1000); }); },
         "snapshot: malformed section BUS0"},
        {"IO_0 one byte long", false, nullptr,
         [](auto& g) { return edit(g, [](Container& c) { c.find("IO_0")->push_back(0); }); },
         "snapshot: malformed section IO_0"},
        {"AUD0 with bytes the chip cannot take", false, nullptr,
         [](auto& g) { return edit(g, [](Container& c) { c.find("AUD0")->push_back(1); }); },
         "snapshot: malformed section AUD0"},
        {"PPU0 one byte short", false, nullptr,
         [](auto& g) { return edit(g, [](Container& c) { c.find("PPU0")->pop_back(); }); },
         "snapshot: malformed section PPU0"},
        {"MODS with a stray byte, no registry entries", false, nullptr,
         [](auto& g) {
             return edit(g, [](Container& c) {
                 // The first eight bytes alone form an accepted catalog without providers, as the
                 // registry test below shows; the ninth is left over.
                 c.sections.emplace_back("MODS",
                                         std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 9});
             });
         },
         "mod state: trailing data in MODS section"},
        {"no MODS with a provider", true, nullptr,
         [](auto& g) { return edit(g, [](Container& c) { c.drop("MODS"); }); },
         "snapshot: missing MODS section for active mod catalog"},
        {"a provider's load fails after its validate passed", true, nullptr,
         [](auto& g) {
             return edit(g, [](Container& c) {
                 std::vector<std::uint8_t>& mods = *c.find("MODS");
                 // The blob is the last thing in MODS, so size - 3 is its first byte and 1 becomes
                 // 0xEE. Validation lets this through and load refuses it, so checking everything
                 // beforehand is not enough here: the old state must still be there after a load
                 // has begun.
                 mods[mods.size() - 3] = 0xEE; // first byte of the three-byte blob
             });
         },
         "mod state: provider payload rejected"},
    };

    for (const CorruptCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        StateMachine m;
        BlobProvider blob;
        blob.state = {1, 2, 3};
        if (tc.with_provider) {
            // Must come before m.write below, or the good container would lack the provider's
            // section.
            auto d = blob.desc("blob");
            ASSERT_TRUE(halvane::mod_state_add_provider(m.mods, &d, nullptr));
        }
        m.disturb(11);
        const std::vector<std::uint8_t> good = m.write(kSha);
        // The live machine now differs from the container in every component.
        m.disturb(42);
        blob.state = {7, 7, 7};
        const std::string before = m.digest();
        // The digest decides the verdict; the bytes are kept only so that a failure can name the
        // first place that differs.
        const std::vector<std::uint8_t> before_bytes = m.write();
        const std::vector<std::uint8_t> bad = tc.make(good);
        // The whole message is compared, so a refusal for another reason also fails the case.
        EXPECT_EQ(read_error(m, bad, tc.sha1), tc.message);
        EXPECT_EQ(m.digest(), before)
            << "the machine changed: " << first_difference(before_bytes, m.write());
        EXPECT_EQ(blob.state, (std::vector<std::uint8_t>{7, 7, 7}));
    }
}

TEST(SnapshotCorrupt, NullInputsAndWriterErrors) {
    StateMachine m;
    std::string error;
    EXPECT_FALSE(snapshot_read(nullptr, 10, m.sources(), &error));
    EXPECT_EQ(error, "snapshot: empty/unreadable memory state");
    SnapshotSources none = m.sources();
    // Only the copy loses its PPU; m.sources() still gives a complete set for the good container.
    none.ppu = nullptr;
    const auto good = m.write();
    EXPECT_FALSE(snapshot_read(good.data(), good.size(), none, &error));
    EXPECT_EQ(error, "snapshot: bus/ppu not wired");
    // A marker value: a refused write must leave the caller's buffer as it was, neither cleared
    // nor half filled.
    std::vector<std::uint8_t> out = {5};
    EXPECT_FALSE(snapshot_write(&out, none, &error));
    EXPECT_EQ(error, "snapshot: bus/ppu not wired");
    EXPECT_EQ(out, std::vector<std::uint8_t>{5});
    EXPECT_FALSE(snapshot_write(nullptr, m.sources(), &error));
    EXPECT_EQ(error, "snapshot: output buffer not provided");
}

TEST(SnapshotRoundTrip, WriteDisturbReadWriteGivesTheSameBytes) {
    StateMachine m;
    BlobProvider blob;
    blob.state = {9, 8, 7, 6};
    auto d = blob.desc("blob");
    ASSERT_TRUE(halvane::mod_state_add_provider(m.mods, &d, nullptr));
    m.disturb(5);
    const auto first = m.write(kSha);
    m.disturb(77);
    blob.state = {1};
    // Guards the test itself: if disturb changed nothing, the equality below would hold even for a
    // read that did nothing.
    ASSERT_NE(m.write(kSha), first);
    EXPECT_EQ(read_error(m, first, kSha), "(accepted)");
    const auto second = m.write(kSha);
    // Both writes use kSha, so the headers agree and a difference can only come from state that
    // was not restored.
    EXPECT_EQ(first_difference(first, second), "none");
    EXPECT_EQ(blob.state, (std::vector<std::uint8_t>{9, 8, 7, 6}));
}

TEST(SnapshotLayout, HeaderSectionOrderAndCpuRecord) {
    StateMachine m;
    m.disturb(3);
    const auto b = m.write(kSha);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "GBAS");
    // Only the low byte of the version, which is stored little-endian from offset 4.
    EXPECT_EQ(b[4], 2);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 48), kSha);
    Container c = Container::parse(b);
    std::vector<std::string> tags;
    for (auto& s : c.sections)
        tags.push_back(s.first);
    // No provider is registered, so there is no MODS. The order is what the writer produces; the
    // reader does not depend on it.
    EXPECT_EQ(tags,
              (std::vector<std::string>{"CPU0", "BUS0", "IO_0", "AUD0", "SAV0", "PPU0", "META"}));
    const auto& cpu = *c.find("CPU0");
    // The fixed part is 180 bytes plus a 4-byte depth, followed by 4 bytes for each stack entry.
    // It is an ASSERT because the copies below read at fixed offsets.
    ASSERT_EQ(cpu.size(), 184u + 4 * runtime_call_stack_depth());
    std::uint32_t r3, cpsr, spsr_irq, depth;
    std::memcpy(&r3, cpu.data() + 12, 4);
    std::memcpy(&cpsr, cpu.data() + 64, 4);
    // Worked offsets: R[3] is at 3 * 4 = 12, cpsr at 16 * 4 = 64, and spsr_bank starts at 68 + 48
    // = 116, so its entry 2 is at 124.
    std::memcpy(&spsr_irq, cpu.data() + 68 + 48 + 8, 4);
    std::memcpy(&depth, cpu.data() + 180, 4);
    EXPECT_EQ(r3, g_cpu.R[3]);
    EXPECT_EQ(cpsr, g_cpu.cpsr);
    EXPECT_EQ(spsr_irq, g_cpu.spsr_bank[2]);
    EXPECT_EQ(depth, runtime_call_stack_depth());
    const auto& meta = *c.find("META");
    // Three 8-byte counters, with steps at 0 and presented at 16.
    ASSERT_EQ(meta.size(), 24u);
    std::uint64_t steps, presented;
    std::memcpy(&steps, meta.data(), 8);
    std::memcpy(&presented, meta.data() + 16, 8);
    EXPECT_EQ(steps, m.steps);
    EXPECT_EQ(presented, m.presented);
}

// The digest rule is one-sided: it applies only when the reader brings a digest. A container
// written without one is then refused, because it cannot show which ROM it belongs to.
TEST(SnapshotHeader, EmptyDigestLoadsOnlyWhereTheReaderKnowsNone) {
    StateMachine m;
    const auto b = m.write(nullptr);
    EXPECT_TRUE(std::all_of(b.begin() + 8, b.begin() + 48, [](std::uint8_t x) { return x == 0; }));
    EXPECT_EQ(read_error(m, b, ""), "(accepted)");
    EXPECT_EQ(read_error(m, b, kSha),
              "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)");
    // The reverse case: the file has a digest but the reader has none to compare, so it loads.
    const auto signed_state = m.write(kSha);
    EXPECT_EQ(read_error(m, signed_state, nullptr), "(accepted)");
}

TEST(SnapshotSections, AnyOrderAndNoMetaLeavesTheCounters) {
    StateMachine m;
    m.disturb(8);
    Container c = Container::parse(m.write());
    c.drop("META");
    // CPU0 now comes last, so the reader has to find sections by tag and not by position.
    std::reverse(c.sections.begin(), c.sections.end());
    m.disturb(9);
    EXPECT_EQ(read_error(m, c.build()), "(accepted)");
    // 27 and 63 are what disturb(9) left, since no META was there to replace them. R[0] below is
    // 0x08080808 from disturb(8), which shows that the rest was loaded.
    EXPECT_EQ(m.steps, 27u);
    EXPECT_EQ(m.presented, 63u);
    EXPECT_EQ(g_cpu.R[0], 8u * 0x01010101u);
}

TEST(SnapshotSections, StackDepthOf2000Keeps1024) {
    StateMachine m;
    Container c = Container::parse(m.write());
    std::vector<std::uint8_t>& cpu = *c.find("CPU0");
    // Cuts off the old depth and stack, leaving the 180 bytes before them. With the new depth and
    // 2000 entries the record has 184 + 8000 = 8184 bytes, so its size agrees with its depth.
    cpu.resize(180);
    const auto n = le32_bytes(2000);
    cpu.insert(cpu.end(), n.begin(), n.end());
    for (std::uint32_t i = 0; i < 2000; ++i) {
        const auto e = le32_bytes(0x08000000 + 4 * i);
        cpu.insert(cpu.end(), e.begin(), e.end());
    }
    EXPECT_EQ(read_error(m, c.build()), "(accepted)");
    // An ASSERT because the next line reads entry 1023.
    ASSERT_EQ(runtime_call_stack_depth(), 1024u);
    // The first 1024 entries are kept, not the last: entry 1023 is 0x08000FFC, while keeping the
    // end of the list would put 0x08001F3C here.
    EXPECT_EQ(runtime_call_stack_data()[1023], 0x08000000u + 4 * 1023);
}

TEST(SnapshotMods, WithoutARegistryMODSIsPreflightedButNotApplied) {
    StateMachine with;
    BlobProvider blob;
    blob.state = {4, 4};
    auto d = blob.desc("blob");
    ASSERT_TRUE(halvane::mod_state_add_provider(with.mods, &d, nullptr));
    const auto state = with.write();

    StateMachine bare;
    SnapshotSources src = bare.sources();
    // A null registry does not make the reader skip MODS: the section lists one provider, nobody
    // can take it, and the whole state is refused.
    src.mod_states = nullptr;
    std::string error;
    EXPECT_FALSE(snapshot_read(state.data(), state.size(), src, &error));
    EXPECT_EQ(error, "mod state: catalog format or provider count mismatch");

    // The same state with its MODS replaced by a catalog of no providers is accepted, so it was
    // the provider entry that caused the refusal.
    Container c = Container::parse(state);
    *c.find("MODS") = {1, 0, 0, 0, 0, 0, 0, 0};
    const auto empty_mods = c.build();
    EXPECT_TRUE(snapshot_read(empty_mods.data(), empty_mods.size(), src, &error)) << error;
}

// The provider's own message must reach the caller unchanged, and the output must keep its old
// bytes although the failure comes while the state is being gathered.
TEST(SnapshotMods, AProviderSaveFailureFailsTheWriteAndKeepsTheOutput) {
    StateMachine m;
    auto refuse = [](void*, std::vector<std::uint8_t>*, std::string* e) {
        *e = "mod state: blob refused";
        return false;
    };
    BlobProvider blob;
    auto d = blob.desc("blob");
    // Replaced before registration, so the registry is given the failing save from the start.
    d.save = refuse;
    ASSERT_TRUE(halvane::mod_state_add_provider(m.mods, &d, nullptr));
    std::vector<std::uint8_t> out = {1, 2};
    std::string error;
    EXPECT_FALSE(snapshot_write(&out, m.sources(), &error));
    EXPECT_EQ(error, "mod state: blob refused");
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2}));
}

} // namespace
