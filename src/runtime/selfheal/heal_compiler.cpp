// Finding a compiler and running it. The compiler is started from an argv,
// never through a shell, so a cache path holding blanks, quotes or shell
// syntax reaches it as one argument.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/exe_dir.hpp"
#include "platform/process.hpp"
#include "runtime/selfheal/heal.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Picks the compiler for an overlay, builds its argument list and runs it under a time limit. The
// backend is chosen from the environment, then the bundled tcc, then a search of PATH; the
// argument builder and the runner work from that choice, and the runner resolves a bare program
// name before starting it. Environment variables are read again at each call, but the search
// result is kept from the first one.
constexpr const char* kHealCompilerNames[] = {"g++", "gcc", "cc", "clang"};
constexpr std::size_t kMaxPathEntry = 479;
constexpr std::chrono::milliseconds kCompileLimit = 120s;
constexpr std::chrono::milliseconds kShutdownLimit = 10s;

// Read at the start of each run, so a change does not affect a compile already going.
std::chrono::milliseconds g_compile_limit = kCompileLimit;

std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

std::string probe_path() {
    const std::string path = env_or_empty("PATH");
    std::size_t start = 0;
    // For "/a:/b" start goes 0, 3, 6 and the loop ends, as 6 is past the size of 5. A trailing
    // colon gives one more, empty entry, which is skipped.
    while (start <= path.size() && !path.empty()) {
        std::size_t colon = path.find(':', start);
        if (colon == std::string::npos)
            colon = path.size();
        const std::string_view entry(path.data() + start, colon - start);
        if (!entry.empty() && entry.size() <= kMaxPathEntry) {
            // The directory outranks the name: with clang in the first directory and g++ in the
            // second, clang wins.
            for (const char* name : kHealCompilerNames) {
                const std::string candidate = std::string(entry) + "/" + name;
                if (std::FILE* f = std::fopen(candidate.c_str(), "rb")) {
                    std::fclose(f);
                    return candidate;
                }
            }
        }
        start = colon + 1;
    }
    return {};
}

// HALVANE_TRANSLATED_C_FLAGS as configured, one flag per blank-separated word.
std::vector<std::string> translated_c_flags() {
    std::vector<std::string> out;
    std::string_view all = HALVANE_HEAL_C_FLAGS;
    while (!all.empty()) {
        const std::size_t blank = all.find(' ');
        const std::string_view word = all.substr(0, blank);
        // Two blanks in a row give an empty word, which must not become an empty argument.
        if (!word.empty())
            out.emplace_back(word);
        // The last word has no blank after it. Without this break npos + 1 would wrap to 0,
        // nothing would be removed and the loop would not end.
        if (blank == std::string_view::npos)
            break;
        all.remove_prefix(blank + 1);
    }
    return out;
}

} // namespace

const char* self_heal_backend_name(HealBackend backend) {
    return backend == HealBackend::kTcc ? "tcc" : "gcc";
}

std::string self_heal_toolchain_tcc() {
    const std::string dir = halvane::platform::executable_dir();
    if (dir.empty())
        return {};
    const std::string tcc = dir + "/overlay_toolchain/tcc/tcc";
    std::error_code ec;
    // With the error code an inaccessible path counts as missing instead of throwing.
    return fs::exists(tcc, ec) ? tcc : std::string();
}

bool self_heal_has_toolchain_tcc() {
    return !self_heal_toolchain_tcc().empty();
}

const std::string& self_heal_path_probe() {
    static const std::string found = probe_path();
    return found;
}

HealBackend self_heal_detect_backend() {
    const std::string choice = env_or_empty("HALVANE_HEAL_BACKEND");
    if (choice == "gcc")
        return HealBackend::kGcc;
    // Both values mean tcc here; auto-no-gcc also makes self_heal_include_flags prefer the bundled
    // headers. An unrecognised value falls through to the automatic choice.
    if (choice == "tcc" || choice == "auto-no-gcc")
        return HealBackend::kTcc;
    if (self_heal_has_toolchain_tcc())
        return HealBackend::kTcc;
    // With no compiler found the answer is still tcc, and self_heal_compile_argv then falls back
    // to the bare name "tcc" if nothing else names one.
    return self_heal_path_probe().empty() ? HealBackend::kTcc : HealBackend::kGcc;
}

std::string self_heal_gcc_compiler() {
    std::string cxx = env_or_empty("HALVANE_HEAL_CXX");
    if (!cxx.empty())
        return cxx;
    if (!self_heal_path_probe().empty())
        return self_heal_path_probe();
    return "cc";
}

std::vector<std::string> self_heal_include_flags() {
    const std::string root = HALVANE_HEAL_SOURCE_ROOT;
    const std::vector<std::string> tree{"-I" + root + "/src/runtime", "-I" + root + "/src"};
    const std::string exe_dir = halvane::platform::executable_dir();
    std::vector<std::string> toolchain;
    if (!exe_dir.empty())
        toolchain.push_back("-I" +
                            (fs::path(exe_dir) / "overlay_toolchain" / "include").generic_string());
    if (!toolchain.empty() && env_or_empty("HALVANE_HEAL_BACKEND") == "auto-no-gcc")
        return toolchain;
    std::error_code ec;
    if (fs::exists(root + "/src/runtime/overlay_runtime_arm.h", ec))
        return tree;
    // The source tree is also the last resort when the executable's directory is unknown, so the
    // list is never empty.
    return toolchain.empty() ? tree : toolchain;
}

std::vector<std::string> self_heal_compile_argv(HealBackend backend, const std::string& tmp,
                                                const std::string& c) {
    std::vector<std::string> argv;
    if (backend == HealBackend::kTcc) {
        std::string tcc = env_or_empty("HALVANE_HEAL_TCC");
        if (tcc.empty())
            tcc = self_heal_toolchain_tcc();
        argv = {tcc.empty() ? std::string("tcc") : tcc, "-shared"};
    } else {
        argv.push_back(self_heal_gcc_compiler());
        for (std::string& flag : translated_c_flags())
            argv.push_back(std::move(flag));
        argv.insert(argv.end(), {"-fPIC", "-shared"});
    }
    for (std::string& flag : self_heal_include_flags())
        argv.push_back(std::move(flag));
    argv.insert(argv.end(), {"-o", tmp});
    // -x applies to the inputs after it, so it has to stand directly before the source file. It
    // makes g++ compile the file as C, where it would otherwise treat it as C++.
    if (backend == HealBackend::kGcc)
        argv.insert(argv.end(), {"-x", "c"});
    argv.push_back(c);
    return argv;
}

int self_heal_run_compiler(const std::vector<std::string>& argv, const std::string& log_path,
                           std::string* error) {
    namespace platform = halvane::platform;
    std::string program = argv.empty() ? std::string() : argv[0];
    // A name holding a slash is used as given; a bare one is looked up in PATH. If the lookup
    // fails the name keeps no slash, which the check before run_process turns into ENOENT.
    if (!program.empty() && program.find('/') == std::string::npos) {
        const std::string found = platform::find_program(program, env_or_empty("PATH"));
        if (!found.empty())
            program = found;
    }
    std::vector<std::string> args = argv;
    if (!args.empty())
        args[0] = program;

    platform::ProcessOptions options;
    options.log_path = log_path;
    options.own_process_group = true;
    // Lets the compiler find helper programs that sit beside it, such as an assembler or linker.
    options.path_prefix = fs::path(program).parent_path().string();
    options.time_limit = g_compile_limit;
    options.hurry = &g_heal_stop;
    options.hurry_limit = kShutdownLimit;

    platform::ProcessResult result;
    std::string why;
    // The test order matters: an empty or unresolved name fails here without run_process being
    // called.
    if (program.find('/') == std::string::npos ||
        !platform::run_process(args, options, &result, &why)) {
        if (error != nullptr) {
            // Without an error number the message falls back to the text from run_process.
            const int code = program.find('/') == std::string::npos ? ENOENT : result.start_errno;
            *error = "posix_spawn(compiler) failed: " +
                     (code != 0 ? std::string(std::strerror(code)) : why);
        }
        return -1;
    }
    if (result.exited)
        return result.exit_code;
    // The shell's convention: signal 9 gives 137, so a killed compile is a nonzero result like a
    // failed one.
    return 128 + result.term_signal;
}

void halvane::self_heal_set_compile_limit_for_tests(std::chrono::milliseconds limit) {
    g_compile_limit = limit.count() > 0 ? limit : kCompileLimit;
}
