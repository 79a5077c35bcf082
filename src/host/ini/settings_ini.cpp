/*
 * Loads the player's settings from the ini text and writes them back without losing lines it does
 * not own. Loading passes each key and value on to apply_user_setting, section by section. Saving
 * goes through compose_settings_ini, which splits the old text into lines, sorts them by the
 * section they sit in, and prints kept lines around two freshly written sections. That function
 * touches no file itself; save_settings_ini hands it to rewrite_ini_file as the step that turns
 * old text into new.
 */
#include "host/ini/settings_ini.hpp"

#include <vector>

#include "host/ini/ini_file.hpp"
#include "host/ini/ini_reader.hpp"
#include "host/ini/ini_text.hpp"
#include "runtime/settings/apply_user_setting.hpp"

namespace halvane {
namespace {

std::string config_path(const char* config_dir) {
    return std::string(config_dir) + "/config.ini";
}

// The lower-cased name of a header line, or false for any other line.
bool header_name(std::string_view line, std::string& name) {
    line = skip_ini_blanks(line);
    if (!line.starts_with('['))
        return false;
    // "[Menu] ; note" has its bracket at 5, so the four characters after '[' give "menu". Without
    // a closing bracket the name is empty, yet the line still counts as a header and ends the
    // section before it.
    const std::size_t close = line.find(']');
    name.clear();
    if (close != std::string_view::npos)
        for (char c : line.substr(1, close - 1))
            name += ascii_lower(c);
    return true;
}

void put(std::string& out, const char* key, std::string_view value) {
    out += key;
    out += " = ";
    out += value;
    out += '\n';
}

void put(std::string& out, const char* key, long value) {
    put(out, key, std::to_string(value));
}

void put_flag(std::string& out, const char* key, std::uint8_t flag) {
    put(out, key, flag != 0 ? "1" : "0");
}

void put_float(std::string& out, const char* key, float value) {
    put(out, key, format_ini_float(value));
}

const char* view_name(std::int32_t mode) {
    // Modes other than 1 and 2 are written as "native", so an out-of-range value still gives a
    // known word.
    return mode == 1 ? "adaptive" : mode == 2 ? "fixed" : "native";
}

} // namespace

void load_settings_ini(const char* config_dir, UserSettings& out) {
    if (config_dir == nullptr || *config_dir == '\0')
        return;
    std::string text;
    if (read_ini_file(config_path(config_dir), text, nullptr) != IniFileRead::kRead)
        return;
    const IniKeyHandler apply = [&out](const char* key, const char* value) {
        apply_user_setting(out, key, value);
    };
    // The order matters when both sections give the same key: the [video] value is applied last.
    for_each_ini_key(text, "Menu", apply);
    for_each_ini_key(text, "video", apply);
}

std::string compose_settings_ini(std::string_view old_text, const UserSettings& s) {
    std::vector<std::string> other;
    std::vector<std::string> video;
    std::string section;
    for (std::string& line : split_ini_lines(old_text)) {
        // header_name leaves `section` untouched on ordinary lines, so it carries the current
        // section from one line to the next. Lines before the first header have an empty section
        // and are kept.
        const bool header = header_name(line, section);
        if (section == "menu")
            continue;
        // The old header goes because a new one is written below, and known keys go because fresh
        // values replace them. Comments and unknown keys stay in their old order.
        if (section == "video") {
            if (!header && !is_video_ini_key(line))
                video.push_back(std::move(line));
            continue;
        }
        other.push_back(std::move(line));
    }
    // Without this, the blank separators added below would pile up with each save.
    drop_trailing_empty_lines(other);
    drop_trailing_empty_lines(video);

    std::string out;
    for (const std::string& line : other) {
        out += line;
        out += '\n';
    }
    if (!other.empty())
        out += '\n';
    out += "[Menu]\n";
    put(out, "fullscreen", s.fullscreen);
    put(out, "scale", s.scale);
    put_flag(out, "linear_filter", s.linear_filter);
    put_flag(out, "show_fps", s.show_fps);
    put(out, "view", view_name(s.view_mode));
    // The width is written just for the fixed view and from 240 up; otherwise the key is absent
    // from the new section.
    if (s.view_mode == 2 && s.view_width >= 240)
        put(out, "view_width", s.view_width);
    put_flag(out, "audio_enabled", s.audio_enabled);
    put(out, "volume", s.volume);
    put(out, "state_slot", s.state_slot);
    if (s.fast_forward_multiplier > 1)
        put(out, "fast_forward_multiplier", s.fast_forward_multiplier);
    put_flag(out, "frame_interp", s.frame_interp);
    // The blend is saved as a switch: 0.5 is written as "1".
    put(out, "frame_blend", s.frame_blend != 0.0f ? "1" : "0");
    out += "\n[video]\n";
    for (const std::string& line : video) {
        out += line;
        out += '\n';
    }
    put_flag(out, "lcd_shader", s.lcd_shader);
    put_float(out, "lcd_boost", s.lcd_boost);
    put_float(out, "lcd_dither", s.lcd_dither);
    put_float(out, "lcd_deband", s.lcd_deband);
    put_flag(out, "lcd_border", s.lcd_border);
    put_float(out, "lcd_grid_alpha", s.lcd_grid_alpha);
    put_flag(out, "edge_smoothing", s.edge_smoothing);
    put_flag(out, "sharp_filter", s.sharp_filter);
    return out;
}

bool save_settings_ini(const char* config_dir, const UserSettings& settings) {
    if (config_dir == nullptr || *config_dir == '\0')
        return false;
    return rewrite_ini_file(config_path(config_dir), [&settings](std::string_view old_text) {
        return compose_settings_ini(old_text, settings);
    });
}

} // namespace halvane
