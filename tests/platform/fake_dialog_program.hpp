// A stand-in "zenity" or "kdialog": a shell script that writes its arguments,
// NUL-separated, to a file and answers with fixed output and exit status.
#pragma once

#include <string>
#include <vector>

namespace halvane::test {

struct FakeDialogProgram {
    std::string path;     // the script
    std::string args_log; // its arguments of the last run

    // Writes `dir`/`name` printing `output` and exiting with `exit_code`.
    static FakeDialogProgram write(const std::string& dir, const std::string& name,
                                   const std::string& output, int exit_code);
    bool ran() const;
    std::vector<std::string> last_args() const;
};

// Sets (or with null, unsets) an environment variable until destroyed.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_old_;
};

std::string show_args(const std::vector<std::string>& args);

} // namespace halvane::test
