// Mod state providers: plugins that keep state of their own register an id,
// a schema number and save/validate/load callbacks. Every savestate then
// carries one "MODS" section with each provider's bytes, and every load checks
// all of them before any machine state changes. The registry freezes at the
// first MODS write or check. Guest thread only; messages are returned, never
// printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gba/snapshot.hpp"

namespace halvane {

using SectionReader = gba::SnapshotReader;

struct ModStateProviderDesc {
    const char* id;
    std::uint32_t schema;
    void* context;
    bool (*save)(void* context, std::vector<std::uint8_t>* out, std::string* error);
    bool (*validate)(void* context, SectionReader* in, std::string* error);
    void (*load)(void* context, SectionReader* in);
};

struct ModStateProvider {
    std::uint32_t schema = 0;
    void* context = nullptr;
    bool (*save)(void*, std::vector<std::uint8_t>*, std::string*) = nullptr;
    bool (*validate)(void*, SectionReader*, std::string*) = nullptr;
    void (*load)(void*, SectionReader*) = nullptr;
    std::string id;
};

struct ModStateRegistry {
    static constexpr std::size_t kMaxProviders = 32;
    static constexpr std::size_t kMaxIdBytes = 64;
    static constexpr std::uint32_t kMaxPayloadBytes = 0x400000;

    std::vector<ModStateProvider> providers;
    bool closed = false;
};

// The process-wide registry, built empty on first use.
ModStateRegistry& mod_state_providers();
// Tests only: empties the process-wide registry and opens it again.
void mod_state_reset_for_tests();

bool mod_state_add_provider(ModStateRegistry& registry, const ModStateProviderDesc* desc,
                            std::string* error);
// Appends the MODS payload; on failure the bytes appended so far stay.
bool write_mods_section(ModStateRegistry& registry, std::vector<std::uint8_t>* out,
                        std::string* error);
// Checks a MODS payload without changing any provider.
bool preflight_mods_section(ModStateRegistry& registry, SectionReader* in, std::string* error);
// Hands each provider its part. A provider that does not take its bytes
// exactly answers false (the caller restores what it had).
bool apply_mods_section(ModStateRegistry& registry, SectionReader* in, std::string* error);
bool read_mods_section(ModStateRegistry& registry, SectionReader* in, bool preflight, bool apply,
                       std::string* error);

} // namespace halvane

extern "C" bool gba_mod_register_state_provider(const halvane::ModStateProviderDesc* desc,
                                                std::string* error);
