#include "game/zethport_runner.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

bool dropped_from_environment(const char* entry) {
    static const char* const kPrefixes[] = {"HALVANE_", "DISPLAY=", "WAYLAND_DISPLAY=", "TOVISH_"};
    for (const char* p : kPrefixes)
        if (std::strncmp(entry, p, std::strlen(p)) == 0)
            return true;
    return false;
}

ZethportRun run_linked(const std::string& exe, const TempDir& dir,
                       const std::vector<std::string>& wrapper,
                       const std::vector<std::string>& args, const std::vector<std::string>& env) {
    const std::string link = dir.file(exe.substr(exe.find_last_of('/') + 1));
    struct stat st;
    if (::lstat(link.c_str(), &st) != 0 && ::symlink(exe.c_str(), link.c_str()) != 0)
        throw std::runtime_error("cannot link " + link);
    const std::string out_path = zethport_stdout_path(dir);
    const std::string err_path = dir.path() + ".err";

    std::vector<std::string> argv_text = wrapper;
    argv_text.push_back(link);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e)
        if (!dropped_from_environment(*e))
            env_text.emplace_back(*e);
    env_text.insert(env_text.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    pid_t pid = -1;
    const int rc =
        wrapper.empty()
            ? posix_spawn(&pid, link.c_str(), &actions, nullptr, argv.data(), envp.data())
            : posix_spawnp(&pid, wrapper[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + link + ": " + std::strerror(rc));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("cannot wait for " + link);
    ZethportRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = read_text(out_path);
    run.err = read_text(err_path);
    ::unlink(out_path.c_str());
    ::unlink(err_path.c_str());
    return run;
}

} // namespace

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
