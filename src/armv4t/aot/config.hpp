// The translation configuration of one ROM or BIOS image: seeds, data regions,
// code copied to RAM, hooked entries and named data, read from the image's
// TOML file. Every value is checked against the image before translation
// starts, and names are plain C identifiers, so a configuration can never
// change the generated text beyond the names and addresses it gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace armv4t::aot {

enum class ImageKind : std::uint8_t { kRom, kBios };

struct ExtraFunc {
    std::uint32_t addr = 0;
    std::uint8_t mode = 0; // 1 Thumb, 0 ARM
    std::string name;      // without the "gf_" prefix; empty: the finder's name
    std::string note;
};

struct JumpTable {
    std::uint32_t addr = 0;
    std::uint32_t count = 0; // 4-byte absolute entries; bit 0 picks the state
};

struct Region {
    std::uint32_t start = 0;
    std::uint32_t end = 0; // exclusive
    std::string name;
};

// Code that runs at [run, run + size) and is stored in the image at source.
struct CodeCopy {
    std::uint32_t run = 0;
    std::uint32_t source = 0;
    std::uint32_t size = 0;
    std::string name;
};

struct Hook {
    std::uint32_t addr = 0;
    std::uint8_t mode = 0;
};

struct DataSymbol {
    std::uint32_t addr = 0;
    std::uint32_t size = 0; // 0: not recorded
    std::string name;
};

struct TranslationConfig {
    std::string sha1; // [rom] or [bios] sha1, lowercase; empty when not given
    std::vector<ExtraFunc> extra_funcs;
    std::vector<JumpTable> jump_tables;
    std::vector<Region> regions;
    std::vector<CodeCopy> code_copies;
    std::vector<Hook> hooks;
    std::vector<DataSymbol> data_symbols;
};

// Where the image lies: [base, base + size).
// With the bytes given, the entries of each jump table are checked as well.
struct ImageWindow {
    ImageKind kind = ImageKind::kRom;
    std::uint32_t base = 0;
    std::uint64_t size = 0;
    const std::uint8_t* bytes = nullptr;
};

// Parses and checks `text` (read from `path`, which only names it in errors).
// On failure returns false and sets `error` to "<path>:<line>: <reason>".
bool parse_translation_config(std::string_view text, const std::string& path,
                              const ImageWindow& image, TranslationConfig& out, std::string* error);

// Entry `index` of a table already checked against `image` (bytes given).
std::uint32_t jump_table_entry(const ImageWindow& image, const JumpTable& table,
                               std::uint32_t index);

// A name a configuration may give: [A-Za-z_][A-Za-z0-9_]{0,63}.
bool valid_config_name(std::string_view name);

} // namespace armv4t::aot
