// Text files in a test directory, and the decimal-comma locale the number
// tests also run under.
#pragma once

#include <string>

namespace halvane::test {

void write_text(const std::string& path, const std::string& text);
std::string read_text(const std::string& path);

// Switches the C and C++ global locales to `name` ("" keeps the classic one)
// and restores the classic locale when destroyed. `installed()` is false when
// the system lacks the locale.
class GlobalLocale {
public:
    explicit GlobalLocale(const std::string& name);
    ~GlobalLocale();
    GlobalLocale(const GlobalLocale&) = delete;
    GlobalLocale& operator=(const GlobalLocale&) = delete;
    bool installed() const { return installed_; }

private:
    bool installed_ = true;
};

} // namespace halvane::test
