/*
 * Turns an environment variable or build-time macros into paths; the test-program folder must
 * exist, while a project program's path is returned unchecked.
 */
#include "support/test_files.hpp"

#include <cstdlib>
#include <sys/stat.h>

namespace halvane::test {

std::string testroms_dir() {
    const char* env = std::getenv("HALVANE_TESTROMS");
    std::string dir = env && *env ? env : HALVANE_TESTROMS_DIR;
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return dir;
}

std::string gba_program(const std::string& file) {
    return std::string(HALVANE_GBA_PROGRAMS_DIR) + "/" + file;
}

} // namespace halvane::test
