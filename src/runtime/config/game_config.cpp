/*
 * Fills a LaunchConfig from the main TOML file and then from region overlays, each later value
 * replacing the earlier one. locate_game_config picks the files, load_game_config reads each into
 * memory, and read_game_config_text feeds its key lines to a Reader, which routes them by section.
 * The region name travels back through a pointer that is null for overlays, so an overlay cannot
 * pull in more files. A failure stops the work at once but does not undo fields already written.
 */
#include "runtime/config/game_config.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/toml/line_lexer.hpp"
#include "runtime/config/save_config.hpp"
#include "runtime/config/value_parse.hpp"

namespace halvane {

namespace fs = std::filesystem;

namespace {

// The message is dropped when the caller passed no `error`; the result is false either way.
bool fail(std::string* error, std::string message) {
    if (error != nullptr)
        *error = std::move(message);
    return false;
}

// A status that cannot be determined counts as missing.
bool exists_at(const fs::path& path) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    return !ec && status.type() != fs::file_type::not_found;
}

// The match is exact and case-sensitive: any other text, such as "True" or "yes", gives 0 and is
// not an error.
std::uint8_t config_bool(std::string_view value) {
    return value == "true" || value == "1";
}

// Lives for one read_game_config_text call and holds references to that call's path and config, so
// it must not outlive them.
struct Reader {
    const std::string& path;
    std::string base_dir;
    LaunchConfig& c;
    std::string* region;
    std::string* error;

    // An empty value keeps the earlier path. Resolving it would instead yield the base directory
    // itself.
    void set_path(std::string& field, std::string_view value) const {
        if (!value.empty())
            field = resolve_config_relative_path(base_dir, value);
    }

    // Unknown sections and keys are ignored. False can come only from the save section, the one
    // place where a bad value stops the load.
    bool apply(std::string_view section, std::string_view key, std::string_view value) {
        if (section == "game") {
            if (key == "short_name")
                c.title = std::string(value);
            else if (key == "default_region" && region != nullptr)
                *region = std::string(value);
        } else if (section == "bios") {
            if (key == "path")
                set_path(c.bios_path, value);
            else if (key == "sha1")
                c.bios_sha1 = config_lowercase(value);
            else if (key == "crc32")
                c.bios_crc32 = parse_hex_u32(value);
            else if (key == "hle")
                c.bios_hle = config_bool(value);
            else if (key == "hle_keep_intro")
                c.bios_hle_keep_intro = config_bool(value);
            else if (key == "skip_intro")
                c.bios_skip_intro = config_bool(value);
        } else if (section == "rom") {
            if (key == "path")
                set_path(c.rom_path, value);
            else if (key == "sha1")
                c.rom_sha1 = config_lowercase(value);
            else if (key == "crc32")
                c.rom_crc32 = parse_hex_u32(value);
        } else if (section == "save") {
            return apply_save(key, value);
        } else if (section == "video") {
            apply_video(key, value);
        } else if (section == "touch") {
            if (key == "pad_scale")
                apply_touch_pad_scale(value, c.touch_pad_scale);
        } else if (section == "audio") {
            if (key == "shadow")
                c.audio_shadow = config_bool(value);
        }
        return true;
    }

    // An empty type or size counts as not given, while a non-empty one that cannot be parsed
    // refuses the file.
    bool apply_save(std::string_view key, std::string_view value) {
        if (key == "path") {
            set_path(c.save_path, value);
        } else if (key == "type" && !value.empty()) {
            if (!parse_save_type(value, c.save_type))
                return fail(error, "invalid [save].type value \"" + std::string(value) + "\" in " +
                                       path + " (expected sram|eeprom|flash512|flash1m)");
            c.save_type_set = 1;
        } else if (key == "size" && !value.empty()) {
            if (!parse_u64_value(value, c.save_size))
                return fail(error, "invalid [save].size value in " + path);
        }
        return true;
    }

    // Unusable numbers are skipped here, where the command line would refuse them. view_width and
    // widescreen write the same field, so the later line in the file wins.
    void apply_video(std::string_view key, std::string_view value) {
        std::int32_t n = 0;
        if (key == "screen") {
            c.screen = std::string(value);
        } else if (key == "view_width") {
            if (parse_int_value(value, n) && n >= kNativeViewWidth)
                c.view_width = n;
        } else if (key == "resize_view") {
            c.resize_view = config_bool(value);
        } else if (key == "sharp_filter") {
            c.sharp_filter = config_bool(value);
        } else if (key == "affine_filter") {
            c.affine_filter = config_bool(value);
        } else if (key == "widescreen") {
            if (parse_int_value(value, n))
                apply_widescreen(n, c.view_width);
        }
    }
};

} // namespace

// With base "/games/x", "../saves/a.sav" becomes "/games/saves/a.sav". The ".." is removed from
// the text alone, without looking at the disk or following links.
std::string resolve_config_relative_path(const std::string& base_dir, std::string_view path) {
    fs::path p{std::string(path)};
    if (!p.is_absolute())
        p = fs::path(base_dir) / p;
    return p.lexically_normal().string();
}

bool read_game_config_text(std::string_view text, const std::string& path, LaunchConfig& config,
                           std::string* region, std::string* error) {
    Reader reader{path, fs::path(path).parent_path().string(), config, region, error};
    toml::LineLexer lexer(text);
    toml::Line line;
    while (lexer.next(line)) {
        // The section is asked for at each key line because it changes as the lexer advances.
        // Other kinds of line need no action.
        if (line.kind == toml::LineKind::kKeyValue &&
            !reader.apply(lexer.section(), line.key, line.value))
            return false;
    }
    return true;
}

bool load_game_config(const std::string& path, LaunchConfig& config, std::string* region,
                      std::string* error) {
    // An ifstream opens a directory on Linux; only a regular file is a configuration.
    std::error_code ec;
    std::ifstream in;
    // With the error code a failed status check yields false instead of throwing, and then ends in
    // the same "could not open" message.
    if (fs::is_regular_file(path, ec))
        in.open(path, std::ios::binary);
    if (!in.is_open())
        return fail(error, "could not open config " + path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return fail(error, "could not read config " + path);
    return read_game_config_text(text, path, config, region, error);
}

bool locate_game_config(LaunchConfig& config, std::string* error) {
    if (config.config_path.empty())
        return true;
    if (!exists_at(config.config_path)) {
        // The comparison is with the exact default text, so a missing "./game.toml" is an error
        // while a missing "game.toml" is not.
        if (config.config_path == "game.toml")
            return true;
        return fail(error, "config file does not exist: " + config.config_path);
    }
    std::error_code ec;
    // Made absolute so that the parent directory is never empty for a bare file name; overlays and
    // relative paths are located from it.
    fs::path main_path = fs::absolute(config.config_path, ec);
    if (ec)
        return fail(error, "could not open config " + config.config_path);
    main_path = main_path.lexically_normal();

    std::string region;
    if (!load_game_config(main_path.string(), config, &region, error))
        return false;
    if (region.empty())
        return true;

    const fs::path dir = main_path.parent_path() / "config";
    // From general to specific, so the most specific file is applied last. Title "my_game" and
    // region "us" give "us.toml", "my_game_us.toml" and "mygame_us.toml". The list is complete
    // before any overlay is read, so an overlay that changes the title does not alter it.
    std::vector<std::string> names{region + ".toml"};
    if (!config.title.empty())
        names.push_back(config.title + "_" + region + ".toml");
    // Without an underscore the joined name would equal the previous one and that file would be
    // read twice.
    if (config.title.find('_') != std::string::npos) {
        std::string joined;
        for (char ch : config.title) {
            if (ch != '_')
                joined += ch;
        }
        names.push_back(joined + "_" + region + ".toml");
    }
    for (const std::string& name : names) {
        const fs::path overlay = dir / name;
        // An absent overlay is skipped, but one that exists and cannot be loaded fails the whole
        // call.
        if (exists_at(overlay) && !load_game_config(overlay.string(), config, nullptr, error))
            return false;
    }
    return true;
}

} // namespace halvane
