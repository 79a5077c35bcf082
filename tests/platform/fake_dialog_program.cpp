/*
 * Stands in for a desktop dialog program by writing a small shell script, then reads back what the
 * script was called with. write() creates the script and clears any old argument log, so ran()
 * tells whether a call happened since then. Each run overwrites the log, so last_args() describes
 * the latest one.
 */
#include "platform/fake_dialog_program.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

// Single-quoted for sh: the only character to escape is the quote itself.
std::string sh_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

FakeDialogProgram FakeDialogProgram::write(const std::string& dir, const std::string& name,
                                           const std::string& output, int exit_code) {
    FakeDialogProgram p{dir + "/" + name, dir + "/" + name + ".args"};
    std::ofstream out(p.path, std::ios::trunc);
    // sh repeats the printf format for each argument, so each one ends in its own NUL. A run
    // without arguments still prints one NUL, which last_args() returns as a single empty string.
    out << "#!/bin/sh\n"
        << "printf '%s\\0' \"$@\" > " << sh_quote(p.args_log) << "\n"
        << "printf '%s' " << sh_quote(output) << "\n"
        << "exit " << exit_code << "\n";
    // Closed before the check below, so that a failed flush shows in the stream state too.
    out.close();
    if (!out || ::chmod(p.path.c_str(), 0755) != 0)
        throw std::runtime_error("cannot write " + p.path);
    ::unlink(p.args_log.c_str());
    return p;
}

bool FakeDialogProgram::ran() const {
    return file_exists(args_log);
}

std::vector<std::string> FakeDialogProgram::last_args() const {
    std::vector<std::string> args;
    std::string cur;
    for (std::uint8_t b : read_file(args_log)) {
        if (b == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(b));
        }
    }
    return args;
}

// The old value is copied, because setenv may invalidate the pointer from getenv. had_old_ tells
// an unset variable from one set to an empty string.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_old_ = old != nullptr;
    if (old)
        old_ = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_old_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

std::string show_args(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args)
        out += (out.empty() ? "[" : ", [") + a + "]";
    return out.empty() ? "(none)" : out;
}

} // namespace halvane::test
