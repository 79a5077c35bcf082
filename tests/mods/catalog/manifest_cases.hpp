// A table of manifest texts and what reading each must give, shared by the
// manifest suites: each text is written to a file and read back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mods/catalog/manifest.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {

inline const std::string kManifestTarget =
    "[[target]]\n"
    "game_id = \"ZETH\"\n"
    "rom_sha1 = \"0123456789abcdef0123456789abcdef01234567\"\n";

struct ManifestCase {
    const char* name;
    std::string text;
    std::string error; // empty: the manifest is valid; a final '@' stands for the path
    std::function<void(const ModPackage&)> check = nullptr;
};

inline void expect_manifest_cases(const TempDir& dir, const std::vector<ManifestCase>& cases) {
    for (const ManifestCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".toml");
        write_file(path, {c.text.begin(), c.text.end()});
        ModPackage pkg;
        std::string error;
        const bool ok = read_mod_manifest(path, pkg, &error);
        if (c.error.empty()) {
            EXPECT_TRUE(ok) << "refused: " << error;
        } else {
            std::string want = c.error;
            if (want.back() == '@')
                want = want.substr(0, want.size() - 1) + path;
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, want);
        }
        if (ok && c.check)
            c.check(pkg);
    }
}

} // namespace halvane::test
