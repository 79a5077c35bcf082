/*
 * Gives tests a private directory and small file helpers. The constructor creates the directory
 * and the destructor deletes the tree, so paths inside it are good only while the object lives.
 * The helpers take any path and do not depend on that object.
 */
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace halvane::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/halvane-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the string's writable buffer, and tmpl then
    // holds the real name.
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed for " + tmpl);
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened reads as empty, just like an empty file.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

std::vector<std::string> temporaries_of(const std::string& path) {
    const std::filesystem::path p(path);
    const std::string base = p.filename().string() + ".";
    auto digits = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    std::vector<std::string> found;
    std::error_code ec;
    const std::filesystem::path dir = p.has_parent_path() ? p.parent_path() : ".";
    // With `ec`, a directory that cannot be opened gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // The length test keeps the subtraction below from wrapping: for "a.sav" the shortest
        // match is "a.sav.tmp".
        if (name.size() < base.size() + 3 || name.compare(0, base.size(), base) != 0 ||
            !name.ends_with("tmp"))
            continue;
        // What lies between: "" for "<path>.tmp", or "<pid>.<n>.".
        const std::string middle = name.substr(base.size(), name.size() - base.size() - 3);
        // "a.sav.12.3.tmp" leaves "12.3.", split into "12" and "3". For "12." the second length
        // wraps to npos, giving an empty string that digits() rejects.
        const auto dot = middle.find('.');
        if (middle.empty() ||
            (dot != std::string::npos && middle.back() == '.' && digits(middle.substr(0, dot)) &&
             digits(middle.substr(dot + 1, middle.size() - dot - 2))))
            found.push_back(name);
    }
    return found;
}

} // namespace halvane::test
