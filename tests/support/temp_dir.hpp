// A fresh directory under $TMPDIR for one test, removed with everything in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvane::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<std::uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool file_exists(const std::string& path);
// The temporaries a durable write of `path` leaves when it fails to clean up:
// "<path>.tmp" and the writer's own "<path>.<pid>.<n>.tmp", as file names.
std::vector<std::string> temporaries_of(const std::string& path);

} // namespace halvane::test
