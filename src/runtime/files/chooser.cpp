/*
 * Finds an acceptable file by trying the caller's path, then the remembered one, then a dialog
 * that repeats until a file passes or the player cancels. Each candidate that is tried goes
 * through verify_file, and the accepted result is returned with its bytes already loaded. A given
 * path that fails is reported on stderr and a remembered one that fails is dropped silently; both
 * fall through to the next source. The remembered-path file is written only after acceptance, by a
 * stricter rule for picked files than for given ones.
 */
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "platform/file_dialogs.hpp"
#include "runtime/files/file_check.hpp"
#include "runtime/files/file_paths.hpp"

namespace halvane {
namespace {

constexpr const char kNoDialogTitle[] = "Select ROM";
constexpr const char kNoDialogText[] = "No graphical file chooser (zenity/kdialog) is available on "
                                       "this system. Pass the ROM with --rom instead.";

// True for directories and other non-regular files too; verify_file refuses those later with its
// own reason. The empty test lets an absent remembered path count as not existing.
bool exists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// A result the remembered path may hold.
bool rememberable(const FileCheckRequest& request, const FileCheckResult& r) {
    // With remember_needs_match set, a file accepted with a warning fails here; without it, being
    // accepted is enough.
    return r.ok && !(request.remember_needs_match && !r.warning.empty());
}

// A multi-line reason as one line: "a:\n  b\n  c" -> "a: b; c".
std::string one_line(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? nl : nl - start);
        std::size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos) {
            // A heading ending in a colon takes its first detail after a space, later lines follow
            // a semicolon. "X hash mismatch:\n  SHA-1 got a\n        expected b" becomes "X hash
            // mismatch: SHA-1 got a; expected b".
            if (!out.empty())
                out += (out.back() == ':' ? " " : "; ");
            out += line.substr(first);
        }
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return out;
}

void report_ignored(const FileCheckRequest& request, const std::string& path,
                    const std::string& reason) {
    std::fprintf(stderr, "[halvane:runtime] ignoring %s %s: %s\n", request.label.c_str(),
                 path.c_str(), one_line(reason).c_str());
}

// The second text of every (description, pattern) pair, and the last description.
void split_filters(const char* filters, std::vector<std::string>* patterns,
                   std::string* description) {
    *description = "All Files";
    if (!filters)
        return;
    // Each step over a text lands just past its NUL, on the next text or on the empty one that
    // ends the list. A pattern is pushed whole, so "*.bin;*.BIN" stays one entry.
    for (const char* p = filters; *p;) {
        const char* desc = p;
        p += std::strlen(p) + 1;
        if (!*p) // a description without a pattern ends the list
            break;
        patterns->push_back(p);
        *description = desc;
        p += std::strlen(p) + 1;
    }
}

} // namespace

FileCheckResult choose_and_verify_file(const std::string& given_path,
                                       const FileCheckRequest& request,
                                       const std::string& base_path, bool force_dialog,
                                       platform::FileDialogs& dialogs) {
    const std::string remember_path = config_path_beside(base_path, request.remember_file);

    if (!given_path.empty()) {
        if (!exists(given_path)) {
            report_ignored(request, given_path, "no such file");
        } else {
            FileCheckResult r = verify_file(request, given_path);
            if (r.ok) {
                // The caller gets the file even when it is not rememberable; only the write is
                // skipped.
                if (request.remember && rememberable(request, r))
                    remember_file_path(remember_path, given_path);
                return r;
            }
            report_ignored(request, given_path, r.error);
        }
    }

    // force_dialog skips the remembered path only: a given path that passes has already returned
    // above.
    if (!force_dialog && request.remember) {
        std::string remembered = read_remembered_path(remember_path);
        if (exists(remembered)) {
            FileCheckResult r = verify_file(request, remembered);
            // Checked again on reading because the file behind the path may have changed since it
            // was stored. A refused path stays in the remembered-path file until another one
            // replaces it.
            if (rememberable(request, r))
                return r;
        }
    }

    std::vector<std::string> patterns;
    std::string description;
    split_filters(request.filters, &patterns, &description);
    const std::string& title = request.title.empty() ? request.label : request.title;
    for (;;) {
        std::string path;
        // The query title asks whether a chooser exists at all. Without one the player is told to
        // use --rom, and the path stays empty, so the request ends below as a cancelled one
        // instead of looping forever.
        if (!dialogs.open_file(platform::kDialogQueryTitle, {}, {})) {
            dialogs.message_box(kNoDialogTitle, kNoDialogText, "ok", "warning", 1);
        } else if (auto picked = dialogs.open_file(title, patterns, description)) {
            path = *picked;
        }
        // Besides an accepted file, this is the loop's only way out; the result has ok at 0 and no
        // path or bytes.
        if (path.empty()) {
            FileCheckResult r;
            r.error = request.label + ": no file selected (dialog cancelled).";
            return r;
        }
        FileCheckResult r = verify_file(request, path);
        if (r.ok) {
            if (!r.warning.empty())
                dialogs.message_box(request.label, r.warning, "ok", "warning", 1);
            // Only a path the player named is kept despite a mismatch; one
            // picked past the warning is not offered again at the next start.
            if (request.remember && r.warning.empty())
                remember_file_path(remember_path, path);
            return r;
        }
        dialogs.message_box(request.label, r.error + "\n\nPlease pick a different file.", "ok",
                            "error", 1);
    }
}

FileCheckResult choose_and_verify_file(const std::string& given_path,
                                       const FileCheckRequest& request,
                                       const std::string& base_path, bool force_dialog) {
    platform::SystemFileDialogs dialogs;
    return choose_and_verify_file(given_path, request, base_path, force_dialog, dialogs);
}

} // namespace halvane
