/*
 * Converts the user's mod choices between the catalog's user_state map and the text of state.toml,
 * and holds the quoting and path-text helpers. Reading feeds one line at a time to StateReader,
 * which remembers the current section and ids and merges what it understands into the given map,
 * passing over other lines without an error. Writing builds the whole text in memory first, then
 * hands it to the durable file writer along with a temporary path.
 */
#include "mods/catalog/mod_state_file.hpp"

#include <cstring>
#include <system_error>
#include <unistd.h>

#include "mods/catalog/toml_values.hpp"
#include "platform/durable_file.hpp"

namespace halvane {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `s` (no overlong
// forms, no surrogates, nothing above U+10FFFF); 0 when there is none.
std::size_t utf8_sequence(std::string_view s) {
    // Plain char may be signed, which would make bytes from 0x80 up compare as negative. Reading
    // byte 0 needs a non-empty `s`; both callers loop only while text is left.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80)
        return 1;
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        // The second byte's range rules out bad three-byte forms: E0 9F BF would be U+07FF, which
        // fits in two bytes, and ED A0 80 would be the surrogate U+D800.
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        // Likewise F0 8F BF BF would be U+FFFF, which fits in three bytes, and F4 90 80 80 would
        // be U+110000, past the last code point.
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        // Stray continuation bytes, C0 and C1 (always overlong) and F5 to FF end here.
        return 0;
    }
    // The size test comes first so that a sequence cut off at the end of the text is never read
    // past.
    if (s.size() < len || byte(1) < lo || byte(1) > hi)
        return 0;
    for (std::size_t i = 2; i < len; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return len;
}

enum class Section { kNone, kPackage, kFeature, kValues, kAsset };

// Order within a section matters: a key that needs an id is dropped when that id has not been read
// yet, so `enabled` ahead of `id` has no effect. format_mod_state writes the ids first.
class StateReader {
public:
    explicit StateReader(std::map<std::string, ModPackageState>& state) : state_(state) {}

    void line(std::string_view raw) {
        const std::string_view text = toml_trim(toml_strip_comment(raw));
        if (text.empty())
            return;
        if (header(text))
            return;
        // The first '=' splits the line, so a value may contain more of them: path = "/a=b" gives
        // the value "/a=b" with its quotes.
        const std::size_t eq = text.find('=');
        if (eq == std::string_view::npos)
            return;
        key_line(toml_trim(text.substr(0, eq)), toml_trim(text.substr(eq + 1)));
    }

private:
    bool header(std::string_view text) {
        Section next;
        if (text == "[[package]]")
            next = Section::kPackage;
        else if (text == "[[feature]]")
            next = Section::kFeature;
        else if (text == "[[asset]]")
            next = Section::kAsset;
        else if (text == "[feature.values]")
            next = Section::kValues;
        else
            return false;
        // The values table belongs to the feature above it and so keeps both ids. Other headers
        // clear them, or a section lacking its own ids would change the previous entry.
        if (next != Section::kValues) {
            package_id_.clear();
            id_.clear();
        }
        section_ = next;
        return true;
    }

    void key_line(std::string_view key, std::string_view value) {
        std::string text;
        bool flag = false;
        switch (section_) {
        // Keys ahead of the first header, such as format_version, are ignored.
        case Section::kNone:
            return;
        case Section::kPackage:
            if (key == "id" && toml_parse_string(value, text)) {
                package_id_ = text;
                // Creates the entry even if no version follows; an empty version makes
                // mod_selected_package take the greatest installed one.
                state_[package_id_];
            } else if (key == "version" && !package_id_.empty() && toml_parse_string(value, text)) {
                state_[package_id_].version = text;
            }
            return;
        case Section::kFeature:
            if (key == "package_id" && toml_parse_string(value, text)) {
                package_id_ = text;
                state_[package_id_];
            } else if (key == "id" && toml_parse_string(value, text)) {
                id_ = text;
                // When `id` comes before `package_id`, the feature entry is instead created by the
                // first `enabled` or values line.
                if (!package_id_.empty())
                    state_[package_id_].features[id_];
            } else if (key == "enabled" && both_set() && toml_parse_bool(value, flag)) {
                ModFeatureChoice& choice = state_[package_id_].features[id_];
                choice.enabled = flag;
                // From here on mod_feature_enabled returns this flag and no longer looks at the
                // feature's default.
                choice.is_explicit = true;
            }
            return;
        case Section::kValues:
            // The key is taken as the raw text before '=', so a dotted a.b stays one key rather
            // than a nested table.
            if (both_set() && toml_parse_string(value, text))
                state_[package_id_].features[id_].values[std::string(key)] = text;
            return;
        case Section::kAsset:
            if (key == "package_id" && toml_parse_string(value, text)) {
                package_id_ = text;
                state_[package_id_];
            } else if (key == "id" && !package_id_.empty() && toml_parse_string(value, text)) {
                id_ = text;
                // try_emplace leaves a path that is already recorded for this asset untouched.
                state_[package_id_].assets.try_emplace(id_);
            } else if (key == "path" && both_set() && toml_parse_string(value, text)) {
                state_[package_id_].assets[id_] = text;
            }
            return;
        }
    }

    bool both_set() const { return !package_id_.empty() && !id_.empty(); }

    std::map<std::string, ModPackageState>& state_;
    Section section_ = Section::kNone;
    std::string package_id_;
    // Holds a feature id or an asset id, depending on the section; package sections leave it
    // empty.
    std::string id_;
};

// The state written for a feature entry: the user's choice when there is one,
// else the default of the feature in the version the selection uses.
bool effective_enabled(const ModCatalog& catalog, const std::string& package_id,
                       const std::string& feature_id, const ModFeatureChoice& choice) {
    if (choice.is_explicit)
        return choice.enabled;
    const ModPackage* package = mod_selected_package(catalog, package_id);
    const ModFeature* feature = package ? mod_find_feature(*package, feature_id) : nullptr;
    // Without the package or the feature there is no default to consult, so the stored flag is
    // used.
    return feature ? feature->default_enabled : choice.enabled;
}

} // namespace

void read_mod_state_text(std::string_view text,
                         std::map<std::string, ModPackageState>& user_state) {
    StateReader reader(user_state);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        reader.line(text.substr(0, end));
        // The last line may lack a newline. Without this break, npos + 1 would wrap to 0, nothing
        // would be removed and the loop would never end.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

// Goes over user_state three times, for packages, features and assets. Ordered maps make equal
// states give identical text.
std::string format_mod_state(const ModCatalog& catalog) {
    std::string out = "format_version = 1\n";
    for (const auto& [package_id, state] : catalog.user_state) {
        out += "\n[[package]]\nid = " + toml_quote(package_id) + "\n";
        out += "version = " + toml_quote(state.version) + "\n";
    }
    for (const auto& [package_id, state] : catalog.user_state) {
        for (const auto& [feature_id, choice] : state.features) {
            out += "\n[[feature]]\npackage_id = " + toml_quote(package_id) + "\n";
            out += "id = " + toml_quote(feature_id) + "\n";
            out += effective_enabled(catalog, package_id, feature_id, choice) ? "enabled = true\n"
                                                                              : "enabled = false\n";
            if (choice.values.empty())
                continue;
            // Must directly follow its own feature block, since the reader attaches these values
            // to the ids it saw last.
            out += "\n[feature.values]\n";
            for (const auto& [key, value] : choice.values)
                out += key + " = " + toml_quote(value) + "\n";
        }
    }
    for (const auto& [package_id, state] : catalog.user_state) {
        for (const auto& [asset_id, path] : state.assets) {
            // An asset entry without a chosen file is not written, so it is gone after the next
            // load.
            if (path.empty())
                continue;
            out += "\n[[asset]]\npackage_id = " + toml_quote(package_id) + "\n";
            out += "id = " + toml_quote(asset_id) + "\n";
            out += "path = " + toml_quote(path) + "\n";
        }
    }
    return out;
}

bool write_mod_state(const ModCatalog& catalog, std::string* error) {
    const auto failed = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    std::error_code ec;
    std::filesystem::create_directories(catalog.mods_dir, ec); // the open below reports it
    const std::filesystem::path target = catalog.mods_dir / "state.toml";
    // The process id keeps two running processes from sharing one temporary file, as in
    // state.toml.4321.tmp. It sits beside the target so that the rename stays within one
    // directory.
    const std::filesystem::path tmp =
        catalog.mods_dir / ("state.toml." + std::to_string(::getpid()) + ".tmp");
    const std::string text = format_mod_state(catalog);
    platform::DurableFailure failure;
    std::string detail;
    if (platform::write_file_durable_via(target.string(), tmp.string(), text.data(), text.size(),
                                         &detail, &failure))
        return true;
    switch (failure.step) {
    case platform::DurableStep::kOpen:
        return failed("cannot write mod state");
    case platform::DurableStep::kRename:
        return failed(std::string("cannot publish mod state: ") +
                      std::strerror(failure.error_number));
    default:
        return failed("cannot finish writing mod state");
    }
}

// Escaping line breaks keeps each value on one line, which the line-based reader depends on. For
// example a"b\c becomes "a\"b\\c".
std::string toml_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char ch : text) {
        switch (ch) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += ch;
        }
    }
    out += '"';
    return out;
}

bool path_to_utf8(const std::filesystem::path& path, std::string& out) {
    const std::string& bytes = path.native();
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t len = utf8_sequence(rest);
        if (len == 0)
            return false;
        rest.remove_prefix(len);
    }
    // `out` is assigned only after every byte has passed, so a failed call leaves it unchanged. An
    // empty path succeeds with empty text.
    out = bytes;
    return true;
}

std::string path_for_message(const std::filesystem::path& path) {
    std::string_view rest = path.native();
    std::string out;
    out.reserve(rest.size());
    while (!rest.empty()) {
        const std::size_t len = utf8_sequence(rest);
        const unsigned char c = static_cast<unsigned char>(rest[0]);
        if (len == 0 || (len == 1 && (c < 0x20 || c == 0x7F))) {
            out += '?';
            rest.remove_prefix(1);
        } else {
            out.append(rest.substr(0, len));
            rest.remove_prefix(len);
        }
    }
    return out;
}

} // namespace halvane
