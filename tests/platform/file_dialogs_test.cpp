/*
 * Drives the system file dialogs against fake zenity and kdialog scripts and compares both the
 * answers and the exact arguments the scripts received. The first test goes through the real
 * process environment; the others pass a DialogEnvironment, so the machine's own display and PATH
 * play no part. Each fake logs its arguments, which lets a test also show that a program was not
 * started.
 */
#include "platform/file_dialogs.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fake_dialog_program.hpp"
#include "support/temp_dir.hpp"

namespace halvane::platform {
namespace {

using test::FakeDialogProgram;
using test::show_args;
using Args = std::vector<std::string>;

// One entry may hold several patterns joined by semicolons. zenity must get them all in one
// filter, separated by spaces.
const std::vector<std::string> kRomPatterns{"*.gba;*.GBA", "*.*"};

// The defaults describe an X display without Wayland. Tests for the other cases pass both values.
DialogEnvironment env_with(const std::string& path, const char* display = ":99",
                           const char* wayland = "") {
    return DialogEnvironment{display, wayland, path};
}

TEST(FileDialogs, ZenityFromTheProcessEnvironment) {
    test::TempDir dir;
    FakeDialogProgram zenity =
        FakeDialogProgram::write(dir.path(), "zenity", "/games/pick.gba\n", 0);
    const char* old_path = std::getenv("PATH");
    // The fake's directory comes first, so it wins over an installed zenity. The old PATH stays
    // behind it so that a shell running the title could find touch; otherwise the marker check
    // would prove little.
    std::string path = dir.path() + ":" + (old_path ? old_path : "/usr/bin:/bin");
    test::ScopedEnv set_path("PATH", path.c_str());
    test::ScopedEnv set_display("DISPLAY", ":99");
    test::ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);

    SystemFileDialogs dialogs;
    EXPECT_EQ(dialogs.program(), zenity.path);
    // The query title asks which program would be used, and the answer is its bare name instead of
    // a picked path.
    EXPECT_EQ(dialogs.open_file(kDialogQueryTitle, {}, {}).value_or("(null)"), "zenity");
    EXPECT_FALSE(zenity.ran()) << "the probe must not start the program";

    const std::string marker = dir.file("x");
    // Quotes, a command substitution and backticks: passed through a shell, the title would create
    // the marker file or arrive changed.
    const std::string title =
        "Pick \"the\" game's ROM $(touch " + marker + ") `touch " + marker + "`";
    EXPECT_EQ(dialogs.open_file(title, kRomPatterns, "All Files (*.*)").value_or("(null)"),
              "/games/pick.gba");
    const Args expected{"--file-selection", "--title", title,
                        "--file-filter=All Files (*.*) | *.gba *.GBA *.*"};
    EXPECT_EQ(zenity.last_args(), expected) << "got " << show_args(zenity.last_args());
    EXPECT_FALSE(test::file_exists(marker)) << "a shell ran the title";
}

TEST(FileDialogs, ZenityAnswers) {
    // Only the first line of output counts, and only with exit status 0. An expected nullopt
    // stands for no choice, whether cancelled, failed or blank.
    struct Row {
        const char* what;
        std::string output;
        int exit_code;
        std::optional<std::string> expected;
    } rows[] = {
        {"picked", "/a b/c.gba\n", 0, "/a b/c.gba"},
        {"first line only, CR dropped", "/x.gba\r\n/y.gba\n", 0, "/x.gba"},
        {"no newline", "/x.gba", 0, "/x.gba"},
        {"cancel", "", 1, std::nullopt},
        {"non-zero exit with output", "/x.gba\n", 5, std::nullopt},
        {"exit 0 without output", "", 0, std::nullopt},
        {"empty first line", "\n/x.gba\n", 0, std::nullopt},
    };
    for (const Row& row : rows) {
        // A new directory for each row, holding a script with that row's output and status.
        test::TempDir dir;
        FakeDialogProgram::write(dir.path(), "zenity", row.output, row.exit_code);
        SystemFileDialogs dialogs(env_with(dir.path()));
        auto got = dialogs.open_file("T", {}, "All Files");
        EXPECT_EQ(got, row.expected) << row.what << ": got " << got.value_or("(null)")
                                     << ", expected " << row.expected.value_or("(null)");
    }
}

TEST(FileDialogs, ZenityMessageBoxes) {
    test::TempDir dir;
    FakeDialogProgram zenity = FakeDialogProgram::write(dir.path(), "zenity", "", 0);
    SystemFileDialogs dialogs(env_with(dir.path()));
    struct Row {
        const char* icon;
        const char* flag;
    } rows[] = {{"warning", "--warning"}, {"error", "--error"}, {"info", "--info"}};
    // Markup, shell characters and a blank line, which must arrive as one unchanged argument after
    // --text.
    const std::string text = "line <b>1</b> & $(x)\n\nline 2";
    for (const Row& row : rows) {
        EXPECT_EQ(dialogs.message_box("My Title", text, "ok", row.icon, 1), 1) << row.icon;
        const Args expected{row.flag, "--title", "My Title", "--no-markup", "--text", text};
        // The script overwrites its log on each run, so this sees the current row's call and not
        // an earlier one.
        EXPECT_EQ(zenity.last_args(), expected)
            << row.icon << ": got " << show_args(zenity.last_args());
    }
}

TEST(FileDialogs, KdialogWhenNoZenity) {
    test::TempDir dir;
    FakeDialogProgram kdialog = FakeDialogProgram::write(dir.path(), "kdialog", "/r.gba\n", 0);
    // Only the Wayland display is set here, which must be enough for a dialog.
    SystemFileDialogs dialogs(env_with(dir.path(), "", "wayland-0"));
    EXPECT_EQ(dialogs.program(), kdialog.path);
    EXPECT_EQ(dialogs.open_file(kDialogQueryTitle, {}, {}).value_or("(null)"), "kdialog");
    EXPECT_EQ(dialogs.open_file("T", {"*.gba;*.GBA"}, "GBA ROM").value_or("(null)"), "/r.gba");
    // kdialog wants the patterns before the bar and the description after it, the reverse of the
    // zenity filter.
    Args expected{"--title", "T", "--getopenfilename", ".", "*.gba *.GBA|GBA ROM"};
    EXPECT_EQ(kdialog.last_args(), expected) << "got " << show_args(kdialog.last_args());

    EXPECT_EQ(dialogs.message_box("T", "text", "ok", "error", 1), 1);
    expected = {"--title", "T", "--error", "text"};
    EXPECT_EQ(kdialog.last_args(), expected) << "got " << show_args(kdialog.last_args());
}

TEST(FileDialogs, ZenityPreferredOverKdialog) {
    // kdialog sits in the earlier directory, so a search that took the first program found along
    // the path would pick the wrong one.
    test::TempDir a, b;
    FakeDialogProgram::write(a.path(), "kdialog", "", 0);
    FakeDialogProgram zenity = FakeDialogProgram::write(b.path(), "zenity", "", 0);
    SystemFileDialogs dialogs(env_with(a.path() + ":" + b.path()));
    EXPECT_EQ(dialogs.program(), zenity.path);
}

TEST(FileDialogs, NoDialogWithoutDisplayOrProgram) {
    test::TempDir with_program, empty;
    FakeDialogProgram zenity = FakeDialogProgram::write(with_program.path(), "zenity", "/x\n", 0);
    // Each row lacks one of the two needs: the first has a program but no display, the second a
    // display but no program.
    struct Row {
        const char* what;
        DialogEnvironment env;
    } rows[] = {
        {"no display", env_with(with_program.path(), "", "")},
        {"no program", env_with(empty.path())},
    };
    for (const Row& row : rows) {
        SystemFileDialogs dialogs(row.env);
        EXPECT_EQ(dialogs.program(), "") << row.what;
        EXPECT_FALSE(dialogs.open_file(kDialogQueryTitle, {}, {})) << row.what;
        EXPECT_FALSE(dialogs.open_file("T", kRomPatterns, "All Files")) << row.what;
        // With no dialog to show, the message goes to stderr as "title: text" and the call still
        // answers 1, the same as after a shown box.
        testing::internal::CaptureStderr();
        int answer = dialogs.message_box("Select ROM", "No chooser.", "ok", "warning", 1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, 1) << row.what;
        EXPECT_EQ(err, "Select ROM: No chooser.\n") << row.what;
        EXPECT_FALSE(zenity.ran()) << row.what;
    }
}

} // namespace
} // namespace halvane::platform
