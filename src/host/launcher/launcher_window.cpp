// The launcher's visit: the early Play without a window, then the window's
// frame loop of input, file choices and drawing.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "host/hostlib/gui/gui.hpp"
#include "host/launcher/launcher_host.hpp"
#include "host/launcher/launcher_parts.hpp"
#include "runtime/files/file_paths.hpp"

namespace halvane {
namespace {

constexpr const char kArtFile[] = "assets/img/boxart.png";
constexpr const char kSkipFile[] = "skip_launcher_on_boot";
constexpr const char kNotice[] = "Your files stay on this machine and are never bundled. The "
                                 "built-in clean-room BIOS substitute is used.";

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kLineColour{48, 58, 80, 255};
constexpr Color kPale{203, 212, 238, 255};
constexpr Color kAmber{255, 211, 78, 255};

// Letter key codes run in alphabetical order, so R is 17 past A.
constexpr int kKeyR = hostlib::KEY_A + ('R' - 'A');

constexpr Rectangle kPlayBox{380, 150, 220, 62};
constexpr Rectangle kSelectBox{380, 222, 220, 48};

// Left and top edges count as inside, right and bottom edges do not: the PLAY box at x 380 and
// width 220 takes 380 to 599.
bool inside(Rectangle r, int x, int y) {
    return float(x) >= r.x && float(x) < r.x + r.width && float(y) >= r.y &&
           float(y) < r.y + r.height;
}

// The text after the last '.', that dot included, is ".gba" in any case.
bool names_gba(const char* path) {
    // A dot in a directory name does no harm: "a.b/game" yields ".b/game", which fails the
    // comparison.
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    return dot && ::strcasecmp(dot, ".gba") == 0;
}

// Runs one launcher visit per run() call. Each frame handles a pending first prompt, then dropped
// files, then keys and gamepad, then drawing, which also handles the mouse. play() and quit() do
// not leave the loop themselves: they store a result and raise exit_requested, so the current
// frame is still finished before the window closes.
class RayguiBackend final : public LauncherBackend {
public:
    explicit RayguiBackend(const LauncherSeams& seams) : seams_(seams) {}
    LauncherResult run(const LauncherRequest* request) override;

private:
    // One visit: what the frame loop reads and sets besides the state.
    struct Visit {
        // Both references point at locals of run(), so a Visit must not outlive that call.
        const LauncherRequest& request;
        LauncherState& state;
        std::string skip_path;
        std::string bios;
        LauncherResult result;
        bool exit_requested = false;
    };

    void load_art(LauncherState& state, const char* art_path);
    void frame(Visit& v);
    void take_input(Visit& v);
    void draw(Visit& v);
    void draw_checkbox(Visit& v);
    void play(Visit& v);
    void quit(Visit& v);
    void toggle_skip(Visit& v);

    LauncherSeams seams_;
};

LauncherResult RayguiBackend::run(const LauncherRequest* request_in) {
    // A null request acts as one with every field at its default. The struct is copied, but its
    // path pointers still refer to the caller's text.
    const LauncherRequest request = request_in ? *request_in : LauncherRequest{};
    LauncherState state;
    state.request = launcher_rom_request();
    state.base_path = request.base_path ? request.base_path : ".";
    state.dialogs = seams_.dialogs;
    Visit v{request,
            state,
            config_path_beside(state.base_path, kSkipFile),
            request.bios_path ? request.bios_path : "",
            {},
            false};

    // Read before the early Play below, which depends on it; the same value is the checkbox's
    // first state.
    state.skip = read_skip_flag(v.skip_path);
    const std::string remembered =
        trim_blanks(read_text_file(config_path_beside(state.base_path, "rom.cfg")));
    // Play without a window needs a remembered path that still passes the file check and the skip
    // flag on. If either fails the window opens with no ROM taken yet, even when the remembered
    // file is good.
    if (!remembered.empty() && verify_selected_file(remembered, state.request).ok && state.skip)
        return LauncherResult{LauncherResult::kPlay, remembered, v.bios};

    RaylibApi& api = *seams_.api;
    const char* title = seams_.title ? seams_.title : "";
    api.InitWindow(kLauncherWidth, kLauncherHeight, title);
    // The result here has status kNone, which lets the caller tell a window that failed to open
    // from a user who quit.
    if (!api.IsWindowReady()) {
        std::fprintf(
            stderr, "[halvane:runtime] launcher: could not open a window; continuing without it\n");
        return LauncherResult{};
    }
    api.SetTargetFPS(60);
    // Has to follow InitWindow, since uploading a texture needs the graphics context that the
    // window creates.
    load_art(state, request.art_path);

    while (!v.exit_requested && !api.WindowShouldClose())
        frame(v);

    // The texture goes first because CloseWindow destroys the context it belongs to.
    if (state.art.id != 0)
        api.UnloadTexture(state.art);
    api.CloseWindow();
    // The loop can also end through the window's own close request, where neither play() nor
    // quit() has stored a result; that counts as Quit.
    if (!v.exit_requested)
        return LauncherResult{LauncherResult::kQuit, "", ""};
    return v.result;
}

void RayguiBackend::load_art(LauncherState& state, const char* art_path) {
    LauncherHost& host = *seams_.host;
    std::string path = art_path && *art_path
                           ? std::string(art_path)
                           : std::string(host.GetApplicationDirectory()) + kArtFile;
    Image image = host.LoadImage(path.c_str());
    // A ".tga" path that does not load is tried once more as ".png": "box.tga" becomes "box.png".
    // The size test keeps size() - 4 from wrapping on short paths.
    if (!image.data && path.size() >= 4 && path.compare(path.size() - 4, 4, ".tga") == 0) {
        path.replace(path.size() - 4, 4, ".png");
        image = host.LoadImage(path.c_str());
    }
    // state.art keeps id 0, which makes draw() show the title in place of the picture.
    if (!image.data)
        return;
    state.art = seams_.api->LoadTextureFromImage(image);
    // The pixels now live in the texture, so the copy in main memory can be released.
    host.UnloadImage(image);
}

void RayguiBackend::frame(Visit& v) {
    LauncherState& s = v.state;
    if (v.request.prompt_for_rom && !s.rom_ready && !s.first_prompt_done) {
        // Unforced, so the remembered path gets its chance before a dialog.
        launcher_choose_rom(s, false);
        seams_.host->SetWindowFocused();
        // Set whatever the outcome; otherwise a cancelled or refused choice would bring the prompt
        // back on the next frame.
        s.first_prompt_done = true;
    }
    LauncherHost& host = *seams_.host;
    if (host.IsFileDropped()) {
        const FilePathList files = host.LoadDroppedFiles();
        for (unsigned i = 0; i < files.count; ++i) {
            // The first path with the right ending is taken and the rest of the drop is ignored,
            // even if the file check then refuses that one.
            if (names_gba(files.paths[i])) {
                launcher_select_rom(s, files.paths[i]);
                break;
            }
        }
        // Comes after the loop because the paths belong to this list. It also clears the library's
        // drop flag, without which the same drop would be handled again next frame.
        host.UnloadDroppedFiles(files);
    }
    take_input(v);
    seams_.api->BeginDrawing();
    draw(v);
    seams_.api->EndDrawing();
}

void RayguiBackend::take_input(Visit& v) {
    RaylibApi& api = *seams_.api;
    LauncherState& s = v.state;
    // Reads the focus when called, so a focus move earlier in the same frame decides what is
    // confirmed. PLAY without a ROM does nothing.
    auto act = [&] {
        if (s.focus == 0) {
            if (s.rom_ready)
                play(v);
        } else if (s.focus == 1) {
            launcher_choose_rom(s, true);
        } else {
            toggle_skip(v);
        }
    };
    if (api.IsKeyPressed(hostlib::KEY_LEFT) || api.IsKeyPressed(hostlib::KEY_RIGHT) ||
        api.IsKeyPressed(hostlib::KEY_TAB))
        s.focus = (s.focus + 1) % 3;
    if (api.IsKeyPressed(kKeyR)) {
        launcher_choose_rom(s, true);
        seams_.host->SetWindowFocused();
    }
    if (api.IsKeyPressed(hostlib::KEY_ESCAPE))
        quit(v);
    if (api.IsKeyPressed(hostlib::KEY_ENTER) || api.IsKeyPressed(hostlib::KEY_SPACE))
        act();

    // Keyboard handling is finished by this point, so leaving early skips just the gamepad.
    if (!api.IsGamepadAvailable(0))
        return;
    LauncherHost& host = *seams_.host;
    if (host.IsGamepadButtonPressed(0, hostlib::GAMEPAD_BUTTON_LEFT_FACE_LEFT) ||
        host.IsGamepadButtonPressed(0, hostlib::GAMEPAD_BUTTON_LEFT_FACE_RIGHT))
        s.focus = (s.focus + 1) % 3;
    if (host.IsGamepadButtonPressed(0, hostlib::GAMEPAD_BUTTON_RIGHT_FACE_DOWN))
        act();
    if (host.IsGamepadButtonPressed(0, hostlib::GAMEPAD_BUTTON_RIGHT_FACE_RIGHT))
        launcher_choose_rom(s, true);
    if (host.IsGamepadButtonPressed(0, hostlib::GAMEPAD_BUTTON_RIGHT_FACE_UP))
        quit(v);
}

void RayguiBackend::draw(Visit& v) {
    RaylibApi& api = *seams_.api;
    LauncherHost& host = *seams_.host;
    LauncherState& s = v.state;
    const char* title = seams_.title ? seams_.title : "";

    api.ClearBackground(Color{7, 11, 20, 255});
    api.DrawLineEx({360, 0}, {360, 480}, 1.0f, kLineColour);
    const ArtBox box =
        s.art.id != 0 ? launcher_art_box(s.art.width, s.art.height) : launcher_art_box(0, 0);
    // The frame is the picture's box grown by 10 on each side: x 20 - 10 = 10 and width 320 + 20 =
    // 340.
    const Rectangle frame{10, box.top - 10, 340, box.height + 20};
    api.DrawRectangleRounded(frame, 0.1f, 8, Color{26, 31, 46, 255});
    host.DrawRectangleRoundedLinesEx(frame, 0.1f, 8, 1.0f, kLineColour);
    if (s.art.id != 0) {
        api.DrawTexturePro(s.art, {0, 0, float(s.art.width), float(s.art.height)},
                           {20, box.top, 320, box.height}, {0, 0}, 0.0f, kWhite);
    } else {
        const std::vector<std::string> lines = wrap_text(api, title, 300, 30);
        // Centres the block of 36-pixel lines in the box. Without art the box is about 370.5 high
        // with its top near 54.7, so two lines start at 54.7 + (370.5 - 72) / 2, about 204.
        float y = box.top + (box.height - float(lines.size()) * 36.0f) / 2.0f;
        for (const std::string& line : lines) {
            const int x = int(20.0f + float(320 - api.MeasureText(line.c_str(), 30)) / 2.0f);
            api.DrawText(line.c_str(), x, int(y), 30, kPale);
            y += 36.0f;
        }
    }
    api.DrawText(title, 380, 58, 20, kWhite);
    if (s.rom_ready)
        api.DrawText(s.rom.c_str(), 380, 105, 14, Color{120, 235, 171, 255});
    else
        api.DrawText("Choose your clean cartridge dump (.gba).", 380, 105, 16, kAmber);

    draw_launcher_button(api, host, kPlayBox, "PLAY", 20, s.rom_ready, s.focus == 0);
    draw_launcher_button(api, host, kSelectBox, "SELECT ROM", 16, true, s.focus == 1);
    // Clicks are tested against the same boxes the buttons were just drawn with. A click leaves
    // the keyboard focus where it was.
    if (api.IsMouseButtonPressed(hostlib::MOUSE_BUTTON_LEFT)) {
        const int mx = api.GetMouseX(), my = api.GetMouseY();
        if (inside(kPlayBox, mx, my) && s.rom_ready) {
            play(v);
        } else if (inside(kSelectBox, mx, my)) {
            launcher_choose_rom(s, true);
            host.SetWindowFocused();
        }
    }
    if (s.focus == 2)
        api.DrawRectangleLinesEx({375, 317, 34, 34}, 1.0f, kPale);
    draw_checkbox(v);
    if (!s.status.empty())
        api.DrawText(s.status.c_str(), 380, 288, 12, kAmber);

    const std::vector<std::string> notice = wrap_text(api, kNotice, 300, 12);
    // Anchored at the bottom: three lines start at 470 - 45 = 425, and the last line sits at 455
    // however many there are.
    int y = 470 - int(notice.size()) * 15;
    for (const std::string& line : notice) {
        api.DrawText(line.c_str(), 380, y, 12, Color{110, 120, 148, 255});
        y += 15;
    }
}

// The control set's style, lock and table are process-wide: the checkbox
// borrows them for its one call.
void RayguiBackend::draw_checkbox(Visit& v) {
    using namespace gui;
    RaylibApi* const old_api = GuiGetApi();
    const bool was_locked = GuiIsLocked();
    const int old_size = GuiGetStyle(DEFAULT, TEXT_SIZE);
    // Setting a text colour on DEFAULT spreads to the other controls in raygui, so every control's
    // colour is saved, not just the two written below.
    int old_colours[kGuiControls];
    for (int c = 0; c < kGuiControls; ++c)
        old_colours[c] = GuiGetStyle(c, TEXT_COLOR_NORMAL);

    GuiSetApi(seams_.api);
    // A locked control ignores the mouse, so a lock left by other users of the control set would
    // freeze the checkbox.
    GuiUnlock();
    GuiSetStyle(DEFAULT, TEXT_SIZE, 14);
    // Colours are packed as 0xRRGGBBAA; this one exceeds the positive int range, hence the cast to
    // the style's type.
    GuiSetStyle(DEFAULT, TEXT_COLOR_NORMAL, int(0x848FADFFu));
    GuiSetStyle(CHECKBOX, TEXT_COLOR_NORMAL, int(0x848FADFFu));
    bool checked = v.state.skip;
    const int clicked =
        GuiCheckBox({380, 322, 24, 24}, "Skip this screen on launch when ready", &checked);

    // DEFAULT is restored first and spreads again, then the later passes put back each control's
    // own colour.
    for (int c = 0; c < kGuiControls; ++c)
        GuiSetStyle(c, TEXT_COLOR_NORMAL, old_colours[c]);
    GuiSetStyle(DEFAULT, TEXT_SIZE, old_size);
    if (was_locked)
        GuiLock();
    GuiSetApi(old_api);

    // The file is written on a real change, not on every frame the checkbox is drawn.
    if (clicked && checked != v.state.skip) {
        v.state.skip = checked;
        write_text_file(v.skip_path, checked ? "1" : "0");
    }
}

void RayguiBackend::play(Visit& v) {
    v.result = LauncherResult{LauncherResult::kPlay, v.state.rom, v.bios};
    v.exit_requested = true;
}

void RayguiBackend::quit(Visit& v) {
    v.result = LauncherResult{LauncherResult::kQuit, "", ""};
    v.exit_requested = true;
}

// Keyboard and gamepad route to the same flag and file as a click on the checkbox. Writing at once
// keeps the choice even if the visit ends in Quit.
void RayguiBackend::toggle_skip(Visit& v) {
    v.state.skip = !v.state.skip;
    write_text_file(v.skip_path, v.state.skip ? "1" : "0");
}

} // namespace

std::unique_ptr<LauncherBackend> make_launcher_backend(const LauncherSeams& seams) {
    return std::make_unique<RayguiBackend>(seams);
}

} // namespace halvane
