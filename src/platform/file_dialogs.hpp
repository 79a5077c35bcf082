// Native open-file dialog and message box. The default implementation runs
// zenity (else kdialog) when a display is set; without one, every open is a
// cancel and message boxes go to stderr as "<title>: <text>".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace halvane::platform {

// Opening with this title and nothing else only asks whether a dialog can be
// shown: a non-null answer means yes.
inline constexpr const char kDialogQueryTitle[] = "tinyfd_query";

class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // One file, no default path. Each pattern may hold several globs separated
    // by ';' ("*.gba;*.GBA"); `filter_description` names them all. Null when
    // cancelled or no dialog can be shown.
    virtual std::optional<std::string> open_file(const std::string& title,
                                                 const std::vector<std::string>& patterns,
                                                 const std::string& filter_description) = 0;

    // `type` "ok" shows a plain box; any other type ("okcancel", "yesno"...)
    // asks a yes/no question. `icon` "info", "warning" or "error". Returns 1
    // for ok/yes, 0 for cancel/no.
    virtual int message_box(const std::string& title, const std::string& text,
                            const std::string& type, const std::string& icon,
                            int default_button) = 0;
};

// What decides whether dialogs are available; read once, at construction.
struct DialogEnvironment {
    std::string display;         // $DISPLAY
    std::string wayland_display; // $WAYLAND_DISPLAY
    std::string path;            // $PATH

    static DialogEnvironment from_process();
};

class SystemFileDialogs final : public FileDialogs {
public:
    SystemFileDialogs(); // from the process environment
    explicit SystemFileDialogs(const DialogEnvironment& env);

    std::optional<std::string> open_file(const std::string& title,
                                         const std::vector<std::string>& patterns,
                                         const std::string& filter_description) override;
    int message_box(const std::string& title, const std::string& text, const std::string& type,
                    const std::string& icon, int default_button) override;

    // Absolute path of the dialog program, "" when dialogs are unavailable.
    const std::string& program() const { return program_; }

private:
    enum class Kind { kNone, kZenity, kKdialog };
    Kind kind_ = Kind::kNone;
    std::string program_;
};

} // namespace halvane::platform
