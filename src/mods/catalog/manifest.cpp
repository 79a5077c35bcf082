/*
 * Reads a package manifest, written in a small line-based form of TOML, into a ModPackage and
 * checks it. read_mod_manifest limits the size and loads the bytes, and parse_mod_manifest runs a
 * ManifestReader over them line by line. A "[[...]]" header opens an entry, and each "key = value"
 * line after it fills the newest entry of that section. An unknown header, an unknown key or a bad
 * value ends the parse. Checks that need the whole manifest, such as duplicates and references
 * between entries, wait until the last line has been read.
 */
#include "mods/catalog/manifest.hpp"

#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include "mods/catalog/toml_values.hpp"
#include "runtime/files/file_read.hpp"

namespace halvane {
namespace {

// What the next key belongs to. No header leads back to kPackage, so the package's own fields must
// come before the first header.
enum class Section { kPackage, kTarget, kFeature, kOption, kChoice, kPlugin, kAsset };

// Manifest text in a message: no control sequence reaches the user's terminal.
std::string printable(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7E)
            ch = '?';
    }
    return out;
}

// Parses into a scratch text, so a failed parse leaves the field as it was.
bool manifest_take_string(std::string_view value, std::string& field) {
    std::string scratch;
    if (!toml_parse_string(value, scratch))
        return false;
    field = std::move(scratch);
    return true;
}

// Ties a key to the string member it fills, so each record type needs only a table for its plain
// text fields.
template <typename T> struct TextField {
    std::string_view key;
    std::string T::*member;
};

// -1: not one of `fields`; else whether the value was a String.
template <typename T, std::size_t N>
int take_text_field(const TextField<T> (&fields)[N], std::string_view key, std::string_view value,
                    T& record) {
    // A known key with a bad value gives 0 and not -1, so the caller fails at once instead of
    // trying the key as one of its other fields.
    for (const TextField<T>& f : fields) {
        if (f.key == key)
            return manifest_take_string(value, record.*f.member) ? 1 : 0;
    }
    return -1;
}

// A key given twice is not an error here; the later value replaces the earlier one. The same holds
// for the other records.
bool package_key(ModPackage& p, std::string_view key, std::string_view value) {
    static constexpr TextField<ModPackage> kText[] = {{"id", &ModPackage::id},
                                                      {"version", &ModPackage::version},
                                                      {"name", &ModPackage::name},
                                                      {"author", &ModPackage::author},
                                                      {"description", &ModPackage::description},
                                                      {"license", &ModPackage::license}};
    if (int r = take_text_field(kText, key, value, p); r >= 0)
        return r == 1;
    std::string text;
    // Only version 1 is accepted; validate() tests the stored number again once all lines are
    // read.
    if (key == "format_version") {
        std::int64_t v = 0;
        if (!toml_parse_int(value, v) || v != 1)
            return false;
        p.format_version = 1;
        return true;
    }
    // Checked but not stored: any resolver other than "declarative" makes the manifest fail.
    if (key == "resolver")
        return toml_parse_string(value, text) && text == "declarative";
    // Must be a string, but its text is dropped.
    if (key == "save_compatibility")
        return toml_parse_string(value, text);
    return false;
}

// Both "unknown key" (-1) and "bad value" (0) count as failure, as a target has no other fields.
bool target_key(ModTarget& t, std::string_view key, std::string_view value) {
    static constexpr TextField<ModTarget> kText[] = {{"game_id", &ModTarget::game_id},
                                                     {"rom_sha1", &ModTarget::rom_sha1}};
    return take_text_field(kText, key, value, t) == 1;
}

bool feature_key(ModFeature& f, std::string_view key, std::string_view value) {
    static constexpr TextField<ModFeature> kText[] = {{"id", &ModFeature::id},
                                                      {"name", &ModFeature::name},
                                                      {"description", &ModFeature::description},
                                                      {"group", &ModFeature::group}};
    if (int r = take_text_field(kText, key, value, f); r >= 0)
        return r == 1;
    return key == "default_enabled" && toml_parse_bool(value, f.default_enabled);
}

// Checks only the form of each value. Whether the default suits the type is left to option_valid,
// because the keys may come in any order and "default" may precede "type".
bool option_key(ModOption& o, std::string_view key, std::string_view value) {
    static constexpr TextField<ModOption> kText[] = {{"feature", &ModOption::feature},
                                                     {"id", &ModOption::id},
                                                     {"label", &ModOption::label},
                                                     {"description", &ModOption::description},
                                                     {"group", &ModOption::group}};
    if (int r = take_text_field(kText, key, value, o); r >= 0)
        return r == 1;
    if (key == "type") {
        std::string text;
        if (!toml_parse_string(value, text))
            return false;
        if (text == "boolean")
            o.type = ModOptionType::kBoolean;
        else if (text == "choice")
            o.type = ModOptionType::kChoice;
        else if (text == "integer")
            o.type = ModOptionType::kInteger;
        else
            return false;
        return true;
    }
    if (key == "default") {
        // Kept as text whatever its form; an integer in its plain decimal form.
        std::string text;
        bool b = false;
        std::int64_t v = 0;
        // The forms are tried in turn, so a bare true and the string "true" both end up as the
        // text option_valid compares with.
        if (toml_parse_string(value, text))
            o.default_value = std::move(text);
        else if (toml_parse_bool(value, b))
            o.default_value = b ? "true" : "false";
        else if (toml_parse_int(value, v))
            o.default_value = std::to_string(v);
        else
            return false;
        return true;
    }
    // The three limits matter only for an integer option; option_valid ignores them for the other
    // types.
    if (key == "min")
        return toml_parse_int(value, o.min);
    if (key == "max")
        return toml_parse_int(value, o.max);
    if (key == "step")
        return toml_parse_int(value, o.step);
    return false;
}

bool choice_key(ModOptionChoice& c, std::string_view key, std::string_view value) {
    static constexpr TextField<ModOptionChoice> kText[] = {{"value", &ModOptionChoice::value},
                                                           {"label", &ModOptionChoice::label}};
    return take_text_field(kText, key, value, c) == 1;
}

bool asset_key(ModAsset& a, std::string_view key, std::string_view value) {
    static constexpr TextField<ModAsset> kText[] = {{"feature", &ModAsset::feature},
                                                    {"id", &ModAsset::id},
                                                    {"name", &ModAsset::name},
                                                    {"sha1", &ModAsset::sha1},
                                                    {"purpose", &ModAsset::purpose}};
    if (int r = take_text_field(kText, key, value, a); r >= 0)
        return r == 1;
    if (key == "size") {
        // Zero and negative sizes are refused here, before the number goes into the asset's size
        // field.
        std::int64_t v = 0;
        if (!toml_parse_int(value, v) || v <= 0)
            return false;
        a.size = v;
        return true;
    }
    return key == "extensions" && toml_parse_string_list(value, a.extensions);
}

// One to 16 ASCII letters or digits, without the dot: "png" passes, ".png" does not.
bool extension_valid(std::string_view ext) {
    if (ext.empty() || ext.size() > 16)
        return false;
    for (char ch : ext) {
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')))
            return false;
    }
    return true;
}

// Not empty, and a single directory name: the loader looks the package up
// under "packages/<id>/<version>".
bool version_valid(std::string_view version) {
    // The length 3 is given because the set holds a NUL byte, which would otherwise end the
    // literal early. "1.0.2" passes; "1/0" and ".." do not.
    return !version.empty() && version != "." && version != ".." &&
           version.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Fills the caller's package in place. section_ names a list section only after add_entry has put
// an entry in that list, which is what makes the back() calls in take_key valid. Plugins have no
// list of their own: their keys wait in two members until the next header or the end of the text.
// A reader serves one manifest, as its line count and section are never reset.
class ManifestReader {
public:
    explicit ManifestReader(ModPackage& package) : pkg_(package) {}

    bool read(std::string_view bytes) {
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            const std::size_t lf = bytes.find('\n', pos);
            // The last line need not end in a newline; its end is then the size of the text, and
            // pos moves past it to stop the loop.
            const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
            // Blank and comment lines count too, so the numbers in messages match the file.
            ++line_;
            if (!line(bytes.substr(pos, end - pos)))
                return false;
            pos = end + 1;
        }
        // No header follows the last section, so a plugin still waiting there has to be added
        // before the checks.
        if (section_ == Section::kPlugin && !manifest_add_plugin())
            return false;
        return validate();
    }

    const std::string& error() const { return error_; }

private:
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    bool too_many() { return fail("too many manifest entries on line " + std::to_string(line_)); }

    // Tests the limit before growing the list, so a manifest cannot make it hold more than
    // kMaxManifestEntries.
    template <typename T> bool add_entry(std::vector<T>& list, Section section) {
        if (list.size() >= kMaxManifestEntries)
            return too_many();
        list.emplace_back();
        section_ = section;
        return true;
    }

    bool line(std::string_view raw) {
        const std::string_view text = toml_trim(toml_strip_comment(raw));
        if (text.empty())
            return true;
        // The four brackets are cut off and the name trimmed, so "[[ target ]]" works. A
        // single-bracket "[target]" is no header and, having no '=', fails as an invalid line.
        if (text.size() >= 4 && text.substr(0, 2) == "[[" && text.substr(text.size() - 2) == "]]")
            return header(toml_trim(text.substr(2, text.size() - 4)));
        // Splits at the first '=', so a value may contain more: name = "a=b" gives the key name
        // and the value "a=b".
        const std::size_t eq = text.find('=');
        if (eq == std::string_view::npos)
            return fail("invalid manifest line " + std::to_string(line_));
        const std::string_view key = toml_trim(text.substr(0, eq));
        // The key comes from the manifest, so it goes through printable() before it enters the
        // message.
        if (!take_key(key, toml_trim(text.substr(eq + 1))))
            return fail("invalid or unsupported manifest field '" + printable(key) + "' on line " +
                        std::to_string(line_));
        return true;
    }

    // Closes a waiting plugin first, while its feature can still be looked up among those declared
    // so far and before a new plugin section reuses the members.
    bool header(std::string_view name) {
        if (section_ == Section::kPlugin && !manifest_add_plugin())
            return false;
        if (name == "target")
            return add_entry(pkg_.targets, Section::kTarget);
        if (name == "feature")
            return add_entry(pkg_.features, Section::kFeature);
        if (name == "option")
            return add_entry(pkg_.options, Section::kOption);
        if (name == "option.choice") {
            // A choice joins the newest option, even if other sections came in between. Without
            // any option there is no back() to take.
            if (pkg_.options.empty())
                return fail("option.choice appears before option");
            return add_entry(pkg_.options.back().choices, Section::kChoice);
        }
        if (name == "plugin") {
            section_ = Section::kPlugin;
            return true;
        }
        if (name == "asset")
            return add_entry(pkg_.assets, Section::kAsset);
        return fail("unsupported manifest section [[" + printable(name) + "]]");
    }

    // Hands the pair to the current section's record. The entry is looked up anew for each key, as
    // growing a list may move its entries.
    bool take_key(std::string_view key, std::string_view value) {
        switch (section_) {
        case Section::kPackage:
            return package_key(pkg_, key, value);
        case Section::kTarget:
            return target_key(pkg_.targets.back(), key, value);
        case Section::kFeature:
            return feature_key(pkg_.features.back(), key, value);
        case Section::kOption:
            return option_key(pkg_.options.back(), key, value);
        case Section::kChoice:
            return choice_key(pkg_.options.back().choices.back(), key, value);
        case Section::kPlugin:
            if (key == "feature")
                return manifest_take_string(value, plugin_feature_);
            if (key == "id")
                return manifest_take_string(value, plugin_id_);
            return false;
        case Section::kAsset:
            return asset_key(pkg_.assets.back(), key, value);
        }
        return false;
    }

    // The pending plugin joins a feature declared before this point.
    bool manifest_add_plugin() {
        // Nothing waiting: the section had no keys.
        if (plugin_feature_.empty() && plugin_id_.empty())
            return true;
        ModFeature* feature = mod_find_feature(pkg_, plugin_feature_);
        if (!feature || !mod_id_valid(plugin_id_))
            return fail("plugin has an invalid feature or id");
        if (feature->plugins.size() >= kMaxManifestEntries)
            return too_many();
        feature->plugins.push_back(std::move(plugin_id_));
        // A moved-from string has no certain content, so both members are emptied explicitly;
        // leftovers would otherwise be added again at the next header.
        plugin_id_.clear();
        plugin_feature_.clear();
        return true;
    }

    // Runs once all entries exist. Features are checked before options and assets, as both of
    // those refer to a feature by id.
    bool validate() {
        const ModPackage& p = pkg_;
        if (p.format_version != 1 || !mod_id_valid(p.id) || !version_valid(p.version) ||
            p.name.empty() || p.targets.empty() || p.features.empty())
            return fail("manifest is missing required package fields");
        for (const ModTarget& t : p.targets) {
            if (t.game_id.empty() || !mod_sha1_text_valid(t.rom_sha1))
                return fail("manifest has an invalid target");
        }
        for (std::size_t i = 0; i < p.features.size(); ++i) {
            const ModFeature& f = p.features[i];
            // Compares addresses: two features with the same id look up to the same entry, so one
            // of them does not find itself and the manifest fails.
            if (!mod_id_valid(f.id) || f.name.empty() || mod_find_feature(p, f.id) != &f)
                return fail("manifest has an invalid or duplicate feature");
        }
        // option_valid sets its own message, which may name the option's label; assets share the
        // one below.
        for (std::size_t i = 0; i < p.options.size(); ++i) {
            if (!option_valid(i))
                return false;
        }
        for (std::size_t i = 0; i < p.assets.size(); ++i) {
            if (!asset_valid(i))
                return fail("manifest has an invalid or duplicate required asset");
        }
        return true;
    }

    // An option is identified by its feature and id together, so two features may each have an
    // option "speed".
    bool option_valid(std::size_t index) {
        const ModOption& o = pkg_.options[index];
        if (!mod_find_feature(pkg_, o.feature) || !mod_id_valid(o.id) || o.label.empty())
            return fail("manifest has an invalid option");
        // Looking only at earlier options is enough, as each pair is then compared once.
        for (std::size_t j = 0; j < index; ++j) {
            if (pkg_.options[j].feature == o.feature && pkg_.options[j].id == o.id)
                return fail("manifest has an invalid option");
        }
        switch (o.type) {
        case ModOptionType::kBoolean:
            if (o.default_value != "true" && o.default_value != "false")
                return fail(o.label + " must be true or false");
            break;
        case ModOptionType::kChoice: {
            // The default must equal the value of one of the choices, not its label.
            bool known = false;
            for (const ModOptionChoice& c : o.choices)
                known = known || c.value == o.default_value;
            if (!known)
                return fail(o.label + " has an unknown choice");
            break;
        }
        case ModOptionType::kInteger: {
            // Allowed values count from min: with min 2, max 20 and step 5 they are 2, 7, 12 and
            // 17, so 10 fails because 8 % 5 is 3. The step is tested before the remainder is
            // taken, which keeps a zero step from dividing.
            std::int64_t v = 0;
            // In 128 bits: v - min does not fit 64 for v near the top and min below 0.
            if (!toml_parse_int(o.default_value, v) || v < o.min || v > o.max || o.step <= 0 ||
                (static_cast<__int128>(v) - o.min) % o.step != 0)
                return fail(o.label + " is outside its allowed range");
            break;
        }
        }
        if (o.type == ModOptionType::kChoice) {
            if (o.choices.empty())
                return fail("choice option has no valid choices");
            for (const ModOptionChoice& c : o.choices) {
                if (c.value.empty() || c.label.empty())
                    return fail("choice option has no valid choices");
            }
        }
        return true;
    }

    // Unlike option ids, asset ids must be unique across the whole package, whichever feature they
    // belong to.
    bool asset_valid(std::size_t index) const {
        const ModAsset& a = pkg_.assets[index];
        if (!mod_find_feature(pkg_, a.feature) || !mod_id_valid(a.id) || a.name.empty() ||
            !mod_sha1_text_valid(a.sha1) || a.size == 0 || a.extensions.empty() ||
            a.purpose.empty())
            return false;
        for (std::size_t j = 0; j < index; ++j) {
            if (pkg_.assets[j].id == a.id)
                return false;
        }
        for (const std::string& ext : a.extensions) {
            if (!extension_valid(ext))
                return false;
        }
        return true;
    }

    ModPackage& pkg_;
    Section section_ = Section::kPackage;
    std::size_t line_ = 0;
    // The plugin section being read; manifest_add_plugin moves the id into its feature and empties
    // both.
    std::string plugin_feature_;
    std::string plugin_id_;
    std::string error_;
};

// `error` may be null. Returns false so that callers can report and fail in one statement.
bool set_error(std::string* error, std::string message) {
    if (error)
        *error = std::move(message);
    return false;
}

} // namespace

// On failure the package keeps whatever was read before the bad line, so it is only fit for use
// when this returns true.
bool parse_mod_manifest(std::string_view bytes, ModPackage& package, std::string* error) {
    ManifestReader reader(package);
    if (reader.read(bytes))
        return true;
    return set_error(error, reader.error());
}

bool read_mod_manifest(const std::filesystem::path& path, ModPackage& package, std::string* error) {
    const std::string name = path.string();
    // The size as the directory reports it keeps a huge file from being read at all.
    std::error_code ec;
    const std::uintmax_t listed = std::filesystem::file_size(path, ec);
    // A failed size query is passed over here; the read that follows decides whether the file can
    // be opened.
    if (!ec && listed > kMaxManifestBytes)
        return set_error(error, "manifest is too large: " + name);
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
    const FileReadStatus status = read_regular_file(name, 0, bytes, &size);
    // Tested before the general status check, so an oversized file is not reported as one that
    // cannot be opened. The byte count is compared as well, since the file may have grown after
    // its size was taken.
    if (status == FileReadStatus::kTooLarge || bytes.size() > kMaxManifestBytes)
        return set_error(error, "manifest is too large: " + name);
    if (status != FileReadStatus::kOk)
        return set_error(error, "cannot open manifest: " + name);
    return parse_mod_manifest(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), package,
        error);
}

} // namespace halvane
