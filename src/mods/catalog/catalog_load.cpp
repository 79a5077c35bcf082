// Loading the catalog: the installed package versions under "packages" and
// the user's choices from "state.toml".
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "gba/host_mixer.hpp"
#include "mods/catalog/manifest.hpp"
#include "mods/catalog/mod_state_file.hpp"
#include "mods/mod_plugin.hpp"
#include "mods/mod_session.hpp"
#include "runtime/files/file_read.hpp"

namespace halvane {
namespace {

namespace fs = std::filesystem;

// The steps of one load, writing straight into the shared catalog. A step that fails returns false
// and the load stops there, so packages stored before the failure stay in the catalog until the
// next load resets it.
struct Loader {
    ModCatalog& catalog;

    // Returns false so that a step can store its message and give up in one statement.
    bool fail(std::string message) {
        catalog.last_error = std::move(message);
        return false;
    }

    bool scan_failed(const std::error_code& ec) {
        return fail(std::string("cannot scan mods directory: ") + std::strerror(ec.value()));
    }

    // Whether `path` (or what a link there points at) has the type; a missing
    // path is simply not one, any other failure is a scan error in `ec`.
    static bool is_type(const fs::path& path, fs::file_type type, std::error_code& ec) {
        const fs::file_status st = fs::status(path, ec);
        if (ec == std::errc::no_such_file_or_directory || st.type() == fs::file_type::not_found) {
            // A missing path may also set ec, and the callers take a set ec for a failed scan.
            ec.clear();
            return false;
        }
        return !ec && st.type() == type;
    }

    // The directories inside `dir`, in the file system's order.
    bool subdirectories(const fs::path& dir, std::vector<fs::path>& out) {
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec)
            return scan_failed(ec);
        // An increment that fails turns the iterator into the end iterator, so the loop just
        // stops; the check after it is what reports the error.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec)
                return scan_failed(ec);
            const bool is_dir = is_type(it->path(), fs::file_type::directory, ec);
            if (ec)
                return scan_failed(ec);
            if (is_dir)
                out.push_back(it->path());
        }
        if (ec)
            return scan_failed(ec);
        return true;
    }

    // A version directory without a manifest is skipped, but one whose manifest is broken or does
    // not match fails the whole load.
    bool load_version(const fs::path& id_dir, const fs::path& version_dir) {
        const fs::path manifest = version_dir / "manifest.toml";
        std::error_code ec;
        const bool present = is_type(manifest, fs::file_type::regular, ec);
        if (ec)
            return scan_failed(ec);
        if (!present)
            return true;
        ModPackage package;
        // The reader puts its own message in last_error, so fail() is not used here.
        if (!read_mod_manifest(manifest, package, &catalog.last_error))
            return false;
        // A name that is not UTF-8 matches nothing.
        std::string id_name, version_name;
        // Both directory names must equal the manifest's fields: "packages/foo/1.0" has to hold id
        // "foo" and version "1.0". This also keeps two directories from claiming the same catalog
        // entry.
        if (!path_to_utf8(id_dir.filename(), id_name) || id_name != package.id ||
            !path_to_utf8(version_dir.filename(), version_name) || version_name != package.version)
            return fail("package directory does not match manifest: " + path_for_message(manifest));
        package.directory = version_dir;
        std::string id = package.id, version = package.version;
        catalog.packages[id][version] = std::move(package);
        return true;
    }

    // Walks two levels, ids and then versions, and stops at the first failure.
    bool scan_packages() {
        std::vector<fs::path> ids;
        if (!subdirectories(catalog.mods_dir / "packages", ids))
            return false;
        for (const fs::path& id_dir : ids) {
            std::vector<fs::path> versions;
            if (!subdirectories(id_dir, versions))
                return false;
            for (const fs::path& version_dir : versions) {
                if (!load_version(id_dir, version_dir))
                    return false;
            }
        }
        return true;
    }

    // A missing file is not an error: the user has made no choices yet and user_state stays as
    // run() cleared it.
    bool read_state() {
        const fs::path path = catalog.mods_dir / "state.toml";
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        // Tested before ec, which may be set for a missing file too.
        if (st.type() == fs::file_type::not_found)
            return true;
        if (ec)
            return fail("cannot read mod state");
        // Refuses an oversized file before reading it. The length is checked again after the read,
        // as the file may have grown in between.
        const std::uintmax_t listed = fs::file_size(path, ec);
        if (ec || listed > kMaxModStateBytes)
            return fail("cannot read mod state");
        std::vector<std::uint8_t> bytes;
        std::uint64_t size = 0;
        if (read_regular_file(path.string(), 0, bytes, &size) != FileReadStatus::kOk ||
            bytes.size() > kMaxModStateBytes)
            return fail("cannot read mod state");
        read_mod_state_text(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            catalog.user_state);
        return true;
    }

    // The order matters: the reset drops the previous load's data, the identity check comes before
    // anything touches the disk, and conflicts are resolved only when both the packages and the
    // user's choices are in place.
    bool run(const std::string& mods_dir, const std::string& game_id, const std::string& rom_sha1,
             std::string* error) {
        // Happens on every load, including one that is then refused.
        gba::host_mixer_reset();
        catalog = ModCatalog{};
        catalog.mods_dir = mods_dir;
        catalog.game_id = game_id;
        catalog.rom_sha1 = rom_sha1;
        if (game_id.empty() || !mod_sha1_text_valid(rom_sha1)) {
            // Written directly to the caller and not to last_error, which is why load_mod_catalog
            // copies last_error only when it holds something.
            if (error)
                *error = "invalid GBA mod target identity";
            return false;
        }
        catalog.packages.clear();
        std::error_code ec;
        // Creates the directory on first use, so the scan finds an empty one instead of failing.
        fs::create_directories(catalog.mods_dir / "packages", ec);
        if (ec)
            return fail(std::string("cannot create mods directory: ") + std::strerror(ec.value()));
        if (!scan_packages())
            return false;
        catalog.user_state.clear();
        if (!read_state())
            return false;
        catalog.resolution = resolve_mod_conflicts(catalog);
        catalog.last_error.clear();
        // Set as the last step, so a load that failed on the way does not reach it.
        catalog.loaded = true;
        return true;
    }
};

} // namespace

// On failure the message goes to `error` if the caller gave one; for failed steps it also stays in
// the catalog's last_error.
bool load_mod_catalog(const std::string& mods_dir, const std::string& game_id,
                      const std::string& rom_sha1, std::string* error) {
    ModCatalog& catalog = mod_catalog();
    Loader loader{catalog};
    if (loader.run(mods_dir, game_id, rom_sha1, error))
        return true;
    if (error && !catalog.last_error.empty())
        *error = catalog.last_error;
    return false;
}

} // namespace halvane

// A null directory means "mods" in the working directory. A null game id becomes empty and is
// refused by run(). Returns 1 or 0 and passes no message on.
extern "C" int gba_mod_load(const char* mods_dir, const char* game_id, const char* rom_sha1) {
    return halvane::load_mod_catalog(mods_dir ? mods_dir : "mods", game_id ? game_id : "",
                                     rom_sha1 ? rom_sha1 : "", nullptr)
               ? 1
               : 0;
}
