// The mod-state registry: registration rules, the MODS payload and its reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mods/state/mod_state.hpp"

namespace {

using halvane::ModStateProviderDesc;
using halvane::ModStateRegistry;
using halvane::SectionReader;

// Drives the registry with a fake provider whose three callbacks share this struct as their
// context. Saving copies its bytes out, loading replaces them, and the counters and switches let a
// test watch or spoil validation. The helpers add(), body() and read() shrink registering, writing
// and reading to a string or a byte vector, with "ok" for success. Writing or reading a section
// closes the registry, so a test must add its providers first.
struct Counting {
    // The payload to save, and after a load the payload received.
    std::vector<std::uint8_t> bytes;
    int validates = 0;
    int loads = 0;
    bool leave_one = false;   // validate answers true but keeps a byte
    bool own_message = false; // validate refuses with its own text
};

bool save_fn(void* c, std::vector<std::uint8_t>* out, std::string*) {
    *out = static_cast<Counting*>(c)->bytes;
    return true;
}
bool validate_fn(void* c, SectionReader* in, std::string* e) {
    auto* p = static_cast<Counting*>(c);
    ++p->validates;
    if (p->own_message) {
        *e = "mod state: blob says no";
        return false;
    }
    // A provider has to consume its whole payload. With leave_one set, the cursor stops one byte
    // short, at the third of 3 bytes; the test against end keeps it from moving before the start
    // of an empty payload.
    in->cur = p->leave_one && in->cur != in->end ? in->end - 1 : in->end;
    return true;
}
void load_fn(void* c, SectionReader* in) {
    auto* p = static_cast<Counting*>(c);
    ++p->loads;
    // Takes everything up to end, so it relies on the reader being limited to this provider's own
    // payload.
    p->bytes.assign(in->cur, in->end);
    in->cur = in->end;
}

// Keeps the address of the struct, which must therefore outlive the registry's use of it.
ModStateProviderDesc desc(const char* id, Counting* c, std::uint32_t schema = 1) {
    return {id, schema, c, save_fn, validate_fn, load_fn};
}

// The descriptor is passed by value, so a test can keep changing its own copy after registering.
std::string add(ModStateRegistry& r, ModStateProviderDesc d) {
    std::string e;
    return halvane::mod_state_add_provider(r, &d, &e) ? "ok" : e;
}

// For sections that must be written without error; tests that expect a refusal call
// write_mods_section themselves to see the message. The call also closes the registry.
std::vector<std::uint8_t> body(ModStateRegistry& r) {
    std::vector<std::uint8_t> out;
    std::string e;
    EXPECT_TRUE(halvane::write_mods_section(r, &out, &e)) << e;
    return out;
}

std::string read(ModStateRegistry& r, const std::vector<std::uint8_t>& b, bool apply = false) {
    // A new reader for each call, so the same bytes can be read many times. It points into the
    // vector and does not own it.
    SectionReader in{b.data(), b.data() + b.size(), true};
    std::string e;
    const bool ok = apply ? halvane::apply_mods_section(r, &in, &e)
                          : halvane::preflight_mods_section(r, &in, &e);
    return ok ? "ok" : e;
}

TEST(ModStateRegistry, IdRules) {
    Counting c;
    struct Case {
        std::string id;
        const char* expected;
    };
    // The rows share one registry and their order matters: the last "a" is a duplicate because the
    // first row registered it. Ids start with a lowercase letter or digit, may end in a dot, and
    // hold up to 64 characters.
    const std::vector<Case> cases = {
        {"a", "ok"},
        {"9.x", "ok"},
        {"a-b_c.d", "ok"},
        {"abc.", "ok"},
        {"", "mod state: invalid provider registration"},
        {".a", "mod state: invalid provider registration"},
        {"_a", "mod state: invalid provider registration"},
        {"-a", "mod state: invalid provider registration"},
        {"Abc", "mod state: invalid provider registration"},
        {std::string(65, 'a'), "mod state: invalid provider registration"},
        {std::string(64, 'b'), "ok"},
        {"a", "mod state: duplicate provider id"},
    };
    ModStateRegistry r;
    for (const Case& tc : cases)
        EXPECT_EQ(add(r, desc(tc.id.c_str(), &c)), tc.expected) << "id \"" << tc.id << "\"";
    auto no_load = desc("x", &c);
    no_load.load = nullptr;
    EXPECT_EQ(add(r, no_load), "mod state: invalid provider registration");
    EXPECT_EQ(add(r, desc(nullptr, &c)), "mod state: invalid provider registration");
}

TEST(ModStateRegistry, LimitComesBeforeTheIdCheckAndClosingFreezes) {
    ModStateRegistry r;
    Counting c;
    // Owns the names while they are registered. The list is filled completely before a pointer is
    // taken, since growing it could move short strings.
    std::vector<std::string> ids;
    for (int i = 0; i < 32; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "p%d", i);
        ids.emplace_back(id);
    }
    for (const auto& id : ids)
        ASSERT_EQ(add(r, desc(id.c_str(), &c)), "ok");
    // "Bad" would be refused for its capital letter too, so the message tells which check comes
    // first.
    EXPECT_EQ(add(r, desc("Bad", &c)), "mod state: provider limit reached");

    ModStateRegistry s;
    ASSERT_EQ(add(s, desc("a", &c)), "ok");
    body(s);
    EXPECT_EQ(add(s, desc("b", &c)), "mod state: registration is closed after first snapshot");
    ModStateRegistry t;
    // Format 1 and a count of 0, which matches the empty registry. Checking a section closes
    // registration just as writing one does.
    read(t, {1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(add(t, desc("b", &c)), "mod state: registration is closed after first snapshot");
}

TEST(ModStateSection, LayoutAndEmptyRegistry) {
    ModStateRegistry empty;
    EXPECT_EQ(body(empty), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    ModStateRegistry r;
    Counting c;
    c.bytes = {0xAA, 0xBB};
    ASSERT_EQ(add(r, desc("ab", &c, 0x01020304)), "ok");
    // Numbers are little-endian: format 1 and count 1 in four bytes each, id length 2 in two
    // bytes, the id, schema 0x01020304 as 4 3 2 1, payload length 2 in four bytes, then the
    // payload. That makes 22 bytes.
    EXPECT_EQ(body(r), (std::vector<std::uint8_t>{1,   0, 0, 0, 1, 0, 0, 0, 2, 0,    'a',
                                                  'b', 4, 3, 2, 1, 2, 0, 0, 0, 0xAA, 0xBB}));
}

TEST(ModStateSection, PayloadSizeLimit) {
    ModStateRegistry r;
    Counting c;
    c.bytes.assign(0x400000, 1);
    ASSERT_EQ(add(r, desc("big", &c)), "ok");
    // The largest payload allowed, 4194304 bytes. Around it go 8 bytes of header, 2 of id length,
    // 3 for "big" and 8 for schema and payload length, 4194325 in all.
    EXPECT_EQ(body(r).size(), 8u + 2 + 3 + 8 + 0x400000);
    // The provider reads its bytes at save time, so growing them here takes the next write one
    // byte over the limit.
    c.bytes.push_back(1);
    std::vector<std::uint8_t> out;
    std::string e;
    EXPECT_FALSE(halvane::write_mods_section(r, &out, &e));
    EXPECT_EQ(e, "mod state: provider payload too large");
}

TEST(ModStateSection, ASilentSaveFailureStillGetsAMessage) {
    ModStateRegistry r;
    Counting c;
    auto d = desc("quiet", &c);
    // Fails without setting a message, so the writer has to supply its own.
    d.save = [](void*, std::vector<std::uint8_t>*, std::string*) { return false; };
    ASSERT_EQ(add(r, d), "ok");
    std::vector<std::uint8_t> out;
    std::string e;
    EXPECT_FALSE(halvane::write_mods_section(r, &out, &e));
    EXPECT_EQ(e, "mod state: provider save failed");
}

TEST(ModStateSection, ReaderRefusals) {
    Counting a, b;
    a.bytes = {1, 2, 3};
    b.bytes = {4};
    ModStateRegistry r;
    ASSERT_EQ(add(r, desc("a", &a)), "ok");
    ASSERT_EQ(add(r, desc("b", &b)), "ok");
    // The base for the damaged copies below. The format starts at byte 0, the count at byte 4 and
    // the first id length at byte 8.
    const std::vector<std::uint8_t> good = body(r);
    EXPECT_EQ(read(r, good), "ok");

    // Count one less than registered: refused before any callback runs.
    auto fewer = good;
    fewer[4] = 1;
    // Reading the good section has already validated once, so the counter starts over.
    a.validates = 0;
    EXPECT_EQ(read(r, fewer), "mod state: catalog format or provider count mismatch");
    EXPECT_EQ(a.validates, 0);

    // Also holds two providers, so the count check passes and the mismatch is found at the second
    // entry, where "c" meets the saved "b".
    ModStateRegistry other;
    Counting a2, c2;
    ASSERT_EQ(add(other, desc("a", &a2)), "ok");
    ASSERT_EQ(add(other, desc("c", &c2)), "ok");
    EXPECT_EQ(read(other, good), "mod state: provider catalog/schema mismatch");
    EXPECT_EQ(a2.validates, 1) << "the first entry was checked before the second failed";

    auto trailing = good;
    trailing.push_back(0);
    EXPECT_EQ(read(r, trailing), "mod state: trailing data in MODS section");
    auto cut = good;
    // The last byte is the whole payload of b, so its stored length of 1 now reaches past the end.
    cut.resize(good.size() - 1);
    EXPECT_EQ(read(r, cut), "mod state: invalid provider payload length");
    auto long_id = good;
    // One more than the 64 characters an id may have.
    long_id[8] = 65;
    EXPECT_EQ(read(r, long_id), "mod state: invalid provider id in snapshot");
    auto version = good;
    version[0] = 2;
    EXPECT_EQ(read(r, version), "mod state: catalog format or provider count mismatch");

    // The callback answers true but leaves a byte unread, and the reader treats that as a refusal.
    a.leave_one = true;
    EXPECT_EQ(read(r, good), "mod state: provider payload rejected");
    a.leave_one = false;
    a.own_message = true;
    EXPECT_EQ(read(r, good), "mod state: blob says no");
}

TEST(ModStateSection, ApplyHandsEachProviderItsBytes) {
    Counting a, b;
    a.bytes = {1, 2, 3};
    b.bytes = {};
    ModStateRegistry r;
    ASSERT_EQ(add(r, desc("a", &a)), "ok");
    ASSERT_EQ(add(r, desc("b", &b)), "ok");
    const auto saved = body(r);
    // Overwritten after saving, so the values checked below can come just from the section. For b
    // this also shows that an empty payload is delivered and clears the old byte.
    a.bytes = {9};
    b.bytes = {9};
    EXPECT_EQ(read(r, saved, true), "ok");
    EXPECT_EQ(a.bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(b.bytes.empty());
    EXPECT_EQ(a.validates, 0) << "apply does not validate again";
}

TEST(ModStateSection, ProcessWideRegistryAndCLinkage) {
    // The process-wide registry outlasts a test, so it is emptied first to make the count of 1
    // hold.
    halvane::mod_state_reset_for_tests();
    Counting c;
    auto d = desc("global", &c);
    std::string e;
    EXPECT_TRUE(gba_mod_register_state_provider(&d, &e)) << e;
    EXPECT_EQ(halvane::mod_state_providers().providers.size(), 1u);
    EXPECT_FALSE(gba_mod_register_state_provider(&d, &e));
    EXPECT_EQ(e, "mod state: duplicate provider id");
    // The registered descriptor points to the local c, so it must be dropped before c goes out of
    // scope.
    halvane::mod_state_reset_for_tests();
}

} // namespace
