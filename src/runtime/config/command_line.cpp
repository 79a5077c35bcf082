/*
 * Applies argv to a LaunchConfig through one table, kOptions, whose rows pair an option name with
 * the way its value arrives and a function that checks and stores it. parse_command_line walks the
 * arguments with a CliCursor, looks up the row, fetches the value that its arity calls for and
 * calls the row's function; the first false ends the walk. scan_config_path is a separate walk
 * that looks only for the configuration path and refuses nothing. Both depend on kCliValueFlags to
 * know which options own the next argument, so a new value option needs an entry there as well as
 * a row here.
 */
#include "runtime/config/command_line.hpp"

#include <cstdint>

#include "runtime/config/value_parse.hpp"

namespace halvane {

namespace {

using Config = LaunchConfig;

// Returns false so that a row can store its message and refuse in one return statement.
bool refuse(std::string& message, const char* text) {
    message = text;
    return false;
}

// Both bounds are inclusive. `out` is written only on success, so callers can pass a config field
// directly and keep its earlier value when the argument is refused.
bool int_in_range(const char* value, std::int32_t lo, std::int32_t hi, std::int32_t& out) {
    std::int32_t n = 0;
    if (!parse_int_value(value, n) || n < lo || n > hi)
        return false;
    out = n;
    return true;
}

// A null value is refused like a bad one, because rows with takes_missing can pass null.
// "--lcd-boost" as the last argument therefore ends with the range message, which replaces the
// "missing value" one.
bool float_in_range(const char* value, float lo, float hi, float& out) {
    float f = 0.0f;
    if (value == nullptr || !parse_float_value(value, f) || f < lo || f > hi)
        return false;
    out = f;
    return true;
}

// "--x <int>": the option's flag becomes value != 0, and its was-set flag 1.
template <std::uint8_t Config::*Flag, std::uint8_t Config::*Set>
bool any_int_switch(Config& c, const char* value, std::string& message, const char* refused) {
    std::int32_t n = 0;
    if (!parse_int_value(value, n))
        return refuse(message, refused);
    // Only text that does not parse is refused; 7 is stored as 1.
    c.*Flag = n != 0;
    c.*Set = 1;
    return true;
}

template <float Config::*Field, std::uint8_t Config::*Set>
bool ranged_float(Config& c, const char* value, float lo, float hi, std::string& message,
                  const char* refused) {
    if (!float_in_range(value, lo, hi, c.*Field))
        return refuse(message, refused);
    // Raised only after the value was accepted, so a refused argument changes neither the field
    // nor its flag.
    c.*Set = 1;
    return true;
}

// Plain effects: a text field takes the value, a field takes a fixed value.
template <std::string Config::*Field> bool set_text(Config& c, const char* v, std::string&) {
    // `v` must not be null here. The rows using this have takes_missing false, and
    // cli_option_value turns a null argv entry into an empty string.
    c.*Field = v;
    return true;
}

// The field and the value are template arguments, so each use is a plain function that fits
// CliOption::apply. The value argument is ignored; switches receive null.
template <auto Field, auto Value> bool assign(Config& c, const char*, std::string&) {
    c.*Field = Value;
    return true;
}

// Accepts an option without storing anything. For "--config" the value is still consumed by the
// walk, so it is not examined as an argument of its own.
bool pass_over(Config&, const char*, std::string&) {
    return true;
}

// As an upper bound this means no limit beyond the type itself.
constexpr std::int32_t kI32Max = 0x7FFFFFFF;

// Port and scale limits: the server takes the port as 16 bits, the settings
// file stores scales 1..8, and -1 is the only "unlimited" frame count.
constexpr std::int32_t kMaxPort = 65535;
constexpr std::int32_t kMinScale = 1;
constexpr std::int32_t kMaxScale = 8;

// The first matching row wins. "--save" and "--save-path" share a field, as do "--view-width" and
// "--widescreen", so whichever comes later on the command line decides.
const CliOption kOptions[] = {
    {"--config", CliArity::kValue, false, pass_over},
    {"--bios", CliArity::kValue, false, set_text<&Config::bios_path>},
    {"--rom", CliArity::kValue, false, set_text<&Config::rom_path>},
    {"--bios-sha1", CliArity::kValue, false,
     [](Config& c, const char* v, std::string&) {
         // Digests are kept in lower case, so the case in which one was typed makes no difference
         // to the stored text.
         c.bios_sha1 = config_lowercase(v);
         return true;
     }},
    {"--rom-sha1", CliArity::kValue, false,
     [](Config& c, const char* v, std::string&) {
         c.rom_sha1 = config_lowercase(v);
         return true;
     }},
    {"--rom-crc32", CliArity::kValue, false,
     [](Config& c, const char* v, std::string&) {
         c.rom_crc32 = parse_hex_u32(v);
         return true;
     }},
    {"--steps", CliArity::kValue, false,
     [](Config& c, const char* v, std::string& m) {
         // No range applies: whatever number parse_int_value accepts is stored.
         if (!parse_int_value(v, c.steps))
             return refuse(m, "invalid --steps value");
         c.steps_set = 1;
         return true;
     }},
    {"--frames", CliArity::kValue, false,
     [](Config& c, const char* v, std::string& m) {
         // The lower bound lets the default of -1 be given explicitly, while -2 is refused.
         if (!int_in_range(v, -1, kI32Max, c.frames))
             return refuse(m, "invalid --frames value");
         c.frames_set = 1;
         return true;
     }},
    {"--scale", CliArity::kValue, false,
     [](Config& c, const char* v, std::string& m) {
         if (!int_in_range(v, kMinScale, kMaxScale, c.scale))
             return refuse(m, "invalid --scale value");
         c.scale_set = 1;
         return true;
     }},
    {"--tcp", CliArity::kValue, false,
     [](Config& c, const char* v, std::string& m) {
         if (!int_in_range(v, 0, kMaxPort, c.tcp_port))
             return refuse(m, "invalid --tcp value");
         // Giving a port also silences output, even when the port is 0. No option sets quiet back
         // to 0.
         c.quiet = 1;
         return true;
     }},
    {"--dump-bmp", CliArity::kValue, false, set_text<&Config::dump_bmp>},
    {"--dump-png", CliArity::kValue, false, set_text<&Config::dump_png>},
    {"--load-state", CliArity::kValue, false, set_text<&Config::load_state>},
    {"--view-width", CliArity::kValue, false,
     [](Config& c, const char* v, std::string& m) {
         if (!int_in_range(v, kNativeViewWidth, kI32Max, c.view_width))
             return refuse(m, "invalid --view-width value (expected >= 240)");
         c.view_width_set = 1;
         return true;
     }},
    {"--resize-view", CliArity::kNone, false, assign<&Config::resize_view, 1>},
    // Out of range, unreadable or missing: ignored without a message.
    {"--touch-pad-scale", CliArity::kValue, true,
     [](Config& c, const char* v, std::string&) {
         // Null means the option was the last argument. It has to be tested here because a
         // string_view cannot be built from null; the result of the call is dropped, so a bad
         // scale keeps the earlier one.
         if (v != nullptr)
             apply_touch_pad_scale(v, c.touch_pad_scale);
         return true;
     }},
    {"--touch-emulation", CliArity::kNone, false, assign<&Config::touch_emulation, 1>},
    {"--view-density", CliArity::kNone, false, assign<&Config::view_density, 1>},
    {"--tcp-observe", CliArity::kValue, false,
     [](Config& c, const char* v, std::string& m) {
         // The range starts at 1, unlike "--tcp", so the default of 0 cannot be requested.
         if (!int_in_range(v, 1, kMaxPort, c.observe_port))
             return refuse(m, "invalid --tcp-observe port");
         return true;
     }},
    {"--widescreen", CliArity::kValue, false,
     [](Config& c, const char* v, std::string& m) {
         std::int32_t n = 0;
         // The margin is added on both sides: 40 gives 240 + 2 * 40 = 320. A refused margin leaves
         // view_width as it was.
         if (!parse_int_value(v, n) || !apply_widescreen(n, c.view_width))
             return refuse(m, "invalid --widescreen value (expected >= 0)");
         return true;
     }},
    {"--save", CliArity::kValue, false, set_text<&Config::save_path>},
    {"--save-path", CliArity::kValue, false, set_text<&Config::save_path>},
    {"--state-dir", CliArity::kValue, false, set_text<&Config::state_dir>},
    {"--screen", CliArity::kValue, false, set_text<&Config::screen>},
    {"--fullscreen", CliArity::kNone, false,
     [](Config& c, const char*, std::string&) {
         // The bare switch has the same effect as "--fullscreen=1".
         c.fullscreen = 1;
         c.fullscreen_set = 1;
         return true;
     }},
    {"--fullscreen=", CliArity::kPrefix, false,
     [](Config& c, const char* v, std::string& m) {
         std::int32_t n = 0;
         if (!parse_int_value(v, n))
             return refuse(m, "invalid --fullscreen value (expected 0..2)");
         // Numbers outside 0..2 are clamped, not refused: 5 becomes 2 and -1 becomes 0. The
         // message is for text that is not a number.
         c.fullscreen = n < 0 ? 0 : n > 2 ? 2 : n;
         c.fullscreen_set = 1;
         return true;
     }},
    {"--volume", CliArity::kValue, false,
     [](Config& c, const char* v, std::string& m) {
         std::int32_t n = 0;
         // Checked as a signed number first, because the field is unsigned and a negative value
         // would turn into a huge one in the cast.
         if (!int_in_range(v, 0, 100, n))
             return refuse(m, "invalid --volume value (expected 0..100)");
         c.volume = static_cast<std::uint32_t>(n);
         c.volume_set = 1;
         return true;
     }},
    {"--linear-filter", CliArity::kValue, false,
     [](Config& c, const char* v, std::string& m) {
         return any_int_switch<&Config::linear_filter, &Config::linear_filter_set>(
             c, v, m, "invalid --linear-filter value (expected 0 or 1)");
     }},
    {"--frame-blend", CliArity::kValue, false,
     [](Config& c, const char* v, std::string& m) {
         return any_int_switch<&Config::frame_blend, &Config::frame_blend_set>(
             c, v, m, "invalid --frame-blend value (expected 0 or 1)");
     }},
    {"--frame-interp", CliArity::kValue, false,
     [](Config& c, const char* v, std::string& m) {
         return any_int_switch<&Config::frame_interp, &Config::frame_interp_set>(
             c, v, m, "invalid --frame-interp value (expected 0 or 1)");
     }},
    {"--lcd-shader", CliArity::kValue, false,
     [](Config& c, const char* v, std::string& m) {
         return any_int_switch<&Config::lcd_shader, &Config::lcd_shader_set>(
             c, v, m, "invalid --lcd-shader value (expected 0 or 1)");
     }},
    {"--lcd-boost", CliArity::kValue, true,
     [](Config& c, const char* v, std::string& m) {
         return ranged_float<&Config::lcd_boost, &Config::lcd_boost_set>(
             c, v, 1.0f, 3.0f, m, "invalid --lcd-boost value (expected 1.0..3.0)");
     }},
    {"--lcd-dither", CliArity::kValue, true,
     [](Config& c, const char* v, std::string& m) {
         return ranged_float<&Config::lcd_dither, &Config::lcd_dither_set>(
             c, v, 0.0f, 2.0f, m, "invalid --lcd-dither value (expected 0.0..2.0)");
     }},
    {"--lcd-deband", CliArity::kValue, true,
     [](Config& c, const char* v, std::string& m) {
         return ranged_float<&Config::lcd_deband, &Config::lcd_deband_set>(
             c, v, 0.0f, 16.0f, m, "invalid --lcd-deband value (expected 0.0..16.0)");
     }},
    {"--sharp-filter", CliArity::kValue, false,
     [](Config& c, const char* v, std::string& m) {
         std::int32_t n = 0;
         // Stricter than any_int_switch: a 2 is refused here instead of counting as on.
         if (!int_in_range(v, 0, 1, n))
             return refuse(m, "invalid --sharp-filter value (expected 0 or 1)");
         c.sharp_filter = static_cast<std::uint8_t>(n);
         c.sharp_filter_set = 1;
         return true;
     }},
    {"--affine-filter", CliArity::kValue, false,
     [](Config& c, const char* v, std::string& m) {
         std::int32_t n = 0;
         if (!int_in_range(v, 0, 1, n))
             return refuse(m, "invalid --affine-filter value (expected 0 or 1)");
         c.affine_filter = static_cast<std::uint8_t>(n);
         return true;
     }},
    {"--gyro-sensitivity", CliArity::kValue, true,
     [](Config& c, const char* v, std::string& m) {
         // The field is written directly, and there is no was-set flag to raise for it.
         if (!float_in_range(v, 0.25f, 4.0f, c.gyro_sensitivity))
             return refuse(m, "invalid --gyro-sensitivity value (expected 0.25..4.00)");
         return true;
     }},
    {"--quiet", CliArity::kNone, false, assign<&Config::quiet, 1>},
    {"--bios-hle", CliArity::kNone, false, assign<&Config::bios_hle, 1>},
    {"--no-bios-hle", CliArity::kNone, false, assign<&Config::bios_hle, 0>},
    {"--bios-hle-keep-intro", CliArity::kNone, false, assign<&Config::bios_hle_keep_intro, 1>},
    {"--bios-skip-intro", CliArity::kNone, false, assign<&Config::bios_skip_intro, 1>},
    {"--no-bios-skip-intro", CliArity::kNone, false, assign<&Config::bios_skip_intro, 0>},
    {"--window", CliArity::kNone, false,
     [](Config& c, const char*, std::string&) {
         c.window = 1;
         // Set by both "--window" and "--no-window", so a window value of 0 that was asked for can
         // be told from the default 0.
         c.window_explicit = 1;
         c.quiet = 1;
         return true;
     }},
    {"--no-window", CliArity::kNone, false,
     [](Config& c, const char*, std::string&) {
         // quiet is left alone, so "--window --no-window" ends with no window but with quiet still
         // 1.
         c.window = 0;
         c.window_explicit = 1;
         return true;
     }},
    // Handled by the game's main body before the run starts.
    {"--help", CliArity::kNone, false, pass_over},
    {"-h", CliArity::kNone, false, pass_over},
    {"--launcher", CliArity::kNone, false, pass_over},
    {"--no-launcher", CliArity::kNone, false, pass_over},
};

// Null covers both unknown options and plain words; the caller tells them apart by the leading
// dash.
const CliOption* find_option(std::string_view arg) {
    for (const CliOption& option : kOptions) {
        // "--fullscreen=2" fails the exact comparison with "--fullscreen" and goes on to match the
        // prefix row.
        if (option.arity == CliArity::kPrefix ? arg.starts_with(option.name) : arg == option.name)
            return &option;
    }
    return nullptr;
}

// A null entry reads as an empty argument. The index is not checked, so callers must keep it below
// argc.
std::string_view arg_at(const char* const* argv, int i) {
    const char* arg = argv[i];
    return arg != nullptr ? std::string_view(arg) : std::string_view();
}

} // namespace

const char* cli_option_value(CliCursor& cursor, std::string_view option) {
    // Catches a row that was added to kOptions but not to kCliValueFlags. Without this the option
    // would parse here, while scan_config_path would take its value for the configuration path.
    if (!is_cli_value_flag(option)) {
        cursor.message =
            "internal: value flag " + std::string(option) + " is missing from kCliValueFlags";
        return nullptr;
    }
    if (cursor.index + 1 >= cursor.argc) {
        cursor.message = "missing value for " + std::string(option);
        return nullptr;
    }
    // Moves onto the value, so the caller's loop continues after it. The value may start with a
    // dash: "--frames -1" works, and "--rom --quiet" takes "--quiet" as the path.
    ++cursor.index;
    const char* value = cursor.argv[cursor.index];
    // Null is reserved for failure, so a null entry is handed on as an empty string.
    return value != nullptr ? value : "";
}

std::span<const CliOption> cli_options() {
    return kOptions;
}

bool parse_command_line(int argc, const char* const* argv, LaunchConfig& config,
                        std::string* error) {
    std::string message;
    // The cursor refers to `message`, so errors from cli_option_value and from the rows end up in
    // the same string. Index 1 skips the program name.
    CliCursor cursor{argc, argv, 1, message};
    for (; cursor.index < argc; ++cursor.index) {
        std::string_view arg = arg_at(argv, cursor.index);
        const CliOption* option = find_option(arg);
        bool ok = true;
        if (option == nullptr) {
            // Plain words are accepted without effect, since scan_config_path is what reads them.
            // The empty test must come first because front() needs at least one character.
            if (arg.empty() || arg.front() == '-') {
                message = "unknown argument " + std::string(arg);
                ok = false;
            }
        } else if (option->arity == CliArity::kNone) {
            ok = option->apply(config, nullptr, message);
        } else if (option->arity == CliArity::kPrefix) {
            // The text after the name, so "--fullscreen=2" passes "2". With nothing after the
            // equals sign the row gets an empty string, not null.
            std::string value(arg.substr(option->name.size()));
            ok = option->apply(config, value.c_str(), message);
        } else {
            const char* value = cli_option_value(cursor, option->name);
            // takes_missing excuses only an absent next argument. The list is consulted again
            // because cli_option_value also returns null for an option missing from it, and that
            // must still be refused.
            if (value == nullptr && !(option->takes_missing && is_cli_value_flag(option->name)))
                ok = false;
            else
                ok = option->apply(config, value, message);
        }
        if (!ok) {
            // Copied only on refusal: an excused missing value leaves text in `message` even
            // though parsing goes on.
            if (error != nullptr)
                *error = message;
            return false;
        }
    }
    return true;
}

// With "--rom a.gba my.toml" the first two arguments are skipped and config_path becomes
// "my.toml". Unknown dashed arguments are passed by without complaint.
void scan_config_path(int argc, const char* const* argv, LaunchConfig& config) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = arg_at(argv, i);
        if (arg == "--config") {
            // This branch must precede the value-flag test, because "--config" is in that list too
            // and would be skipped. As the last argument it leaves config_path unchanged.
            if (i + 1 < argc)
                config.config_path = std::string(arg_at(argv, ++i));
        } else if (is_cli_value_flag(arg)) {
            // Steps over the value, which would otherwise look like a positional path.
            ++i;
        } else if (!arg.empty() && arg.front() != '-') {
            config.config_path = std::string(arg);
        }
    }
}

} // namespace halvane
