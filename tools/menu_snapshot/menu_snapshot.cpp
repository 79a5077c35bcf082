/*
 * Builds a fixed sample menu and renders a menu model to pixels in memory. The model is filled
 * through two small helpers, one making a row with common defaults and one filing it under a
 * section. Drawing opens a real window, paints a single frame with the overlay and menu engine,
 * copies the GL back buffer before it is presented, then closes the window. The copied picture is
 * turned upright and stripped of alpha for the caller.
 */
#include "menu_snapshot/menu_snapshot.hpp"

#include "host/backend/raylib_api.hpp"
#include "host/hostlib/testing.hpp"
#include "host/overlay/menu_engines.hpp"
#include "host/overlay/raylib_overlay.hpp"

#include <epoxy/gl.h>

#include <cstring>

namespace halvane {
namespace {

const char* const kColours[] = {"Plain", "Warm", "Handheld"};

MenuItem row(MenuItemKind kind, const char* label) {
    MenuItem item{};
    item.kind = kind;
    item.label = label;
    item.enabled = 1;
    item.visible = 1;
    item.step = 1.0f;
    return item;
}

// The section is set on a by-value copy, so the caller's row stays unchanged and the pointer
// handed on is good only during this call.
void add(MenuModel& m, MenuItem item, std::int32_t section) {
    item.section = section;
    menu_add_item(&m, &item);
}

} // namespace

MenuModel sample_menu() {
    MenuModel m;
    std::memset(&m, 0, sizeof m);
    m.sections[0] = "Display";
    m.sections[1] = "Audio";
    m.sections[2] = "Savestates";
    m.section_count = 3;
    MenuItem blend = row(MenuItemKind::Toggle, "Frame blending");
    blend.value = 1;
    add(m, blend, 0);
    MenuItem scale = row(MenuItemKind::Int, "Window scale");
    scale.min = 1;
    scale.max = 6;
    scale.value = 3;
    add(m, scale, 0);
    // No minimum is set, so the row keeps the one row() left it with.
    MenuItem ghost = row(MenuItemKind::Float, "Ghosting");
    ghost.max = 1;
    ghost.fvalue = 0.4f;
    add(m, ghost, 0);
    MenuItem hidden = row(MenuItemKind::Toggle, "Hidden row");
    hidden.visible = 0;
    add(m, hidden, 0);
    MenuItem colour = row(MenuItemKind::Choice, "Colours");
    colour.options = kColours;
    colour.option_count = 3;
    colour.value = 1;
    add(m, colour, 0);
    MenuItem locked = row(MenuItemKind::Int, "Fast-forward (locked)");
    locked.min = 2;
    locked.max = 10;
    locked.value = 4;
    locked.enabled = 0;
    add(m, locked, 0);
    add(m, row(MenuItemKind::Action, "Reset display"), 0);
    add(m, row(MenuItemKind::Toggle, "Mute"), 1);
    menu_open(&m);
    m.in_section = 1;
    m.cursor = 1;
    menu_set_note(&m, "Changes apply at once");
    menu_set_message(&m, "Saved", "Slot 1");
    menu_set_fade(&m, 0.6f, 1.0f);
    return m;
}

bool draw_menu_snapshot(const MenuModel& model, int width, int height, MenuSnapshot* out) {
    RaylibApi& api = *default_raylib_api();
    api.InitWindow(width, height, "menu snapshot");
    if (!api.IsWindowReady())
        return false;
    // The window may not have the requested size, so layout, readback and the reported dimensions
    // all use the size it really got.
    const int w = api.GetScreenWidth(), h = api.GetScreenHeight();
    api.BeginDrawing();
    api.ClearBackground(Color{90, 140, 90, 255}); // a stand-in for the game picture
    RaylibOverlay overlay(api, w, h, 240, 160, HostViewRect{0, 0, w, h, 0}, 3.78f, HostInsets{}, 0);
    RayguiMenuEngine().draw(overlay, model);
    // raylib batches its draws, so pending ones must reach GL before the pixels are read.
    hostlib::flush_drawing();
    std::vector<unsigned char> raw(std::size_t(w) * h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // No padding between rows, as the w * h * 4 buffer assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    // This swaps the buffers, after which the back buffer's contents are undefined, so the read
    // has to come first.
    api.EndDrawing();
    api.CloseWindow();
    out->width = w;
    out->height = h;
    out->rgb.assign(std::size_t(w) * h * 3, 0);
    // GL returns the bottom row first. At h = 640, output row 0 comes from raw row 639, and three
    // of each pixel's four bytes are kept.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                out->rgb[(std::size_t(y) * w + x) * 3 + c] =
                    raw[(std::size_t(h - 1 - y) * w + x) * 4 + c];
    return true;
}

} // namespace halvane
