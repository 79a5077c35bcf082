// Runs a test inside a fresh temporary directory as the working directory
// (the hang report writes its files there) and goes back afterwards.
#pragma once

#include <unistd.h>

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace halvane::test {

class InTempCwd {
public:
    InTempCwd() {
        char buf[PATH_MAX];
        if (getcwd(buf, sizeof buf) != nullptr)
            old_ = buf;
        EXPECT_EQ(chdir(dir_.path().c_str()), 0) << dir_.path();
    }
    ~InTempCwd() {
        if (!old_.empty() && chdir(old_.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << old_;
    }
    InTempCwd(const InTempCwd&) = delete;
    InTempCwd& operator=(const InTempCwd&) = delete;
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    TempDir dir_;
    std::string old_;
};

inline std::string text_of(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

inline std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace halvane::test
