/*
 * Starts a program as a child process in a test's directory and collects its exit code, stdout and
 * stderr. The run functions end in run_linked, which builds a ZethportProcess and waits at once,
 * while start_zethport_on_display hands the process back still running. The child writes to two
 * files beside the directory, and finish() reads them into result_ and deletes them once the child
 * is reaped. pid_ ties this together: positive while a child is left to reap, -1 afterwards. The
 * file names depend on the directory alone, so runs in one directory must follow one another, not
 * overlap.
 */
#include "game/zethport_runner.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "gba/digest/sha1.hpp"

extern char** environ;

namespace halvane::test {
namespace {

std::string read_text(const std::string& path) {
    std::vector<std::uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Decides whether an inherited "NAME=value" entry is kept from the child. It filters only what the
// parent passes on; the test's own entries are appended later unfiltered, so a HALVANE_ switch set
// by the test still arrives.
bool dropped_from_environment(const char* entry, bool keep_display,
                              const std::vector<std::string>& env) {
    static const char* const kDisplay[] = {"DISPLAY=", "WAYLAND_DISPLAY="};
    static const char* const kPrefixes[] = {"HALVANE_", "TOVISH_"};
    for (const char* p : kPrefixes)
        if (std::strncmp(entry, p, std::strlen(p)) == 0)
            return true;
    if (!keep_display)
        for (const char* p : kDisplay)
            if (std::strncmp(entry, p, std::strlen(p)) == 0)
                return true;
    // A variable the test sets replaces the inherited one.
    for (const std::string& e : env) {
        // The compared length takes in the '=', so "PATH=x" replaces PATH but leaves PATHEXT
        // alone. An entry without '=' gives npos + 1, which wraps to 0 and is skipped; a length of
        // 0 would otherwise match every variable.
        const std::size_t name = e.find('=') + 1;
        if (name != 0 && std::strncmp(entry, e.c_str(), name) == 0)
            return true;
    }
    return false;
}

std::string link_to(const std::string& exe, const TempDir& dir) {
    // Without a slash, npos + 1 wraps to 0 and the whole of `exe` becomes the link's name.
    const std::string link = dir.file(exe.substr(exe.find_last_of('/') + 1));
    struct stat st;
    // lstat looks at the link itself rather than its target, so a second run in the same directory
    // finds the entry and reuses it instead of failing with EEXIST.
    if (::lstat(link.c_str(), &st) != 0 && ::symlink(exe.c_str(), link.c_str()) != 0)
        throw std::runtime_error("cannot link " + link);
    return link;
}

ZethportRun run_linked(const std::string& exe, const TempDir& dir,
                       const std::vector<std::string>& wrapper,
                       const std::vector<std::string>& args, const std::vector<std::string>& env) {
    ZethportProcess process(exe, dir, wrapper, args, env, false);
    return process.wait();
}

} // namespace

ZethportProcess::ZethportProcess(const std::string& exe, const TempDir& dir,
                                 const std::vector<std::string>& wrapper,
                                 const std::vector<std::string>& args,
                                 const std::vector<std::string>& env, bool keep_display)
    : out_path_(zethport_stdout_path(dir)), err_path_(dir.path() + ".err") {
    const std::string link = link_to(exe, dir);
    std::vector<std::string> argv_text = wrapper;
    // With a wrapper, its words come first and the link follows as an argument for it to run;
    // without one the link is argv[0].
    argv_text.push_back(link);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into argv_text, which must not change from here until the spawn has
    // returned. The environment below follows the same rule.
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e)
        if (!dropped_from_environment(*e, keep_display, env))
            env_text.emplace_back(*e);
    env_text.insert(env_text.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // File actions run in the order they were added, so both output files are opened before the
    // child changes directory.
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    // The wrapper is looked up on PATH, hence posix_spawnp; the link is a path already and is
    // started as it stands. Both calls return the error number instead of setting errno, which is
    // why strerror is given rc.
    const int rc =
        wrapper.empty()
            ? posix_spawn(&pid_, link.c_str(), &actions, nullptr, argv.data(), envp.data())
            : posix_spawnp(&pid_, wrapper[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + link + ": " + std::strerror(rc));
}

ZethportProcess::~ZethportProcess() {
    // Nothing to do once finish() has run: the child is reaped, the files are gone, and the old
    // pid could belong to another process.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Reaping after the kill leaves no zombie, and makes sure the child has ended before its files
    // are unlinked. A signal that interrupts the wait only repeats it.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ::unlink(out_path_.c_str());
    ::unlink(err_path_.c_str());
}

bool ZethportProcess::running() {
    if (pid_ <= 0)
        return false;
    int status = 0;
    // WNOHANG makes this a poll: 0 means the child is still going, its pid means it has just ended
    // and been reaped. A status can be collected only once, so it goes straight to finish().
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0)
        return true;
    if (r == pid_)
        finish(status);
    return false;
}

// Blocks until the child ends, unless running() has already collected it; then the stored result
// is returned, and further calls give the same one.
ZethportRun ZethportProcess::wait() {
    if (pid_ > 0) {
        int status = 0;
        pid_t r;
        while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        if (r != pid_)
            throw std::runtime_error("cannot wait for Zethport");
        finish(status);
    }
    return result_;
}

void ZethportProcess::finish(int status) {
    // Cleared first, so that if reading the files throws, the destructor does not signal a pid
    // that has already been reaped.
    pid_ = -1;
    // Death by signal is reported the way a shell does it: SIGKILL, signal 9, gives 137.
    result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result_.out = read_text(out_path_);
    result_.err = read_text(err_path_);
    ::unlink(out_path_.c_str());
    ::unlink(err_path_.c_str());
}

ZethportProcess start_zethport_on_display(const TempDir& dir, const std::vector<std::string>& args,
                                          const std::vector<std::string>& env) {
    // The GL driver unloads when the window closes, so LeakSanitizer could not
    // name its frames at exit: such a child is not leak-checked.
    std::vector<std::string> with_env = env;
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The inherited options are kept and the leak switch goes last, because a later setting
    // overrides an earlier one.
    with_env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
    // The class cannot be copied; returning the temporary directly builds it in the caller's
    // object.
    return ZethportProcess(zethport_path(), dir, {}, args, with_env, true);
}

std::string zethport_stdout_path(const TempDir& dir) {
    return dir.path() + ".out";
}

std::string zethport_path() {
    return ZETHPORT_PATH;
}

std::string demo_rom_path() {
    return DEMO_ROM_PATH;
}

std::string built_game_toml() {
    return BUILT_GAME_TOML;
}

ZethportRun run_zethport(const TempDir& dir, const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
    return run_zethport_under(dir, {}, args, env);
}

ZethportRun run_zethport_under(const TempDir& dir, const std::vector<std::string>& wrapper,
                               const std::vector<std::string>& args,
                               const std::vector<std::string>& env) {
    return run_linked(zethport_path(), dir, wrapper, args, env);
}

ZethportRun run_shell(const std::string& exe, const TempDir& dir,
                      const std::vector<std::string>& args, const std::vector<std::string>& env) {
    return run_linked(exe, dir, {}, args, env);
}

std::string describe(const ZethportRun& run) {
    return "exit " + std::to_string(run.exit_code) + "\n--- stdout:\n" + run.out + "--- stderr:\n" +
           run.err;
}

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\n\nb\n" gives "a", "" and "b": a blank line counts, but the final line feed adds no empty
    // line. Text without a final line feed still yields its last line, and start then passes the
    // end of the text and stops the loop.
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

bool has_line(const std::string& text, const std::string& line) {
    for (const std::string& l : text_lines(text))
        if (l == line)
            return true;
    return false;
}

std::string sha1_of(const std::vector<std::uint8_t>& bytes) {
    return gba::sha1_hex(gba::sha1_compute(bytes.data(), bytes.size()));
}

} // namespace halvane::test
