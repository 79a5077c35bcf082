// The in-game settings and savestate menu: fills the shell's MenuModel with
// the backend's live values, turns key presses into navigation once per frame,
// writes each changed row through the backend and shows what the backend then
// reports. All state lives in the model; saving and loading states and
// persisting the settings happen outside, through `save_request`,
// `load_request` and `on_changed`.
#pragma once

#include <cstdint>

namespace halvane {

class WindowBackend;
struct HostFrameInput;
struct MenuModel;
struct MenuNavResult;
struct MenuPointer;

// Kept per row in the model's `item_ids`; 0 marks rows added by others.
enum class PauseItemId : std::uint8_t {
    Fullscreen = 1,
    WindowScale = 2,
    LinearFilter = 3,
    SharpScaling = 4,
    ShowFps = 5,
    LcdGhosting = 6,
    FrameInterp = 7,
    EdgeSmoothing = 8,
    Lcd = 9,
    PixelGrid = 10,
    GridOpacity = 11,
    LcdBoost = 12,
    LcdDither = 13,
    LcdDeband = 14,
    AudioEnabled = 15,
    Volume = 16,
    Resume = 17,
    View = 18,
    Slot = 19,
    SaveState = 20,
    LoadState = 21,
    FastForward = 22,
};

// Refills the rows and sections from the backend, then runs the game's
// `extend`; callbacks, `view_available`, `save_slot`, both requests and
// `prev_keys` survive.
void build_pause_menu(MenuModel* model, WindowBackend* backend);
void pause_menu_open(MenuModel* model, WindowBackend* backend);
void pause_menu_close(MenuModel* model);
void pause_menu_toggle(MenuModel* model, WindowBackend* backend);
// Once per presented frame, open or closed: key edges of `raw_keys`, the note
// and message timers, then `Menu::frame`.
void pause_menu_tick(MenuModel* model, WindowBackend* backend, const HostFrameInput* input,
                     const MenuPointer* pointer);
// One result of a menu operation: an activation or a changed row.
void pause_menu_apply(MenuModel* model, WindowBackend* backend, const MenuNavResult* result);
// Explains why sharp scaling, when on, cannot act in the current window.
void pause_menu_sharp_note(WindowBackend* backend, MenuModel* model);

} // namespace halvane
