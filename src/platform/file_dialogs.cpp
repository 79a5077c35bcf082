/*
 * Shows an open-file dialog or a message box by running zenity or kdialog as a child process and
 * reading its exit status and output. The constructor picks the program once, from the display
 * variables and PATH, and both calls branch on that choice to build the arguments. With no
 * program, opening a file gives null and a message box falls back to stderr, which is also where a
 * dialog that failed to run is reported.
 */
#include "platform/file_dialogs.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/process.hpp"

namespace halvane::platform {
namespace {

std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// "*.gba;*.GBA" -> {"*.gba", "*.GBA"}
std::vector<std::string> split_globs(const std::string& pattern) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Empty pieces are dropped, so "*.gba;;*.GBA" gives two globs and an empty pattern gives none.
    while (start <= pattern.size()) {
        std::size_t semi = pattern.find(';', start);
        std::size_t end = semi == std::string::npos ? pattern.size() : semi;
        if (end > start)
            out.push_back(pattern.substr(start, end - start));
        if (semi == std::string::npos)
            break;
        start = semi + 1;
    }
    return out;
}

std::string joined_globs(const std::vector<std::string>& patterns) {
    std::string out;
    for (const std::string& p : patterns)
        for (const std::string& g : split_globs(p)) {
            if (!out.empty())
                out += ' ';
            out += g;
        }
    return out;
}

// Runs a dialog; false when it could not run at all (reported on stderr).
bool run_dialog(const std::vector<std::string>& argv, ProcessResult* result) {
    std::string error;
    if (run_process(argv, ProcessOptions{}, result, &error))
        return true;
    std::fprintf(stderr, "[halvane:platform] %s\n", error.c_str());
    return false;
}

} // namespace

DialogEnvironment DialogEnvironment::from_process() {
    return DialogEnvironment{env_text("DISPLAY"), env_text("WAYLAND_DISPLAY"), env_text("PATH")};
}

SystemFileDialogs::SystemFileDialogs() : SystemFileDialogs(DialogEnvironment::from_process()) {}

SystemFileDialogs::SystemFileDialogs(const DialogEnvironment& env) {
    if (env.display.empty() && env.wayland_display.empty())
        return;
    // zenity wins when both are installed. With neither, kind_ stays kNone, the same state as
    // without a display.
    if (std::string p = find_program("zenity", env.path); !p.empty()) {
        kind_ = Kind::kZenity;
        program_ = p;
    } else if (std::string k = find_program("kdialog", env.path); !k.empty()) {
        kind_ = Kind::kKdialog;
        program_ = k;
    }
}

std::optional<std::string> SystemFileDialogs::open_file(const std::string& title,
                                                        const std::vector<std::string>& patterns,
                                                        const std::string& filter_description) {
    if (kind_ == Kind::kNone)
        return std::nullopt;
    // Answered from the stored choice, without starting a program or showing a window.
    if (title == kDialogQueryTitle && patterns.empty() && filter_description.empty())
        return kind_ == Kind::kZenity ? std::string("zenity") : std::string("kdialog");

    std::string globs = joined_globs(patterns);
    std::vector<std::string> argv{program_};
    // The two programs order the filter differently: zenity takes "GBA | *.gba *.GBA", kdialog
    // "*.gba *.GBA|GBA". Without globs no filter is passed.
    if (kind_ == Kind::kZenity) {
        argv.insert(argv.end(), {"--file-selection", "--title", title});
        if (!globs.empty())
            argv.push_back("--file-filter=" + filter_description + " | " + globs);
    } else {
        argv.insert(argv.end(), {"--title", title, "--getopenfilename", "."});
        if (!globs.empty())
            argv.push_back(globs + "|" + filter_description);
    }
    ProcessResult r;
    if (!run_dialog(argv, &r) || !r.succeeded())
        return std::nullopt;
    // Only the first line is the path. When there is no newline, find gives npos and substr keeps
    // the whole output.
    std::string path = r.output.substr(0, r.output.find('\n'));
    while (!path.empty() && path.back() == '\r')
        path.pop_back();
    if (path.empty())
        return std::nullopt;
    return path;
}

int SystemFileDialogs::message_box(const std::string& title, const std::string& text,
                                   const std::string& type, const std::string& icon,
                                   int default_button) {
    (void)default_button;
    bool question = type != "ok";
    auto to_stderr = [&] {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        // With nobody to answer, a question counts as no and a plain box as acknowledged.
        return question ? 0 : 1;
    };
    if (kind_ == Kind::kNone)
        return to_stderr();
    std::vector<std::string> argv{program_};
    if (kind_ == Kind::kZenity) {
        const char* kind = question            ? "--question"
                           : icon == "error"   ? "--error"
                           : icon == "warning" ? "--warning"
                                               : "--info";
        // With --no-markup, angle brackets and ampersands in the text are shown as they are
        // instead of being parsed.
        argv.insert(argv.end(), {kind, "--title", title, "--no-markup", "--text", text});
    } else {
        const char* kind = question            ? "--yesno"
                           : icon == "error"   ? "--error"
                           : icon == "warning" ? "--sorry"
                                               : "--msgbox";
        argv.insert(argv.end(), {"--title", title, kind, text});
    }
    ProcessResult r;
    if (!run_dialog(argv, &r))
        return to_stderr();
    // A plain box returns 1 however it was closed; only a question looks at the exit status.
    if (!question)
        return 1;
    return r.succeeded() ? 1 : 0;
}

} // namespace halvane::platform
