/*
 * Drives one translation from the command line to the finished folder. halvanec_main parses the
 * arguments into Options and hands them to run, which loads the image and its configuration,
 * checks size and digest, and has discover find the functions. emit_translation then writes
 * through StagingSink into a staging folder, and replace_directory puts that in place of the
 * target as the last step. The helpers return a failure value and leave the reason in a shared
 * error string, which halvanec_main prints.
 */
#include "armv4t/aot/cli.hpp"

#include "armv4t/aot/translate.hpp"
#include "gba/digest/sha1.hpp"
#include "platform/dir_replace.hpp"
#include "platform/durable_file.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace armv4t::aot {
namespace {

constexpr std::uint64_t kMaxRom = 32u << 20;
constexpr std::uint64_t kBiosSize = 16384;
constexpr unsigned kMaxSplit = 4096;

constexpr const char* kUsage =
    "usage: halvanec --rom <file.gba> | --bios <file.bin> --config <file.toml> --out <dir> "
    "[--split N] [--leave-out-alternate]\n"
    "Translates a GBA ROM (up to 32 MiB at 0x08000000) or a BIOS (16,384 bytes at 0) into C\n"
    "with its dispatch and symbol tables, written as N function files, a header and a tables\n"
    "file into <dir>, which is replaced only once everything is written.\n"
    "--leave-out-alternate (tests) drops every second function in address order from the\n"
    "C, the tables and the calls between functions, so that code reaches dispatch and misses.\n";

struct Options {
    std::string image;
    ImageKind kind = ImageKind::kRom;
    std::string config;
    std::string out;
    unsigned split = 1;
    bool leave_out_alternate = false;
    bool help = false;
};

// Expects an empty error on entry, since the result at the end is whether it still is. A bad
// argument fails at once; missing ones are looked for after the loop.
bool parse_args(int argc, const char* const* argv, Options& o, std::string& error) {
    bool have_image = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Help ends the parse before the check for missing options, so it works on its own. An
        // error further left on the line is still reported first.
        if (a == "--help" || a == "-h") {
            o.help = true;
            return true;
        }
        if (a == "--leave-out-alternate") {
            o.leave_out_alternate = true;
            continue;
        }
        const bool takes =
            a == "--rom" || a == "--bios" || a == "--config" || a == "--out" || a == "--split";
        if (!takes) {
            error = "unknown argument \"" + a + "\" (see --help)";
            return false;
        }
        if (i + 1 >= argc) {
            error = a + " needs a value";
            return false;
        }
        const std::string v = argv[++i];
        if (a == "--rom" || a == "--bios") {
            if (have_image) {
                error = "give one of --rom and --bios, once";
                return false;
            }
            have_image = true;
            o.image = v;
            o.kind = a == "--rom" ? ImageKind::kRom : ImageKind::kBios;
        } else if (a == "--config") {
            o.config = v;
        } else if (a == "--out") {
            o.out = v;
            // "dir/" names dir itself: the staging folder goes beside it.
            while (o.out.size() > 1 && o.out.back() == '/')
                o.out.pop_back();
        } else {
            char* end = nullptr;
            const unsigned long n = std::strtoul(v.c_str(), &end, 10);
            // strtoul negates a value with a minus sign instead of failing, so the sign is refused
            // here. "12x" leaves end at the x and fails, and a number too big for the type comes
            // back as the largest value, above kMaxSplit.
            if (v.empty() || *end != '\0' || v[0] == '-' || n < 1 || n > kMaxSplit) {
                error = "--split must be a number from 1 to " + std::to_string(kMaxSplit);
                return false;
            }
            o.split = static_cast<unsigned>(n);
        }
    }
    if (!have_image)
        error = "missing --rom or --bios (see --help)";
    else if (o.config.empty())
        error = "missing --config";
    else if (o.out.empty())
        error = "missing --out";
    return error.empty();
}

// Takes the size first, so a file over the limit is refused before memory is set aside for it. An
// empty file succeeds with an empty vector; run decides whether that is acceptable.
bool read_whole(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& out,
                std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = path + ": not a readable file";
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = path + ": " + ec.message();
        return false;
    }
    if (size > limit) {
        error = path + ": " + std::to_string(size) + " bytes, more than " + std::to_string(limit);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    out.resize(static_cast<std::size_t>(size));
    // A read that comes up short sets the stream's fail state, so a file that shrank after its
    // size was taken is an error, not a buffer with a zero tail.
    if (!in || !in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size))) {
        error = path + ": cannot read";
        return false;
    }
    return true;
}

// Each file goes to the staging folder durably and whole.
class StagingSink : public OutputSink {
public:
    explicit StagingSink(std::string dir) : dir_(std::move(dir)) {}
    // Files are written one at a time as begin, any number of appends, then end. append and end
    // use writer_ unchecked, so they need a begin before them.
    bool begin(const std::string& name, std::string* error) override {
        writer_ = std::make_unique<halvane::platform::DurableFileWriter>(dir_ + "/" + name);
        return writer_->open(error);
    }
    bool append(const std::string& text, std::string* error) override {
        return writer_->append(text.data(), text.size(), error);
    }
    bool end(std::string* error) override {
        // The writer is dropped whether or not the commit worked; the next begin makes a new one.
        const bool ok = writer_->commit(error);
        writer_.reset();
        return ok;
    }

private:
    std::string dir_;
    std::unique_ptr<halvane::platform::DurableFileWriter> writer_;
};

// Keeps the first, third, ... function in address order: the others leave
// the tables and the known-function map with their C, so a branch to one
// goes through dispatch.
void leave_out_alternate(Discovery& d) {
    std::vector<TranslatedFunction> kept;
    // Maps old function numbers to new ones, with UINT32_MAX for those left out. Of five
    // functions, 0, 2 and 4 become 0, 1 and 2, while 1 and 3 stay at UINT32_MAX.
    std::vector<std::uint32_t> index(d.functions.size(), UINT32_MAX);
    for (std::size_t i = 0; i < d.functions.size(); i += 2) {
        index[i] = static_cast<std::uint32_t>(kept.size());
        kept.push_back(std::move(d.functions[i]));
    }
    std::vector<DispatchRow> rows;
    d.instructions = 0;
    for (const DispatchRow& r : d.rows) {
        if (index[r.function] == UINT32_MAX)
            continue;
        // Rows refer to functions by position, so they must be renumbered with the shortened list:
        // a row of old function 4 now names function 2.
        rows.push_back({r.pc, r.thumb, r.resume, index[r.function]});
        ++d.instructions;
    }
    d.functions = std::move(kept);
    d.rows = std::move(rows);
}

// Returns 0, or 1 with the reason in error. All the checks and the discovery come before the
// staging folder is made, so a bad image or configuration writes nothing.
int run(const Options& o, std::string& error) {
    std::vector<std::uint8_t> image;
    const std::uint64_t limit = o.kind == ImageKind::kRom ? kMaxRom : kBiosSize;
    if (!read_whole(o.image, limit, image, error))
        return 1;
    // read_whole bounds the size from above, so a short BIOS has to be caught here. The empty test
    // below therefore matters for ROMs.
    if (o.kind == ImageKind::kBios && image.size() != kBiosSize) {
        error =
            o.image + ": a BIOS image holds 16384 bytes, this one " + std::to_string(image.size());
        return 1;
    }
    if (image.empty()) {
        error = o.image + ": empty image";
        return 1;
    }
    std::vector<std::uint8_t> config_bytes;
    if (!read_whole(o.config, 16u << 20, config_bytes, error))
        return 1;
    const std::string_view config_text(reinterpret_cast<const char*>(config_bytes.data()),
                                       config_bytes.size());

    // The window points into image's buffer, so image must not be resized or destroyed while the
    // window is in use.
    const ImageWindow window{o.kind, o.kind == ImageKind::kRom ? 0x08000000u : 0u, image.size(),
                             image.data()};
    TranslationConfig config;
    if (!parse_translation_config(config_text, o.config, window, config, &error))
        return 1;
    // Without a sha1 in the configuration any image is accepted. The parser has already put the
    // configured digest in lower case, so a plain text comparison will do.
    if (!config.sha1.empty()) {
        const std::string got = gba::sha1_hex(gba::sha1_compute(image.data(), image.size()));
        if (got != config.sha1) {
            error =
                o.image + ": SHA-1 " + got + " does not match " + config.sha1 + " in " + o.config;
            return 1;
        }
    }

    Discovery d;
    if (!discover(image.data(), image.size(), o.kind, config, d, &error))
        return 1;
    if (o.leave_out_alternate)
        leave_out_alternate(d);

    std::string staged;
    if (!halvane::platform::make_staging_directory(o.out, staged, &error))
        return 1;
    StagingSink sink(staged);
    // The short circuit keeps the target folder untouched unless the whole translation was written
    // to the staging folder.
    bool ok = emit_translation(d, image.data(), image.size(), o.split, sink, nullptr, &error) &&
              halvane::platform::replace_directory(staged, o.out, &error);
    if (!ok) {
        // A failed cleanup is ignored so that error keeps the reason the translation failed.
        std::error_code ignored;
        std::filesystem::remove_all(staged, ignored);
        return 1;
    }
    return 0;
}

} // namespace

int halvanec_main(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    Options o;
    std::string error;
    if (!parse_args(argc, argv, o, error)) {
        std::fprintf(err, "halvanec: %s\n", error.c_str());
        return 1;
    }
    if (o.help) {
        std::fputs(kUsage, out);
        return 0;
    }
    // Exceptions, such as running out of memory while loading a file, end in the same one-line
    // message and exit code as ordinary errors.
    try {
        if (run(o, error) != 0) {
            std::fprintf(err, "halvanec: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(err, "halvanec: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace armv4t::aot
