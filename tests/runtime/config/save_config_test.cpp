/*
 * Checks how the save chip type and size are settled from the type detected in the ROM, the
 * configuration file and an environment value, and checks the small name and size helpers.
 * resolve_save_config picks the type first and then tests the size against it, so most refusals
 * concern the pairing and not a single input. Its result is written only on success.
 */
#include "runtime/config/save_config.hpp"

#include <string>

#include <gtest/gtest.h>

namespace halvane {
namespace {

TEST(SaveConfig, ResolveCases) {
    struct Row {
        const char* what;
        gba::SaveType detected;
        gba::SaveType file_type;
        std::uint8_t file_type_set;
        std::uint64_t file_size;
        // Null means the variable is not set and the other sources decide. An empty string counts
        // as set and is refused as an unknown name.
        const char* env;
        bool ok;
        SaveConfig result;
        const char* message;
    };
    using namespace gba;
    // The environment type beats the file's, which beats the detected one, but a size from the
    // file stays in force whichever source gave the type. So FLASH1M with a file size of 32768
    // fails, because that chip needs 131072. A size of 0 means none was given, and the chip's
    // default is used: 8192 for EEPROM, although 512 is valid too.
    const Row rows[] = {
        {"ROM signature only",
         kSaveSram,
         kSaveUnknown,
         0,
         0,
         nullptr,
         true,
         {kSaveSram, 32768, kSaveSourceRomSignature},
         ""},
        {"file eeprom 512",
         kSaveSram,
         kSaveEeprom,
         1,
         512,
         nullptr,
         true,
         {kSaveEeprom, 512, kSaveSourceGameConfig},
         ""},
        {"file eeprom, default size",
         kSaveUnknown,
         kSaveEeprom,
         1,
         0,
         nullptr,
         true,
         {kSaveEeprom, 8192, kSaveSourceGameConfig},
         ""},
        {"file size without type",
         kSaveSram,
         kSaveUnknown,
         0,
         65536,
         nullptr,
         false,
         {},
         "save size 65536 is incompatible with SRAM (expected 32768)"},
        {"environment overrides type, file size stays",
         kSaveUnknown,
         kSaveSram,
         1,
         32768,
         "FLASH1M",
         false,
         {},
         "save size 32768 is incompatible with Flash 128KB (1 Mbit) (expected 131072)"},
        {"environment empty",
         kSaveSram,
         kSaveUnknown,
         0,
         0,
         "",
         false,
         {},
         "unknown HALVANE_SAVE_TYPE=\"\" (expected sram|eeprom|flash512|flash1m)"},
        {"environment unknown",
         kSaveSram,
         kSaveUnknown,
         0,
         0,
         "flash",
         false,
         {},
         "unknown HALVANE_SAVE_TYPE=\"flash\" (expected sram|eeprom|flash512|flash1m)"},
        {"environment flash512",
         kSaveSram,
         kSaveEeprom,
         1,
         0,
         "flash512",
         true,
         {kSaveFlash64, 65536, kSaveSourceEnvironment},
         ""},
        {"nothing anywhere",
         kSaveUnknown,
         kSaveUnknown,
         0,
         0,
         nullptr,
         true,
         {kSaveUnknown, 0, kSaveSourceRomSignature},
         ""},
        {"size for no chip",
         kSaveUnknown,
         kSaveUnknown,
         0,
         8192,
         nullptr,
         false,
         {},
         "save size 8192 is incompatible with unknown (expected 0)"},
        {"eeprom size off the list",
         kSaveEeprom,
         kSaveUnknown,
         0,
         4096,
         nullptr,
         false,
         {},
         "save size 4096 is incompatible with EEPROM (expected 512 or 8192)"},
        {"type set to a value past the table",
         kSaveSram,
         static_cast<SaveType>(9),
         1,
         0,
         nullptr,
         false,
         {},
         "save size 0 is incompatible with ? (expected 0)"},
    };
    for (const Row& row : rows) {
        // The size 77 and source 5 match no valid result, so a refused call that wrote any part of
        // the output would show up.
        const SaveConfig untouched{kSaveEeprom, 77, static_cast<SaveSource>(5)};
        SaveConfig got = untouched;
        std::string error;
        bool ok = resolve_save_config(row.detected, row.file_type, row.file_type_set, row.file_size,
                                      row.env, &got, &error);
        const SaveConfig& want = row.ok ? row.result : untouched;
        EXPECT_EQ(ok, row.ok) << row.what << ": " << error;
        EXPECT_EQ(error, row.message) << row.what;
        EXPECT_EQ(got.save_type, want.save_type) << row.what;
        EXPECT_EQ(got.save_size, want.save_size) << row.what;
        EXPECT_EQ(got.source, want.source) << row.what;
    }
    std::string error;
    // The other inputs would resolve, so the refusal comes from the null output pointer alone.
    EXPECT_FALSE(
        resolve_save_config(gba::kSaveSram, gba::kSaveSram, 0, 0, nullptr, nullptr, &error));
    EXPECT_EQ(error, "save configuration output is null");
}

// Names match in any mix of case but must match whole: a trailing blank, the bare word flash and
// eeprom512 are refused. flash512 means the 65536-byte chip and flash1m the 131072-byte one.
TEST(SaveConfig, NamesAndSizes) {
    struct Row {
        const char* text;
        bool ok;
        gba::SaveType type;
    };
    const Row rows[] = {
        {"sram", true, gba::kSaveSram},          {"SRAM", true, gba::kSaveSram},
        {"Flash512", true, gba::kSaveFlash64},   {"flash1m", true, gba::kSaveFlash128},
        {"eeprom", true, gba::kSaveEeprom},      {"", false, gba::kSaveUnknown},
        {"flash", false, gba::kSaveUnknown},     {"sram ", false, gba::kSaveUnknown},
        {"eeprom512", false, gba::kSaveUnknown},
    };
    for (const Row& row : rows) {
        gba::SaveType type = gba::kSaveUnknown;
        EXPECT_EQ(parse_save_type(row.text, type), row.ok) << "'" << row.text << "'";
        EXPECT_EQ(type, row.type) << "'" << row.text << "'";
    }
    // For a type outside the known values the default size is 0, yet even 0 is not valid. This is
    // how a save size of 0 can be refused with "expected 0" in the table above.
    EXPECT_EQ(default_save_size(static_cast<gba::SaveType>(5)), 0u);
    EXPECT_FALSE(save_size_valid(static_cast<gba::SaveType>(5), 0));
    EXPECT_STREQ(save_source_name(kSaveSourceRomSignature), "rom-signature");
    EXPECT_STREQ(save_source_name(kSaveSourceGameConfig), "game-config");
    EXPECT_STREQ(save_source_name(kSaveSourceEnvironment), "environment");
    EXPECT_STREQ(save_source_name(static_cast<SaveSource>(3)), "unknown");
}

} // namespace
} // namespace halvane
