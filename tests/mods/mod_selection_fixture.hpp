// Catalogs built in memory for the resolver and apply cases: one target, the
// three trusted plugins below, and required files written into a temp dir.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gba/digest/sha1.hpp"
#include "mod_runtime_fixture.hpp"
#include "mods/mod_plugin.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {

// Builds a small loaded catalog and turns resolver output into comparable text. SetUp registers
// these three empty functions as trusted plugins and calls fresh_catalog(), which has to come
// before install() because install() copies the catalog's ROM digest into the target. Tests then
// add packages, write files and choose assets, and compare the result through described(). ROM and
// asset digests are computed from the byte constants, so the catalog and the files agree without
// stored hashes.
inline void modapply_plugin_a() {}
inline void modapply_plugin_b() {}
inline void modapply_plugin_c() {}

inline std::string sha1_text(const std::vector<std::uint8_t>& bytes) {
    return gba::sha1_hex(gba::sha1_compute(bytes.data(), bytes.size()));
}

inline const std::string kGame = "ZETH";
inline const std::vector<std::uint8_t> kRomBytes = {'r', 'o', 'm', 0, 1, 2};
// Nine bytes that act as the one valid asset file. asset() takes both its size and its digest from
// here, so a file passes when it is written with exactly these bytes.
inline const std::vector<std::uint8_t> kAssetBytes = {'s', 'o', 'u', 'n', 'd', 'f', 'o', 'n', 't'};

// The id doubles as the display name. Plugins are kept in the order given, repeats included, which
// the conflict cases rely on.
inline ModFeature feature(const std::string& id, bool enabled,
                          std::vector<std::string> plugins = {}) {
    ModFeature f;
    f.id = id;
    f.name = id;
    f.default_enabled = enabled;
    f.plugins = std::move(plugins);
    return f;
}

inline ModAsset asset(const std::string& feature_id, const std::string& id, const std::string& name,
                      const std::string& purpose = "Needed.") {
    ModAsset a;
    a.feature = feature_id;
    a.id = id;
    a.name = name;
    a.sha1 = sha1_text(kAssetBytes);
    a.size = static_cast<std::int64_t>(kAssetBytes.size());
    a.extensions = {"sf2"};
    a.purpose = purpose;
    return a;
}

// Public: table cases prepare the catalog through it.
class ModSelectionCase : public ModRuntimeCase {
public:
    void SetUp() override {
        ModRuntimeCase::SetUp();
        // Runs again for each test. That is fine, because repeating an id with the same function
        // is accepted.
        gba_mod_register_trusted_plugin("modapply.a", modapply_plugin_a);
        gba_mod_register_trusted_plugin("modapply.b", modapply_plugin_b);
        gba_mod_register_trusted_plugin("modapply.c", modapply_plugin_c);
        fresh_catalog();
    }

    // Forgets everything but the temp dir: a loaded, empty catalog for kRomBytes.
    void fresh_catalog() {
        // Clears the catalog and hooks but not the trusted plugin registry, so a table can call
        // this between rows without registering the plugins again.
        reset_mod_runtime();
        ModCatalog& c = mod_catalog();
        c.mods_dir = std::filesystem::path(dir.path()) / "mods";
        std::filesystem::create_directories(c.mods_dir);
        c.game_id = kGame;
        c.rom_sha1 = sha1_text(kRomBytes);
        c.loaded = true;
    }

    // Installs `id` at `version`; `supported` says whether its target is this ROM.
    ModPackage& install(const std::string& id, std::vector<ModFeature> features,
                        bool supported = true, const std::string& version = "1.0") {
        // Creates the entry when it is missing. Installing the same id and version twice would
        // reuse it and append a second target, so use a new version for a second package.
        ModPackage& p = mod_catalog().packages[id][version];
        p.format_version = 1;
        p.id = id;
        p.version = version;
        p.name = id;
        // An unsupported package names the same game but carries the digest of the single byte 9,
        // so it is the digest alone that fails to match.
        p.targets.push_back({kGame, supported ? mod_catalog().rom_sha1 : sha1_text({9})});
        p.features = std::move(features);
        return p;
    }

    // Returns the full path, ready to hand to choose().
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::string path = dir.file(name);
        write_file(path, bytes);
        return path;
    }

    void choose(const std::string& package_id, const std::string& asset_id,
                const std::string& path) {
        mod_catalog().user_state[package_id].assets[asset_id] = path;
    }

    // Lives as long as the test, so files written for one table row are still there in later rows;
    // rows that need different bytes use different names.
    TempDir dir;
};

// "package/feature other_package/other_feature claim: message", one per record.
inline std::vector<std::string> described(const std::vector<ModDiagnostic>& diagnostics) {
    std::vector<std::string> out;
    // Empty fields leave their separators behind. For p/wide, no other party and claim target:ZETH
    // the text starts "p/wide / target:ZETH: ".
    for (const ModDiagnostic& d : diagnostics)
        out.push_back(d.package_id + "/" + d.feature_id + " " + d.other_package_id + "/" +
                      d.other_feature_id + " " + d.claim + ": " + d.message);
    return out;
}

// "plugin package/feature", one per record.
inline std::vector<std::string> described(const std::vector<ActivePlugin>& plugins) {
    std::vector<std::string> out;
    // A missing callback is spelled out, so it fails a comparison that expects the plain
    // "modapply.a p/f" form.
    for (const ActivePlugin& p : plugins)
        out.push_back(p.plugin_id + " " + p.package_id + "/" + p.feature_id +
                      (p.callback ? "" : " (no callback)"));
    return out;
}

} // namespace halvane::test
