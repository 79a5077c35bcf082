/*
 * Loads the assembled image and its symbol list from paths set at build time, once per process,
 * and shares the result with the tests. They go from label to address through the map, and back
 * again when a failure message needs a name.
 */
#include "finder_fixture.hpp"

#include "support/temp_dir.hpp"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

namespace armv4t::test {

std::uint32_t FinderFixture::at(const std::string& label) const {
    auto it = labels.find(label);
    if (it == labels.end()) {
        ADD_FAILURE() << "no label \"" << label << "\" in the finder fixture";
        return 0;
    }
    return it->second;
}

// Searches by value, so labels sharing an address are joined in name order: a and b at 0x08000010
// give "a/b@0x08000010".
std::string FinderFixture::describe(std::uint32_t address) const {
    std::string names;
    for (const auto& [name, a] : labels)
        if (a == address)
            names += (names.empty() ? "" : "/") + name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", address);
    return names.empty() ? hex : names + "@" + hex;
}

const FinderFixture* finder_fixture() {
    static const std::unique_ptr<FinderFixture> fixture = [] {
        std::unique_ptr<FinderFixture> f;
        const std::string bin = HALVANE_FINDER_FIXTURE, sym = HALVANE_FINDER_SYMBOLS;
        if (bin.empty() || sym.empty())
            return f;
        f = std::make_unique<FinderFixture>();
        f->bytes = halvane::test::read_file(bin);
        std::ifstream in(sym);
        std::string line;
        // nm lines: "08000010 t cmp_bhi"; mapping symbols ($a, $t, $d) are skipped.
        while (std::getline(in, line)) {
            // All three fields must be read before name[0] is examined, so shorter lines, such as
            // undefined symbols without an address, are passed over.
            std::istringstream fields(line);
            std::string value, type, name;
            if (fields >> value >> type >> name && name[0] != '$')
                f->labels[name] = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
        }
        return f;
    }();
    return fixture.get();
}

} // namespace armv4t::test
