/*
 * Turns configuration text into a TranslationConfig and refuses the whole text at its first error.
 * parse_translation_config takes lines from the lexer and gathers one [[table]] at a time in an
 * Entry; the next header or the end of the text closes it, and Reader::finish then checks it and
 * appends it to the output. Checks that need the full list of code copies wait for
 * Reader::check_places after the last line. Reader holds the first error with its line number, and
 * a failure empties the output again.
 */
#include "armv4t/aot/config.hpp"

#include "platform/toml/line_lexer.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

namespace armv4t::aot {
namespace {

enum class Table : std::uint8_t {
    kNone,
    kExtraFunc,
    kJumpTable,
    kRegion,
    kCodeCopy,
    kHook,
    kDataSymbol,
};

// Describes one kind of [[table]]. Keys outside the first list are refused as they are read; those
// missing from the second are noticed when the entry closes.
struct TableShape {
    Table table;
    const char* name;
    std::vector<const char*> keys;     // every key the table knows
    std::vector<const char*> required; // the keys it cannot do without
};

const std::vector<TableShape>& table_shapes() {
    static const std::vector<TableShape> shapes = {
        {Table::kExtraFunc, "extra_func", {"addr", "mode", "name", "note"}, {"addr", "mode"}},
        {Table::kJumpTable,
         "jump_table",
         {"addr", "stride", "count", "format", "entries_mode"},
         {"addr", "count"}},
        {Table::kRegion, "region", {"start", "end", "name"}, {"start", "end", "name"}},
        {Table::kCodeCopy,
         "code_copy",
         {"run", "source", "size", "name"},
         {"run", "source", "size", "name"}},
        {Table::kHook, "hook", {"addr", "mode"}, {"addr", "mode"}},
        {Table::kDataSymbol, "data_symbol", {"addr", "size", "name"}, {"addr", "name"}},
    };
    return shapes;
}

// Keeps the line beside the text, so that an error found when the entry closes still points at the
// value that caused it.
struct Value {
    std::string text;
    std::size_t line = 0;
};

// One [[table]] entry as read, before its values are checked.
struct Entry {
    const TableShape* shape = nullptr;
    std::size_t line = 0;
    std::vector<std::pair<std::string, Value>> values;

    const Value* find(std::string_view key) const {
        for (const auto& [k, v] : values)
            if (k == key)
                return &v;
        return nullptr;
    }
};

class Reader {
public:
    // Path, image and output are held by reference and must outlive the reader.
    Reader(const std::string& path, const ImageWindow& image, TranslationConfig& out)
        : path_(path), image_(image), out_(out) {}

    // Keeps the first message and ignores later ones. It returns false so that a check can fail
    // and leave in one statement.
    bool fail(std::size_t line, const std::string& why) {
        if (error_.empty())
            error_ = path_ + ":" + std::to_string(line) + ": " + why;
        return false;
    }
    const std::string& error() const { return error_; }

    // Reads decimal, or hex after 0x, without signs or separators. A bare "0x" is too short to
    // count as hex, so it is read as decimal and fails at the x. out is written on success only.
    bool number(const Value& v, const char* key, std::uint32_t& out) {
        std::string_view t = v.text;
        int radix = 10;
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            radix = 16;
            t.remove_prefix(2);
        }
        std::uint64_t n = 0;
        bool ok = !t.empty();
        for (char c : t) {
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (radix == 16 && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (radix == 16 && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0 ||
                (n = n * static_cast<unsigned>(radix) + static_cast<unsigned>(d)) > 0xFFFFFFFFull) {
                ok = false;
                break;
            }
        }
        if (!ok)
            return fail(v.line,
                        std::string(key) + " must be a 32-bit number, got \"" + v.text + "\"");
        out = static_cast<std::uint32_t>(n);
        return true;
    }

    bool mode(const Value& v, std::uint8_t& out) {
        if (v.text == "arm" || v.text == "thumb") {
            out = v.text == "thumb" ? 1 : 0;
            return true;
        }
        return fail(v.line, "mode must be \"arm\" or \"thumb\", got \"" + v.text + "\"");
    }

    bool name(const Value& v, std::string& out) {
        if (!valid_config_name(v.text))
            return fail(v.line, "name \"" + v.text +
                                    "\" is not a name of letters, digits and '_' (at most 64, "
                                    "not starting with a digit)");
        out = v.text;
        return true;
    }

    // For keys that have a single legal value: leaving the key out is fine, any other text is an
    // error.
    bool fixed(const Entry& e, const char* key, const char* want) {
        const Value* v = e.find(key);
        if (v == nullptr || v->text == want)
            return true;
        return fail(v->line,
                    std::string(key) + " must be \"" + want + "\", got \"" + v->text + "\"");
    }

    bool aligned(const Value& v, const char* key, std::uint32_t value, std::uint32_t to) {
        if (value % to == 0)
            return true;
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s 0x%08X is not aligned to %u bytes", key, value, to);
        return fail(v.line, buf);
    }

    // [a, a + n) lies in the image.
    bool in_image(std::uint32_t a, std::uint64_t n) const {
        // The first test keeps the subtraction from wrapping, and 64-bit sums keep the end from
        // doing so. With base 0x08000000 and size 0x100, two bytes at 0x080000FE end at 0x100 and
        // fit; four end at 0x102 and do not.
        return a >= image_.base && std::uint64_t{a} - image_.base + n <= image_.size;
    }
    // a holds n bytes of code: in the image or in a copy's run range.
    bool code_at(std::uint32_t a, std::uint64_t n) const {
        // The bytes must lie wholly in the image or wholly in one copy; a span across two copies
        // is refused. The answer depends on the copies read so far, so it is final only after the
        // last entry.
        if (in_image(a, n))
            return true;
        for (const CodeCopy& c : out_.code_copies)
            if (a >= c.run && std::uint64_t{a} - c.run + n <= c.size)
                return true;
        return false;
    }
    bool outside(std::size_t line, const char* what, std::uint32_t a) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s 0x%08X is outside the image", what, a);
        return fail(line, buf);
    }

    bool finish(const Entry& e);
    bool check_places();

    // Line numbers of the entries in extra_funcs, hooks and jump_tables, index for index. An entry
    // must be pushed to both lists together, or check_places reports the wrong line.
    std::vector<std::size_t> func_lines, hook_lines, table_lines;

private:
    // Records the name as it tests it. Each kind of table has its own set, so a region and a
    // function may share a name.
    bool unique_name(std::set<std::string>& seen, const Value& v, const std::string& name) {
        if (seen.insert(name).second)
            return true;
        return fail(v.line, "duplicate name \"" + name + "\"");
    }

    const std::string& path_;
    const ImageWindow& image_;
    TranslationConfig& out_;
    std::string error_;
    std::set<std::string> func_names_, region_names_, copy_names_, data_names_;
};

// Checks one closed entry and appends it to the output. The required keys come first, so the cases
// below can read those without asking whether they exist.
bool Reader::finish(const Entry& e) {
    for (const char* key : e.shape->required)
        if (e.find(key) == nullptr)
            return fail(e.line, std::string("[[") + e.shape->name + "]] needs \"" + key + "\"");
    // Stands for an optional key that was left out: its text is empty, which number() would
    // refuse, so optional numbers are looked up with find first.
    const Value no_value;
    auto get = [&](const char* key) -> const Value& {
        const Value* v = e.find(key);
        return v != nullptr ? *v : no_value;
    };
    switch (e.shape->table) {
    case Table::kExtraFunc: {
        ExtraFunc f;
        // The order matters: the alignment test needs both the parsed address and the mode, 2
        // bytes for Thumb and 4 for ARM.
        if (!number(get("addr"), "addr", f.addr) || !mode(get("mode"), f.mode) ||
            !aligned(get("addr"), "addr", f.addr, f.mode == 1 ? 2 : 4))
            return false;
        if (e.find("name") != nullptr &&
            (!name(get("name"), f.name) || !unique_name(func_names_, get("name"), f.name)))
            return false;
        f.note = get("note").text;
        // Address and mode together identify a function, so the same address may be given once as
        // ARM and once as Thumb.
        for (std::size_t i = 0; i < out_.extra_funcs.size(); ++i)
            if (out_.extra_funcs[i].addr == f.addr && out_.extra_funcs[i].mode == f.mode)
                return fail(e.line, "a function at this address and mode is already given on "
                                    "line " +
                                        std::to_string(func_lines[i]));
        out_.extra_funcs.push_back(std::move(f));
        func_lines.push_back(e.line);
        return true;
    }
    case Table::kJumpTable: {
        JumpTable t;
        // The key may be left out, but 4 is the one stride accepted, and jump_table_entry steps by
        // that.
        std::uint32_t stride = 4;
        if (!number(get("addr"), "addr", t.addr) || !number(get("count"), "count", t.count) ||
            (e.find("stride") != nullptr && !number(get("stride"), "stride", stride)) ||
            !fixed(e, "format", "abs32") || !fixed(e, "entries_mode", "auto") ||
            !aligned(get("addr"), "addr", t.addr, 4))
            return false;
        if (stride != 4)
            return fail(get("stride").line, "stride must be 4");
        if (t.count == 0)
            return fail(get("count").line, "count must be at least 1");
        // Widened before the multiplication: a count of 0x40000000 times 4 would be 0 in 32 bits
        // and pass as an empty table.
        if (!in_image(t.addr, std::uint64_t{t.count} * 4))
            return outside(e.line, "jump table", t.addr);
        out_.jump_tables.push_back(t);
        table_lines.push_back(e.line);
        return true;
    }
    case Table::kRegion: {
        Region r;
        if (!number(get("start"), "start", r.start) || !number(get("end"), "end", r.end) ||
            !name(get("name"), r.name) || !unique_name(region_names_, get("name"), r.name))
            return false;
        // end is exclusive, so an equal start and end would be an empty region. This test also
        // keeps the subtraction below from wrapping.
        if (r.end <= r.start)
            return fail(get("end").line, "end must lie above start");
        if (!in_image(r.start, std::uint64_t{r.end} - r.start))
            return outside(e.line, "region", r.start);
        out_.regions.push_back(std::move(r));
        return true;
    }
    case Table::kCodeCopy: {
        CodeCopy c;
        if (!number(get("run"), "run", c.run) || !number(get("source"), "source", c.source) ||
            !number(get("size"), "size", c.size) || !name(get("name"), c.name) ||
            !unique_name(copy_names_, get("name"), c.name) ||
            !aligned(get("run"), "run", c.run, 4) || !aligned(get("source"), "source", c.source, 4))
            return false;
        if (c.size == 0)
            return fail(get("size").line, "size must be at least 1");
        // The sum may equal 0x100000000, which lets a copy reach the last byte of the address
        // space.
        if (std::uint64_t{c.run} + c.size > 0x100000000ull)
            return fail(get("size").line, "run + size passes the end of the address space");
        if (!in_image(c.source, c.size))
            return outside(e.line, "code copy source", c.source);
        // Catches a run range that starts inside the image and one that starts below and runs into
        // it. With the base at 0x08000000, a run at 0x07FFFFFC with size 4 ends at the base and
        // passes; size 8 overlaps. An address thus belongs to the image or to a copy, not to both.
        if (in_image(c.run, 1) ||
            (c.run < image_.base && std::uint64_t{c.run} + c.size > image_.base))
            return fail(e.line, "code copy run range overlaps the image");
        out_.code_copies.push_back(std::move(c));
        return true;
    }
    case Table::kHook: {
        Hook h;
        if (!number(get("addr"), "addr", h.addr) || !mode(get("mode"), h.mode) ||
            !aligned(get("addr"), "addr", h.addr, h.mode == 1 ? 2 : 4))
            return false;
        out_.hooks.push_back(h);
        hook_lines.push_back(e.line);
        return true;
    }
    case Table::kDataSymbol: {
        if (image_.kind == ImageKind::kBios)
            return fail(e.line, "[[data_symbol]] names game data; the BIOS has none");
        DataSymbol d;
        if (!number(get("addr"), "addr", d.addr) ||
            (e.find("size") != nullptr && !number(get("size"), "size", d.size)) ||
            !name(get("name"), d.name) || !unique_name(data_names_, get("name"), d.name))
            return false;
        // Unlike code, a data symbol need not lie in the image, so RAM addresses are accepted; it
        // just has to stay within 32 bits.
        if (std::uint64_t{d.addr} + d.size > 0x100000000ull)
            return fail(get("size").line, "addr + size passes the end of the address space");
        out_.data_symbols.push_back(std::move(d));
        return true;
    }
    case Table::kNone:
        break;
    }
    return true;
}

// Entries that name code are checked once every code copy is known.
bool Reader::check_places() {
    // There must be room for at least one instruction at the address, 2 bytes in Thumb or 4 in
    // ARM.
    for (std::size_t i = 0; i < out_.extra_funcs.size(); ++i) {
        const ExtraFunc& f = out_.extra_funcs[i];
        if (!code_at(f.addr, f.mode == 1 ? 2 : 4))
            return outside(func_lines[i], "function", f.addr);
    }
    // Without image bytes the entries cannot be read, so this check is skipped. finish has already
    // made sure each table lies within the image.
    for (std::size_t i = 0; image_.bytes != nullptr && i < out_.jump_tables.size(); ++i) {
        const JumpTable& t = out_.jump_tables[i];
        for (std::uint32_t k = 0; k < t.count; ++k) {
            const std::uint32_t v = jump_table_entry(image_, t, k);
            // Bit 0 of an entry selects Thumb and is not part of the address: 0x08000101 is Thumb
            // code at 0x08000100, while 0x08000102 would be ARM code off its 4-byte boundary and
            // is refused.
            const bool thumb = (v & 1u) != 0;
            const std::uint32_t pc = v & ~1u;
            char buf[128];
            if (!thumb && (pc & 3u) != 0) {
                std::snprintf(buf, sizeof buf,
                              "jump table entry %u (0x%08X) is an unaligned ARM address", k, v);
                return fail(table_lines[i], buf);
            }
            if (!code_at(pc, thumb ? 2 : 4)) {
                std::snprintf(buf, sizeof buf, "jump table entry %u (0x%08X) is outside the image",
                              k, v);
                return fail(table_lines[i], buf);
            }
        }
    }
    for (std::size_t i = 0; i < out_.hooks.size(); ++i) {
        const Hook& h = out_.hooks[i];
        if (!code_at(h.addr, h.mode == 1 ? 2 : 4))
            return outside(hook_lines[i], "hook", h.addr);
    }
    return true;
}

const TableShape* find_shape(std::string_view name) {
    for (const TableShape& s : table_shapes())
        if (name == s.name)
            return &s;
    return nullptr;
}

// Rewrites s in place while checking it, so a failure can leave it partly in lower case.
bool lowercase_sha1(std::string& s) {
    if (s.size() != 40)
        return false;
    for (char& c : s) {
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

// Needs image.bytes to be set and the entry to lie in the image; neither is tested here. Entries
// are little-endian, so the bytes 01 01 00 08 give 0x08000101.
std::uint32_t jump_table_entry(const ImageWindow& image, const JumpTable& table,
                               std::uint32_t index) {
    const std::uint64_t at = std::uint64_t{table.addr} - image.base + std::uint64_t{index} * 4;
    const std::uint8_t* p = image.bytes + at;
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

bool valid_config_name(std::string_view name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        // A digit is accepted anywhere but in first place, so "f1" passes and "1f" does not.
        if (!alpha && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

bool parse_translation_config(std::string_view text, const std::string& path,
                              const ImageWindow& image, TranslationConfig& out,
                              std::string* error) {
    // Cleared at the start and again on failure, so the caller gets a complete configuration or an
    // empty one.
    out = TranslationConfig{};
    Reader reader(path, image, out);
    const std::string_view own_section = image.kind == ImageKind::kRom ? "rom" : "bios";
    halvane::toml::LineLexer lexer(text);
    halvane::toml::Line line;
    Entry entry;
    bool in_entry = false;
    bool ok = true;
    while (ok && lexer.next(line)) {
        const std::size_t n = lexer.line_number();
        if (line.kind != halvane::toml::LineKind::kKeyValue) {
            // Any line that is not a key closes the open entry, and it must be checked before
            // entry is reused for the next one.
            if (in_entry)
                ok = reader.finish(entry);
            in_entry = false;
            if (line.kind == halvane::toml::LineKind::kArrayTable) {
                // A [[name]] without a shape opens no entry and is not an error.
                if (const TableShape* shape = find_shape(line.name)) {
                    entry = Entry{shape, n, {}};
                    in_entry = true;
                }
            }
            continue;
        }
        if (in_entry) {
            const std::string key(line.key);
            const auto& known = entry.shape->keys;
            if (std::find_if(known.begin(), known.end(), [&](const char* k) { return key == k; }) ==
                known.end())
                ok = reader.fail(n, "unknown key \"" + key + "\" in [[" + entry.shape->name + "]]");
            else if (entry.find(key) != nullptr)
                ok = reader.fail(n, "\"" + key + "\" given twice");
            else
                entry.values.push_back({key, Value{std::string(line.value), n}});
        } else if (lexer.section() == own_section && line.key == "sha1" && !line.value.empty()) {
            // An empty value does not get here, so it counts as no digest. A later sha1 in the
            // same section replaces an earlier one.
            out.sha1 = std::string(line.value);
            if (!lowercase_sha1(out.sha1))
                ok = reader.fail(n, "sha1 must be 40 hex digits");
        }
    }
    // The last entry has no header after it to close it.
    if (ok && in_entry)
        ok = reader.finish(entry);
    // Held back to the end because a function or hook may be listed above the [[code_copy]] that
    // contains it.
    if (ok)
        ok = reader.check_places();
    if (!ok) {
        if (error)
            *error = reader.error();
        out = TranslationConfig{};
    }
    return ok;
}

} // namespace armv4t::aot
