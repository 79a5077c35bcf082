/*
 * Keeps an ordered list of state providers and turns it into one snapshot section and back.
 * Registration copies descriptors until the first write or preflight closes the list, because the
 * section is matched by position: the same providers must stand in the same order when it is read.
 * Writing and reading both walk that list, and two flags select whether the reader validates or
 * loads. Run the preflight before the apply: applying does not call validate, and a failure
 * halfway leaves earlier providers already loaded.
 */
#include "mods/state/mod_state.hpp"

#include <cstring>

namespace halvane {

namespace {

void set_error(std::string* error, const char* message) {
    if (error)
        *error = message;
}

bool id_valid(const char* id) {
    if (id == nullptr)
        return false;
    const std::size_t n = std::strlen(id);
    if (n == 0 || n > ModStateRegistry::kMaxIdBytes)
        return false;
    auto lower_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!lower_or_digit(id[0]))
        return false;
    // The first character was held to a stricter rule above: "a.b-1" passes, while ".a" and "A" do
    // not.
    for (std::size_t i = 0; i < n; ++i) {
        const char c = id[i];
        if (!lower_or_digit(c) && c != '-' && c != '.' && c != '_')
            return false;
    }
    return true;
}

// A provider's callback passes when it answered yes and took its bytes exactly.
bool took_exactly(bool answered, const SectionReader& r) {
    // Leftover bytes count as failure just like an overrun, so a provider whose format has drifted
    // is noticed.
    return answered && r.ok && r.cur == r.end;
}

} // namespace

ModStateRegistry& mod_state_providers() {
    static ModStateRegistry registry;
    return registry;
}

void mod_state_reset_for_tests() {
    mod_state_providers() = ModStateRegistry{};
}

bool mod_state_add_provider(ModStateRegistry& registry, const ModStateProviderDesc* desc,
                            std::string* error) {
    if (registry.closed) {
        set_error(error, "mod state: registration is closed after first snapshot");
        return false;
    }
    if (registry.providers.size() >= ModStateRegistry::kMaxProviders) {
        set_error(error, "mod state: provider limit reached");
        return false;
    }
    // All three callbacks are required here, so the section code calls them without null checks.
    // `context` may be null and is only handed back.
    if (desc == nullptr || !id_valid(desc->id) || desc->save == nullptr ||
        desc->validate == nullptr || desc->load == nullptr) {
        set_error(error, "mod state: invalid provider registration");
        return false;
    }
    for (const ModStateProvider& p : registry.providers) {
        if (p.id == desc->id) {
            set_error(error, "mod state: duplicate provider id");
            return false;
        }
    }
    ModStateProvider p;
    p.schema = desc->schema;
    p.context = desc->context;
    p.save = desc->save;
    p.validate = desc->validate;
    p.load = desc->load;
    p.id = desc->id;
    registry.providers.push_back(std::move(p));
    return true;
}

bool write_mods_section(ModStateRegistry& registry, std::vector<std::uint8_t>* out,
                        std::string* error) {
    // Closed before anything is written, so it stays closed even if a provider's save then fails.
    registry.closed = true;
    gba::put_u32(*out, 1);
    gba::put_u32(*out, static_cast<std::uint32_t>(registry.providers.size()));
    for (const ModStateProvider& p : registry.providers) {
        std::vector<std::uint8_t> payload;
        if (!p.save(p.context, &payload, error)) {
            // The general text fills in only when the string is still empty, so a provider's own
            // message survives. A caller should pass an empty string, or old text would stay.
            if (error && error->empty())
                *error = "mod state: provider save failed";
            return false;
        }
        // The reader applies the same limit, so a section is not written that it would refuse for
        // length.
        if (payload.size() > ModStateRegistry::kMaxPayloadBytes) {
            set_error(error, "mod state: provider payload too large");
            return false;
        }
        // The order per provider is id length, id, schema, payload length, payload;
        // read_mods_section must follow it. The cast loses nothing, as a registered id has at most
        // 64 bytes.
        gba::put_u16(*out, static_cast<std::uint16_t>(p.id.size()));
        gba::put_bytes(*out, p.id.data(), p.id.size());
        gba::put_u32(*out, p.schema);
        gba::put_u32(*out, static_cast<std::uint32_t>(payload.size()));
        gba::put_bytes(*out, payload.data(), payload.size());
    }
    return true;
}

bool read_mods_section(ModStateRegistry& registry, SectionReader* in, bool preflight, bool apply,
                       std::string* error) {
    const std::uint32_t version = gba::get_u32(*in);
    const std::uint32_t count = gba::get_u32(*in);
    // The count must be equal, not merely large enough: a snapshot with two providers is refused
    // when three are registered.
    if (!in->ok || version != 1 || count != registry.providers.size()) {
        set_error(error, "mod state: catalog format or provider count mismatch");
        return false;
    }
    for (const ModStateProvider& p : registry.providers) {
        const std::uint16_t id_len = gba::get_u16(*in);
        if (!in->ok || id_len > ModStateRegistry::kMaxIdBytes || in->remaining() < id_len) {
            set_error(error, "mod state: invalid provider id in snapshot");
            return false;
        }
        // Points into the input without a copy or terminator, so it is compared by length below.
        const char* id = reinterpret_cast<const char*>(in->cur);
        in->cur += id_len;
        const std::uint32_t schema = gba::get_u32(*in);
        const std::uint32_t length = gba::get_u32(*in);
        // Tested before the copy, so a false length can neither read past the input nor ask for a
        // huge buffer.
        if (!in->ok || length > ModStateRegistry::kMaxPayloadBytes || in->remaining() < length) {
            set_error(error, "mod state: invalid provider payload length");
            return false;
        }
        if (p.id.size() != id_len || std::memcmp(p.id.data(), id, id_len) != 0 ||
            p.schema != schema) {
            set_error(error, "mod state: provider catalog/schema mismatch");
            return false;
        }
        // The provider reads its own copy, so it can never reach past its bytes.
        std::vector<std::uint8_t> copy(in->cur, in->cur + length);
        in->cur += length;
        bool passed = true;
        if (preflight) {
            SectionReader r{copy.data(), copy.data() + copy.size(), true};
            passed = took_exactly(p.validate(p.context, &r, error), r);
        }
        if (passed && apply) {
            SectionReader r{copy.data(), copy.data() + copy.size(), true};
            p.load(p.context, &r);
            // load returns nothing, so its reader is the only sign of failure. By then the
            // provider may already have changed its state.
            passed = took_exactly(true, r);
        }
        if (!passed) {
            if (error && error->empty())
                *error = "mod state: provider payload rejected";
            return false;
        }
    }
    if (!in->ok || in->cur != in->end) {
        set_error(error, "mod state: trailing data in MODS section");
        return false;
    }
    return true;
}

bool preflight_mods_section(ModStateRegistry& registry, SectionReader* in, std::string* error) {
    registry.closed = true;
    return read_mods_section(registry, in, true, false, error);
}

bool apply_mods_section(ModStateRegistry& registry, SectionReader* in, std::string* error) {
    return read_mods_section(registry, in, false, true, error);
}

} // namespace halvane

extern "C" bool gba_mod_register_state_provider(const halvane::ModStateProviderDesc* desc,
                                                std::string* error) {
    return halvane::mod_state_add_provider(halvane::mod_state_providers(), desc, error);
}
