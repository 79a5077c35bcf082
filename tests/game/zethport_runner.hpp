// Runs the built Zethport as a player would: through a link in a test's own
// directory (so the files it keeps beside itself land there), with that
// directory as the working directory, without a display (unless a test asks
// to keep it), and with only the HALVANE_ switches the test names. A variable
// the test names replaces the inherited one.
#pragma once

#include <cstdlib>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_dir.hpp"

namespace halvane::test {

struct ZethportRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

std::string zethport_path();
std::string demo_rom_path();
// The game.toml the build wrote beside Zethport.
std::string built_game_toml();

// Where a run in `dir` writes its standard output while it runs (read back
// into ZethportRun::out when it ends).
std::string zethport_stdout_path(const TempDir& dir);

// `env` entries are "NAME=value".
ZethportRun run_zethport(const TempDir& dir, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {});

// The same started through `wrapper` (a program found on PATH and its
// arguments), which then runs the link with `args`.
ZethportRun run_zethport_under(const TempDir& dir, const std::vector<std::string>& wrapper,
                               const std::vector<std::string>& args,
                               const std::vector<std::string>& env = {});

// Another build of the shell (`exe`, e.g. one carrying a test program's
// translation), run the same way through a link named as the file.
ZethportRun run_shell(const std::string& exe, const TempDir& dir,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {});

// A started run that the test acts on (through the display it keeps, say)
// while it goes on; killed and reaped if still running when destroyed.
class ZethportProcess {
public:
    // `exe` through a link in `dir`, as run_shell, started through `wrapper`
    // when that is not empty.
    ZethportProcess(const std::string& exe, const TempDir& dir,
                    const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, bool keep_display);
    ~ZethportProcess();
    ZethportProcess(const ZethportProcess&) = delete;
    ZethportProcess& operator=(const ZethportProcess&) = delete;

    pid_t pid() const { return pid_; }
    // False once it has ended (then wait() answers at once).
    bool running();
    ZethportRun wait();

private:
    void finish(int status);

    pid_t pid_ = -1;
    std::string out_path_;
    std::string err_path_;
    ZethportRun result_;
};

// Skips a window test when no display server is set (ctest starts them under
// xvfb-run).
#define HALVANE_REQUIRE_DISPLAY()                                                                  \
    do {                                                                                           \
        const char* halvane_display = ::std::getenv("DISPLAY");                                    \
        if (halvane_display == nullptr || *halvane_display == '\0')                                \
            GTEST_SKIP() << "no display: run inside xvfb-run";                                     \
    } while (0)

// Zethport started keeping DISPLAY and WAYLAND_DISPLAY, without leak checks
// in sanitizer builds (the GL driver it unloads hides the frames).
ZethportProcess start_zethport_on_display(const TempDir& dir, const std::vector<std::string>& args,
                                          const std::vector<std::string>& env = {});

// Exit code, stdout and stderr, for failure messages.
std::string describe(const ZethportRun& run);

// The lines of a text, without their line feeds.
std::vector<std::string> text_lines(const std::string& text);
// Whether one of them is exactly `line`.
bool has_line(const std::string& text, const std::string& line);
std::string sha1_of(const std::vector<std::uint8_t>& bytes);

} // namespace halvane::test
