/*
 * Passes whole texts through the byte-based file helpers, and switches the global locales for the
 * lifetime of one object.
 */
#include "ini_test_files.hpp"

#include <clocale>
#include <locale>
#include <stdexcept>

#include "support/temp_dir.hpp"

namespace halvane::test {

void write_text(const std::string& path, const std::string& text) {
    write_file(path, {text.begin(), text.end()});
}

std::string read_text(const std::string& path) {
    const auto bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

GlobalLocale::GlobalLocale(const std::string& name) {
    if (name.empty())
        return;
    try {
        // The named locale is built first and throws when the system lacks it, so a failure leaves
        // both locales unchanged.
        std::locale::global(std::locale(name));
    } catch (const std::runtime_error&) {
        installed_ = false;
        return;
    }
    std::setlocale(LC_ALL, name.c_str());
}

GlobalLocale::~GlobalLocale() {
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
}

} // namespace halvane::test
