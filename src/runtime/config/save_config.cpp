/*
 * Settles the run's save chip from three sources and checks it against its size. One table of
 * chips drives name parsing, default sizes and the error text, while the size check adds the
 * second EEPROM size by hand. resolve_save_config picks the type first, takes a missing size from
 * that type, then checks the pair; the output is written only after everything has passed, so a
 * failure leaves it as it was.
 */
#include "runtime/config/save_config.hpp"

#include <utility>

#include "runtime/config/launch_config.hpp"

namespace halvane {

namespace {

struct SaveKind {
    const char* name;
    gba::SaveType type;
    std::uint64_t default_size;
    // Text for the error message only; save_size_valid holds the rule itself, so the two must
    // change together.
    const char* expected_sizes;
};

constexpr SaveKind kKinds[] = {
    {"sram", gba::kSaveSram, 32768, "32768"},
    {"flash512", gba::kSaveFlash64, 65536, "65536"},
    {"flash1m", gba::kSaveFlash128, 131072, "131072"},
    {"eeprom", gba::kSaveEeprom, 8192, "512 or 8192"},
};

// Null for a type without a row, such as kSaveUnknown, so callers test the result.
const SaveKind* find_kind(gba::SaveType type) {
    for (const SaveKind& kind : kKinds) {
        if (kind.type == type)
            return &kind;
    }
    return nullptr;
}

bool fail(std::string* error, std::string message) {
    if (error != nullptr)
        *error = std::move(message);
    return false;
}

} // namespace

bool parse_save_type(std::string_view text, gba::SaveType& type) {
    const std::string lower = config_lowercase(text);
    for (const SaveKind& kind : kKinds) {
        if (lower == kind.name) {
            type = kind.type;
            return true;
        }
    }
    return false;
}

std::uint64_t default_save_size(gba::SaveType type) {
    const SaveKind* kind = find_kind(type);
    return kind != nullptr ? kind->default_size : 0;
}

bool save_size_valid(gba::SaveType type, std::uint64_t size) {
    if (type == gba::kSaveUnknown)
        return size == 0;
    if (type == gba::kSaveEeprom)
        return size == 512 || size == 8192;
    const SaveKind* kind = find_kind(type);
    return kind != nullptr && size == kind->default_size;
}

const char* save_source_name(SaveSource source) {
    switch (source) {
    case kSaveSourceRomSignature:
        return "rom-signature";
    case kSaveSourceGameConfig:
        return "game-config";
    case kSaveSourceEnvironment:
        return "environment";
    }
    return "unknown";
}

bool resolve_save_config(gba::SaveType detected, gba::SaveType config_type,
                         std::uint8_t config_type_set, std::uint64_t config_size,
                         const char* env_type, SaveConfig* out, std::string* error) {
    if (out == nullptr)
        return fail(error, "save configuration output is null");
    gba::SaveType type = detected;
    SaveSource source = kSaveSourceRomSignature;
    if (config_type_set) {
        type = config_type;
        source = kSaveSourceGameConfig;
    }
    if (env_type != nullptr) {
        if (!parse_save_type(env_type, type))
            return fail(error, "unknown HALVANE_SAVE_TYPE=\"" + std::string(env_type) +
                                   "\" (expected sram|eeprom|flash512|flash1m)");
        source = kSaveSourceEnvironment;
    }
    // The file's size stays even when the environment replaces its type: 131072 from the file with
    // "sram" from the environment fails, since sram takes only 32768.
    std::uint64_t size = config_size;
    // For kSaveUnknown the default is 0 too, which save_size_valid accepts, so an undetected chip
    // with no settings still succeeds.
    if (size == 0)
        size = default_save_size(type);
    if (!save_size_valid(type, size)) {
        const SaveKind* kind = find_kind(type);
        return fail(error, "save size " + std::to_string(size) + " is incompatible with " +
                               gba::save_type_name(type) + " (expected " +
                               (kind != nullptr ? kind->expected_sizes : "0") + ")");
    }
    out->save_type = type;
    out->save_size = size;
    out->source = source;
    return true;
}

} // namespace halvane
