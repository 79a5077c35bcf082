// The pause menu against a recording backend: the content it builds, what each
// changed row writes and shows afterwards, activations, key ticks and the
// sharp-scaling notes.
#include "host/pause/pause_menu.hpp"

#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/host/menu/menu_builder.hpp"
#include "tests/host/pause/fake_backend.hpp"

namespace halvane {
namespace {

using test::FakeBackend;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Id = PauseItemId;

// Key bits as the tests name them, with a set bit meaning held. tick() inverts them for the wire,
// so kA alone becomes 0x3FF & ~1 = 0x3FE.
constexpr std::uint16_t kA = 1u << 0, kB = 1u << 1, kDown = 1u << 7;

// A model without rows or sections of the pause menu; the tests add hooks and slots to it and then
// let build_pause_menu or pause_menu_open fill it.
MenuModel shell_model() {
    return test::MenuBuilder().build();
}

// Searches the live rows up to item_count and answers the first match, or -1. Rows beyond the
// count are ignored even if they still carry an id.
std::int32_t row_with_id(const MenuModel& m, Id id) {
    for (std::int32_t i = 0; i < m.item_count; ++i)
        if (m.item_ids[i] == static_cast<std::uint8_t>(id))
            return i;
    return -1;
}

// Keeps the rows in menu order, so ElementsAre checks their order as well as their text. A null
// label becomes "", since a std::string cannot be built from a null pointer.
std::vector<std::string> labels_of_section(const MenuModel& m, std::int32_t section) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < m.item_count; ++i)
        if (m.items[i].section == section)
            out.emplace_back(m.items[i].label ? m.items[i].label : "");
    return out;
}

// Copies the names into strings so that the matchers compare text instead of pointer values.
std::vector<std::string> section_names(const MenuModel& m) {
    return {m.sections, m.sections + m.section_count};
}

// Names a changed row and leaves the activated field at its default, so pause_menu_apply sees a
// change without an activation.
MenuNavResult changed(std::int32_t row) {
    MenuNavResult r;
    r.changed = row;
    return r;
}

// Gives the row with `id` a new value and applies the change; answers the row.
std::int32_t change_row(MenuModel& m, WindowBackend& b, Id id, std::int32_t value,
                        float fvalue = 0.0f) {
    // ASSERT_ macros need a function returning void, and this one returns the row. The check is
    // therefore non-fatal, and the early return keeps -1 from being used as an index into items.
    const std::int32_t row = row_with_id(m, id);
    EXPECT_GE(row, 0) << "no row with id " << static_cast<int>(id);
    if (row < 0)
        return row;
    // Stores the new value the way navigation would have left it before the apply. It skips the
    // row's own range, which lets a test hand over 105 for a volume row that ends at 100. Float
    // rows read fvalue, the other kinds read value.
    m.items[row].value = value;
    m.items[row].fvalue = fvalue;
    const MenuNavResult r = changed(row);
    pause_menu_apply(&m, &b, &r);
    return row;
}

MenuNavResult activated(std::int32_t row) {
    MenuNavResult r;
    r.activated = row;
    return r;
}

// Records what a change callback saw; may replace the note.
struct ChangeLog {
    int calls = 0;
    MenuNavResult last;
    std::string note_seen;
    const char* replace_note = nullptr;
    MenuModel* model = nullptr;

    // Static because on_changed is a plain function pointer; the log itself travels in ctx.
    static std::int32_t callback(void* ctx, WindowBackend*, const MenuNavResult* r) {
        auto* self = static_cast<ChangeLog*>(ctx);
        ++self->calls;
        self->last = *r;
        // Copied before the note can be replaced, so it holds what pause_menu_apply had put there
        // ahead of the call.
        self->note_seen = self->model->note;
        if (self->replace_note)
            menu_set_note(self->model, self->replace_note);
        return 0;
    }
    // Keeps the addresses of the log and the model, so both must stay in place while changes are
    // applied. Assigning a fresh shell_model() to the model drops the hook, so install after such
    // an assignment. Building the menu keeps it.
    void install(MenuModel& m) {
        model = &m;
        m.on_changed = &ChangeLog::callback;
        m.on_changed_ctx = this;
    }
};

// ---- content ----

TEST(PauseMenuContent, FiveSectionsInTableOrderWithLiveValues) {
    // The values are chosen so that a row showing a fixed value would fail. Ghosting at 0.5 is
    // also a case of its own: the backend holds a float, but the row is a toggle and must show 1.
    FakeBackend b;
    b.v.fullscreen = 1;
    b.v.scale = 5;
    b.v.linear = true;
    b.v.fps = true;
    b.v.fx.ghosting = 0.5f;
    b.v.fx.lcd = true;
    b.v.fx.boost = 2.5f;
    b.v.fx.deband = 6.0f;
    b.v.audio_on = false;
    b.v.volume = 35;
    b.v.ff = 6;
    MenuModel m = shell_model();
    // save_slot counts from 1 while the Slot row holds an option index from 0, so slot 4 is
    // expected as value 3 below.
    m.save_slot = 4;
    build_pause_menu(&m, &b);

    EXPECT_THAT(section_names(m),
                ElementsAre("Display", "Graphics", "Audio", "Save states", "Assist"));
    EXPECT_THAT(labels_of_section(m, 0), ElementsAre("Fullscreen", "Window scale", "Linear filter",
                                                     "Sharp scaling", "Show FPS"));
    EXPECT_THAT(labels_of_section(m, 1),
                ElementsAre("LCD ghosting (frame blending)", "Frame interpolation (experimental)",
                            "Edge smoothing", "LCD", "Pixel grid", "Grid opacity", "LCD boost",
                            "LCD dither", "LCD deband"));
    EXPECT_THAT(labels_of_section(m, 2), ElementsAre("Audio", "Volume"));
    EXPECT_THAT(labels_of_section(m, 3),
                ElementsAre("Slot", "Save state", "Load state", "Resume game"));
    EXPECT_THAT(labels_of_section(m, 4), ElementsAre("Fast-forward speed"));
    // Five, nine, two, four and one rows from the sections above add up to 21, the count that
    // later tests use as the first free row.
    EXPECT_EQ(m.item_count, 21);

    struct Expect {
        Id id;
        MenuItemKind kind;
        float min, max, step;
        std::int32_t value;
        float fvalue;
    };
    // Listed in menu order, since entry i is compared with row i. Float rows carry their number in
    // fvalue and leave value at 0; the other kinds do the reverse. Values not set above, such as
    // the grid opacity of 0.4, come from the fake backend's defaults.
    const Expect rows[] = {
        {Id::Fullscreen, MenuItemKind::Choice, 0, 0, 1, 1, 0},
        {Id::WindowScale, MenuItemKind::Int, 1, 8, 1, 5, 0},
        {Id::LinearFilter, MenuItemKind::Toggle, 0, 0, 1, 1, 0},
        {Id::SharpScaling, MenuItemKind::Toggle, 0, 0, 1, 0, 0},
        {Id::ShowFps, MenuItemKind::Toggle, 0, 0, 1, 1, 0},
        {Id::LcdGhosting, MenuItemKind::Toggle, 0, 0, 1, 1, 0},
        {Id::FrameInterp, MenuItemKind::Toggle, 0, 0, 1, 0, 0},
        {Id::EdgeSmoothing, MenuItemKind::Toggle, 0, 0, 1, 0, 0},
        {Id::Lcd, MenuItemKind::Toggle, 0, 0, 1, 1, 0},
        {Id::PixelGrid, MenuItemKind::Toggle, 0, 0, 1, 0, 0},
        {Id::GridOpacity, MenuItemKind::Float, 0, 1, 0.05f, 0, 0.4f},
        {Id::LcdBoost, MenuItemKind::Float, 1, 3, 0.05f, 0, 2.5f},
        {Id::LcdDither, MenuItemKind::Float, 0, 2, 0.05f, 0, 1.0f},
        {Id::LcdDeband, MenuItemKind::Float, 0, 16, 1, 0, 6.0f},
        {Id::AudioEnabled, MenuItemKind::Toggle, 0, 0, 1, 0, 0},
        {Id::Volume, MenuItemKind::Int, 0, 100, 5, 35, 0},
        {Id::Slot, MenuItemKind::Choice, 0, 0, 1, 3, 0},
        {Id::SaveState, MenuItemKind::Action, 0, 0, 1, 0, 0},
        {Id::LoadState, MenuItemKind::Action, 0, 0, 1, 0, 0},
        {Id::Resume, MenuItemKind::Action, 0, 0, 1, 0, 0},
        {Id::FastForward, MenuItemKind::Int, 2, 10, 1, 6, 0},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Expect& e = rows[i];
        SCOPED_TRACE("row " + std::to_string(i));
        // Fatal on purpose: once the order has shifted, comparing the remaining rows would only
        // add misleading failures.
        ASSERT_EQ(m.item_ids[i], static_cast<std::uint8_t>(e.id));
        const MenuItem& item = m.items[i];
        EXPECT_EQ(item.kind, e.kind);
        EXPECT_TRUE(item.enabled && item.visible);
        EXPECT_FLOAT_EQ(item.min, e.min);
        EXPECT_FLOAT_EQ(item.max, e.max);
        EXPECT_FLOAT_EQ(item.step, e.step);
        EXPECT_EQ(item.value, e.value);
        EXPECT_FLOAT_EQ(item.fvalue, e.fvalue);
    }
    const MenuItem& fullscreen = m.items[row_with_id(m, Id::Fullscreen)];
    // The count must hold before options[2] is read, so this check ends the test on a mismatch.
    // The same goes for the slot options below.
    ASSERT_EQ(fullscreen.option_count, 3);
    EXPECT_STREQ(fullscreen.options[2], "Fullscreen");
    const MenuItem& slot = m.items[row_with_id(m, Id::Slot)];
    ASSERT_EQ(slot.option_count, 9);
    EXPECT_STREQ(slot.options[0], "1");
    EXPECT_STREQ(slot.options[8], "9");
    // The unused tail of the table must be blank too. A leftover id there could be taken for a
    // built-in row if the count were ever wrong.
    for (std::int32_t i = m.item_count; i < kMenuMaxItems; ++i) {
        EXPECT_EQ(m.items[i].kind, MenuItemKind::None);
        EXPECT_EQ(m.item_ids[i], 0);
    }
}

TEST(PauseMenuContent, WithoutShaderEffectsGraphicsHasTwoRows) {
    FakeBackend b;
    // Clearing this flag drops the seven Graphics rows from "Edge smoothing" to "LCD deband",
    // which leaves 21 - 7 = 14 rows. The section itself stays, so the later sections keep their
    // indices.
    b.v.caps.flags[4] = false;
    MenuModel m = shell_model();
    build_pause_menu(&m, &b);
    EXPECT_THAT(section_names(m),
                ElementsAre("Display", "Graphics", "Audio", "Save states", "Assist"));
    EXPECT_THAT(labels_of_section(m, 1),
                ElementsAre("LCD ghosting (frame blending)", "Frame interpolation (experimental)"));
    EXPECT_EQ(m.item_count, 14);
}

// One combination of reader, availability and reported mode. The shown value is compared only when
// the row is expected.
struct ViewCase {
    const char* name;
    bool has_get_view;
    bool available;
    std::int32_t mode;
    bool row_expected;
    std::int32_t shown;
};

// Reads the mode through view_ctx, which lets each case supply its own number without a global.
std::int32_t view_of(void* ctx) {
    return *static_cast<std::int32_t*>(ctx);
}

TEST(PauseMenuContent, ViewRowOnlyWithReaderAndAvailability) {
    // The row needs both a reader and availability. Modes 1 and 2 are shown as they are, while 5
    // and -1 lie outside the options on either side and fall back to index 0.
    const ViewCase cases[] = {
        {"no reader", false, true, 1, false, 0},
        {"not available", true, false, 1, false, 0},
        {"adaptive", true, true, 1, true, 1},
        {"fixed", true, true, 2, true, 2},
        {"five shows native", true, true, 5, true, 0},
        {"minus one shows native", true, true, -1, true, 0},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend b;
        MenuModel m = shell_model();
        // A mutable copy, because view_ctx is a plain void pointer and the case is const. It lives
        // until the end of the iteration, past the build that reads it.
        std::int32_t mode = c.mode;
        m.get_view = c.has_get_view ? &view_of : nullptr;
        m.view_ctx = &mode;
        m.view_available = c.available;
        build_pause_menu(&m, &b);
        const std::int32_t row = row_with_id(m, Id::View);
        // Compares presence with expectation and stops on a mismatch, so the checks below don't
        // index the table with -1.
        ASSERT_EQ(row >= 0, c.row_expected);
        if (!c.row_expected)
            continue;
        EXPECT_EQ(row, 5); // after "Show FPS"
        EXPECT_STREQ(m.items[row].label, "View");
        EXPECT_EQ(m.items[row].section, 0);
        EXPECT_EQ(m.items[row].value, c.shown);
        EXPECT_STREQ(m.items[row].options[0], "Native");
    }
}

// An extend hook that adds one section with one row and counts its calls through ctx.
void add_game_section(void* ctx, MenuModel* m) {
    *static_cast<int*>(ctx) += 1;
    // The name goes in at the old count, and the row takes that same index before the increment.
    // With five built-in sections the name lands at 5, the row gets section 5 and the count
    // becomes 6.
    m->sections[m->section_count] = "Game";
    MenuItem item = test::toggle_row(1);
    item.label = "Game option";
    item.section = m->section_count++;
    menu_add_item(m, &item);
}

// The hook runs once per build and after the built-in rows, so its row is number 21 and the
// indices before it don't move. The row has no built-in id, hence 0 in item_ids.
TEST(PauseMenuContent, ExtendAppendsAfterTheBuiltInSections) {
    FakeBackend b;
    MenuModel m = shell_model();
    int calls = 0;
    m.extend = &add_game_section;
    m.extend_ctx = &calls;
    build_pause_menu(&m, &b);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(m.section_count, 6);
    EXPECT_STREQ(m.sections[5], "Game");
    ASSERT_EQ(m.item_count, 22);
    EXPECT_STREQ(m.items[21].label, "Game option");
    EXPECT_EQ(m.items[21].section, 5);
    EXPECT_EQ(m.item_ids[21], 0);
}

// Does nothing; the rebuild test compares its address to see that the hook was kept.
std::int32_t no_change(void*, WindowBackend*, const MenuNavResult*) {
    return 0;
}

// Fills the model with leftovers of a used menu and with fields owned by the shell, then builds
// again. The first group of checks covers what must be reset, the group starting at on_changed
// what must survive.
TEST(PauseMenuContent, RebuildClearsTheOldMenuAndKeepsTheShellsFields) {
    FakeBackend b;
    MenuModel m = shell_model();
    int sentinel = 0;
    build_pause_menu(&m, &b);
    menu_open(&m);
    // Activating in the section list enters a section, so in_section is true before the rebuild
    // and the later check means something.
    menu_navigate(&m, MenuNav::Activate);
    m.current_section = 3;
    menu_set_note(&m, "old note");
    menu_set_message(&m, "old", "message");
    menu_set_fade(&m, 0.5f, 0.25f);
    m.items[40].kind = MenuItemKind::Toggle; // a stale row past the table
    m.item_ids[40] = 9;
    // The count is raised to 41 so that row 40 looks live; the rebuild has to clear it and not
    // just shrink the count.
    m.item_count = 41;
    m.on_changed = &no_change;
    m.on_changed_ctx = &sentinel;
    m.view_available = 1;
    m.save_slot = 7;
    m.save_request = 2;
    m.load_request = 3;
    // The key word of a held A. It has to survive the build, because a key already down when the
    // menu opens would otherwise look like a new press on the next tick.
    m.prev_keys = 0x3FE;

    build_pause_menu(&m, &b);
    EXPECT_FALSE(m.open);
    EXPECT_FALSE(m.in_section);
    EXPECT_EQ(m.current_section, 0);
    EXPECT_EQ(m.cursor, 0);
    EXPECT_STREQ(m.note, "");
    EXPECT_EQ(m.note_frames, 0);
    EXPECT_EQ(m.message_frames, 0);
    // The neutral fade is no dimming and full opacity, so the two values do not reset to the same
    // number.
    EXPECT_FLOAT_EQ(m.backdrop_dim, 0.0f);
    EXPECT_FLOAT_EQ(m.menu_alpha, 1.0f);
    EXPECT_EQ(m.item_count, 21);
    EXPECT_EQ(m.items[40].kind, MenuItemKind::None);
    // A cleared row is not a zeroed one: it is enabled, visible and has a step of 1. Wiping the
    // table with zero bytes would break these defaults.
    EXPECT_TRUE(m.items[40].enabled && m.items[40].visible);
    EXPECT_FLOAT_EQ(m.items[40].step, 1.0f);
    EXPECT_EQ(m.item_ids[40], 0);
    EXPECT_EQ(m.on_changed, &no_change);
    EXPECT_EQ(m.on_changed_ctx, &sentinel);
    EXPECT_EQ(m.view_available, 1);
    EXPECT_EQ(m.save_slot, 7);
    EXPECT_EQ(m.save_request, 2);
    EXPECT_EQ(m.load_request, 3);
    EXPECT_EQ(m.prev_keys, 0x3FE);
    // The slot kept from before, 7, is read again for the new row and appears as index 6.
    EXPECT_EQ(m.items[row_with_id(m, Id::Slot)].value, 6);
    EXPECT_THAT(b.v.writes, IsEmpty()); // building only reads
}

// Opening builds the menu anew, so a change made in the backend while it was closed appears
// without any refresh call.
TEST(PauseMenuContent, OpenToggleAndClose) {
    FakeBackend b;
    MenuModel m = shell_model();
    pause_menu_open(&m, &b);
    EXPECT_TRUE(m.open);
    EXPECT_FALSE(m.in_section);
    EXPECT_EQ(m.item_count, 21);
    pause_menu_toggle(&m, &b);
    EXPECT_FALSE(m.open);
    b.v.volume = 55; // the next opening shows the live value
    pause_menu_toggle(&m, &b);
    EXPECT_TRUE(m.open);
    EXPECT_EQ(m.items[row_with_id(m, Id::Volume)].value, 55);
    pause_menu_close(&m);
    EXPECT_FALSE(m.open);
}

// ---- applying a changed row ----

struct ApplyCase {
    const char* name;
    Id id;
    std::int32_t value;
    float fvalue;
    // Prepares the backend before the menu is built, so the row starts from this state. Null keeps
    // the fake's defaults.
    void (*setup)(test::FakeValues&);
    // The exact backend calls in order; an extra or a missing call fails the case.
    std::vector<std::string> writes;
    std::int32_t shown; // the row's value afterwards (Float rows: ignored)
    float fshown;       // the row's fvalue afterwards (Float rows only)
};

// Puts the backend in a fullscreen mode, in which the fake keeps its window scale when asked to
// step it.
void fullscreen(test::FakeValues& v) {
    v.fullscreen = 2;
}
void linear_on(test::FakeValues& v) {
    v.linear = true;
}
void sharp_on(test::FakeValues& v) {
    v.fx.sharp_scaling = true;
}

TEST(PauseMenuApply, EachRowWritesThroughTheBackendAndShowsItsAnswer) {
    // Rows pass on what was chosen and then show what the backend holds. Window scale is sent as a
    // difference: from 3 to 5 writes a step of 2. In fullscreen the step of 1 changes nothing, so
    // the row returns to 3. A volume of 105 is written unclamped and comes back as 100.
    const ApplyCase cases[] = {
        {"fullscreen", Id::Fullscreen, 2, 0, nullptr, {"set_fullscreen_mode 2"}, 2, 0},
        {"window scale windowed", Id::WindowScale, 5, 0, nullptr, {"step_window_scale 2"}, 5, 0},
        {"window scale in fullscreen snaps back",
         Id::WindowScale,
         4,
         0,
         fullscreen,
         {"step_window_scale 1"},
         3,
         0},
        {"linear filter", Id::LinearFilter, 1, 0, nullptr, {"set_linear_filter 1"}, 1, 0},
        {"sharp scaling turns linear off first",
         Id::SharpScaling,
         1,
         0,
         linear_on,
         {"set_linear_filter 0", "set_settings"},
         1,
         0},
        {"sharp scaling without linear", Id::SharpScaling, 1, 0, nullptr, {"set_settings"}, 1, 0},
        {"sharp scaling off keeps linear",
         Id::SharpScaling,
         0,
         0,
         sharp_on,
         {"set_settings"},
         0,
         0},
        {"show fps", Id::ShowFps, 1, 0, nullptr, {"set_show_fps 1"}, 1, 0},
        {"ghosting", Id::LcdGhosting, 1, 0, nullptr, {"set_settings"}, 1, 0},
        {"frame interpolation", Id::FrameInterp, 1, 0, nullptr, {"set_settings"}, 1, 0},
        {"edge smoothing", Id::EdgeSmoothing, 1, 0, nullptr, {"set_settings"}, 1, 0},
        {"lcd", Id::Lcd, 1, 0, nullptr, {"set_settings"}, 1, 0},
        {"pixel grid", Id::PixelGrid, 1, 0, nullptr, {"set_settings"}, 1, 0},
        {"grid opacity", Id::GridOpacity, 0, 0.65f, nullptr, {"set_settings"}, 0, 0.65f},
        {"lcd boost", Id::LcdBoost, 0, 2.2f, nullptr, {"set_settings"}, 0, 2.2f},
        {"lcd dither", Id::LcdDither, 0, 0.35f, nullptr, {"set_settings"}, 0, 0.35f},
        {"lcd deband", Id::LcdDeband, 0, 9.0f, nullptr, {"set_settings"}, 0, 9.0f},
        {"audio", Id::AudioEnabled, 0, 0, nullptr, {"set_enabled 0"}, 0, 0},
        {"volume clamped by the backend", Id::Volume, 105, 0, nullptr, {"set_volume 105"}, 100, 0},
        {"fast-forward clamped by the backend",
         Id::FastForward,
         12,
         0,
         nullptr,
         {"set_fast_forward_multiplier 12"},
         10,
         0},
        {"slot", Id::Slot, 8, 0, nullptr, {}, 8, 0},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend b;
        if (c.setup)
            c.setup(b.v);
        MenuModel m = shell_model();
        // Opened after the setup, because the rows take their starting values from the backend
        // during the build.
        pause_menu_open(&m, &b);
        const std::int32_t row = change_row(m, b, c.id, c.value, c.fvalue);
        ASSERT_GE(row, 0);
        // The expected calls sit in a vector of varying length, which ElementsAreArray accepts.
        // The slot case has an empty one: it touches the model and not the backend.
        EXPECT_THAT(b.v.writes, ElementsAreArray(c.writes));
        // The kind decides which field counts. A Float row's answer is in fvalue, so its value is
        // not compared.
        if (m.items[row].kind == MenuItemKind::Float)
            EXPECT_FLOAT_EQ(m.items[row].fvalue, c.fshown);
        else
            EXPECT_EQ(m.items[row].value, c.shown);
        EXPECT_STREQ(m.note, ""); // no change callback, no note
        EXPECT_TRUE(m.open);
    }
}

// The effects are written together through set_settings, so changing one has to start from the
// current settings. Starting from defaults would lose the boost of 1.5 and the lcd flag set here.
TEST(PauseMenuApply, WritesTheNamedEffectAndLeavesTheOthers) {
    FakeBackend b;
    b.v.fx.boost = 1.5f;
    b.v.fx.lcd = true;
    MenuModel m = shell_model();
    build_pause_menu(&m, &b);
    change_row(m, b, Id::PixelGrid, 1);
    EXPECT_TRUE(b.v.fx.pixel_grid);
    EXPECT_TRUE(b.v.fx.lcd);
    EXPECT_FLOAT_EQ(b.v.fx.boost, 1.5f);
    EXPECT_FLOAT_EQ(b.v.fx.grid_alpha, 0.4f);

    // The toggle stands for a float in the backend: on writes 1.0 and off writes 0.0.
    change_row(m, b, Id::LcdGhosting, 1);
    EXPECT_FLOAT_EQ(b.v.fx.ghosting, 1.0f);
    change_row(m, b, Id::LcdGhosting, 0);
    EXPECT_FLOAT_EQ(b.v.fx.ghosting, 0.0f);
}

TEST(PauseMenuApply, SlotBecomesTheSaveSlotClampedToOneToNine) {
    // Each entry is the row value, the resulting save_slot and the value shown afterwards. A row
    // value of 20 means slot 21, which is clamped to 9 and shown as 8; -5 means slot -4, clamped
    // to 1 and shown as 0.
    const std::int32_t cases[][3] = {{8, 9, 8}, {0, 1, 0}, {20, 9, 8}, {-5, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("row value " + std::to_string(c[0]));
        FakeBackend b;
        MenuModel m = shell_model();
        build_pause_menu(&m, &b);
        const std::int32_t row = change_row(m, b, Id::Slot, c[0]);
        EXPECT_EQ(m.save_slot, c[1]);
        EXPECT_EQ(m.items[row].value, c[2]);
    }
}

// A shell's view setting that records each set call and can report a mode other than the one it
// was given.
struct ViewStore {
    std::int32_t mode = 0;
    std::int32_t answer = -100; // what get_view reports; -100: the stored mode
    std::vector<std::int32_t> sets;
    static std::int32_t get(void* ctx) {
        auto* s = static_cast<ViewStore*>(ctx);
        return s->answer == -100 ? s->mode : s->answer;
    }
    static void set(void* ctx, std::int32_t mode) {
        auto* s = static_cast<ViewStore*>(ctx);
        // Recorded whatever get() will report, so a test can tell a call that was made from an
        // answer that was overridden.
        s->sets.push_back(mode);
        s->mode = mode;
    }
};

TEST(PauseMenuApply, ViewGoesThroughTheShellsCallbacks) {
    FakeBackend b;
    ViewStore view;
    MenuModel m = shell_model();
    m.get_view = &ViewStore::get;
    m.set_view = &ViewStore::set;
    m.view_ctx = &view;
    m.view_available = 1;
    build_pause_menu(&m, &b);
    const std::int32_t row = row_with_id(m, Id::View);
    ASSERT_GE(row, 0);

    m.items[row].value = 2;
    // The result holds just the row number, so the same one serves for each apply below while the
    // row's value changes.
    const MenuNavResult r = changed(row);
    pause_menu_apply(&m, &b, &r);
    EXPECT_THAT(view.sets, ElementsAre(2));
    EXPECT_EQ(m.items[row].value, 2);

    view.answer = 1; // the shell settles on another mode
    m.items[row].value = 0;
    pause_menu_apply(&m, &b, &r);
    EXPECT_THAT(view.sets, ElementsAre(2, 0));
    EXPECT_EQ(m.items[row].value, 1);

    // Without a setter the reader still answers; without a reader the row
    // keeps what was chosen.
    m.set_view = nullptr;
    // The reader is still answering 1, so the chosen 2 is replaced although there is no setter to
    // call.
    m.items[row].value = 2;
    pause_menu_apply(&m, &b, &r);
    EXPECT_EQ(m.items[row].value, 1);
    // The menu is not rebuilt here; a build without a reader would leave the View row out.
    m.get_view = nullptr;
    m.items[row].value = 2;
    pause_menu_apply(&m, &b, &r);
    EXPECT_EQ(m.items[row].value, 2);
    EXPECT_THAT(view.sets, ElementsAre(2, 0));
}

TEST(PauseMenuApply, OnlyTheChangedRowIsRefreshed) {
    FakeBackend b;
    MenuModel m = shell_model();
    build_pause_menu(&m, &b);
    // The row numbers stay usable after the rebuild further down, because the same backend
    // abilities give the same table.
    const std::int32_t sharp = change_row(m, b, Id::SharpScaling, 1);
    ASSERT_TRUE(b.v.fx.sharp_scaling);

    // Linear filtering switches sharp scaling off in the backend; the sharp
    // row keeps its old value until the menu is built again.
    const std::int32_t linear = change_row(m, b, Id::LinearFilter, 1);
    EXPECT_TRUE(b.v.linear);
    EXPECT_FALSE(b.v.fx.sharp_scaling);
    EXPECT_EQ(m.items[linear].value, 1);
    EXPECT_EQ(m.items[sharp].value, 1);

    // And the other way round: sharp scaling switches linear filtering off.
    change_row(m, b, Id::SharpScaling, 1);
    EXPECT_FALSE(b.v.linear);
    EXPECT_EQ(m.items[linear].value, 1);
    // Only a build reads the rows back together, and this is where the stale values of both rows
    // catch up with the backend.
    build_pause_menu(&m, &b);
    EXPECT_EQ(m.items[linear].value, 0);
    EXPECT_EQ(m.items[sharp].value, 1);
}

TEST(PauseMenuApply, ChangeCallbackRunsAfterSavedAndMayReplaceIt) {
    FakeBackend b;
    MenuModel m = shell_model();
    ChangeLog log;
    log.install(m);
    // Built after the hook went in, so this also relies on the build keeping on_changed.
    build_pause_menu(&m, &b);
    const std::int32_t row = change_row(m, b, Id::Volume, 40);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last.changed, row);
    EXPECT_EQ(log.note_seen, "Saved");
    EXPECT_STREQ(m.note, "Saved");
    EXPECT_EQ(m.note_frames, kMenuNoteFrames);
    EXPECT_EQ(b.v.volume, 40);

    // The callback runs last, so its text is the one left standing after the apply.
    log.replace_note = "Settings not saved"; // a failed write replaces it
    change_row(m, b, Id::Volume, 45);
    EXPECT_EQ(log.calls, 2);
    EXPECT_STREQ(m.note, "Settings not saved");

    // A changed row of the game's section has no write of its own but is
    // passed on all the same.
    log.replace_note = nullptr;
    MenuItem game = test::toggle_row(1);
    game.section = 4;
    // Added straight to the built menu, without a built-in id, which is how a row from the extend
    // hook looks to pause_menu_apply.
    const std::int32_t game_row = menu_add_item(&m, &game);
    const MenuNavResult g = changed(game_row);
    // Removes the volume writes made above, so the empty check further down speaks for the game's
    // row alone.
    b.v.writes.clear();
    pause_menu_apply(&m, &b, &g);
    EXPECT_EQ(log.calls, 3);
    EXPECT_EQ(log.last.changed, game_row);
    EXPECT_STREQ(m.note, "Saved");
    EXPECT_THAT(b.v.writes, IsEmpty());
}

// At this window size turning sharp scaling on leaves its own note when no callback is set, as the
// sharp-note tests show. With a callback, "Saved" is written after it.
TEST(PauseMenuApply, SavedReplacesTheSharpScalingNote) {
    FakeBackend b;
    b.v.window_w = 480;
    b.v.window_h = 320;
    MenuModel m = shell_model();
    ChangeLog log;
    log.install(m);
    build_pause_menu(&m, &b);
    change_row(m, b, Id::SharpScaling, 1);
    EXPECT_STREQ(m.note, "Saved");
}

// ---- activations ----

TEST(PauseMenuApply, SaveLoadAndResumeCloseTheMenu) {
    struct Case {
        Id id;
        std::int32_t save_request, load_request;
    };
    // A request carries the slot number from 1 to 9, and 0 means none. With slot 4, saving and
    // loading set one request each and leave the other at 0; resuming sets neither.
    const Case cases[] = {{Id::SaveState, 4, 0}, {Id::LoadState, 0, 4}, {Id::Resume, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        FakeBackend b;
        MenuModel m = shell_model();
        ChangeLog log;
        log.install(m);
        m.save_slot = 4;
        pause_menu_open(&m, &b);
        const MenuNavResult r = activated(row_with_id(m, c.id));
        pause_menu_apply(&m, &b, &r);
        EXPECT_FALSE(m.open);
        EXPECT_EQ(m.save_request, c.save_request);
        EXPECT_EQ(m.load_request, c.load_request);
        // Built-in actions are handled by the menu itself, so the change callback isn't told and
        // no "Saved" appears.
        EXPECT_EQ(log.calls, 0);
        EXPECT_STREQ(m.note, "");
    }
}

// A row without a built-in id reaches the game through on_changed, with the activated row in the
// result. Nothing was stored, so no "Saved" note is set and the menu stays open.
TEST(PauseMenuApply, OtherActivationsGoToTheCallbackWithoutANote) {
    FakeBackend b;
    MenuModel m = shell_model();
    ChangeLog log;
    log.install(m);
    pause_menu_open(&m, &b);
    MenuItem action = test::action_row();
    action.section = 4;
    const std::int32_t row = menu_add_item(&m, &action);
    const MenuNavResult r = activated(row);
    pause_menu_apply(&m, &b, &r);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last.activated, row);
    EXPECT_STREQ(m.note, "");
    EXPECT_TRUE(m.open);

    m.on_changed = nullptr; // and without one nothing happens
    pause_menu_apply(&m, &b, &r);
    EXPECT_TRUE(m.open);
}

TEST(PauseMenuApply, ResultsNamingNoRowDoNothing) {
    struct Case {
        const char* name;
        std::int32_t changed, activated, item_count;
    };
    // Row 21 with a count of 21 is stopped by the count. Row 70 with a count of 100 passes that
    // check and has to be stopped by the size of the table. Negative numbers other than -1 must
    // count as no row too.
    const Case cases[] = {
        {"empty", -1, -1, 21},
        {"changed past the rows", 21, -1, 21},
        {"changed past the table", 64, -1, 64},
        {"changed past the table, count corrupted", 70, -1, 100},
        {"activated past the rows", -1, 21, 21},
        {"activated past the table, count corrupted", -1, 64, 100},
        {"activated below zero", -1, -7, 21},
        {"changed below minus one", -2, -1, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend b;
        MenuModel m = shell_model();
        ChangeLog log;
        log.install(m);
        // A save that ran by mistake would set save_request to 3, which the snapshot comparison
        // would notice.
        m.save_slot = 3;
        pause_menu_open(&m, &b);
        // Rows past the count carry built-in ids: they must still not act.
        for (std::int32_t i = 21; i < kMenuMaxItems; ++i)
            m.item_ids[i] = static_cast<std::uint8_t>(Id::SaveState);
        m.item_count = c.item_count;
        // Taken after the ids and the count were tampered with, so any difference found later
        // comes from the apply.
        const test::Snapshot before(m);
        MenuNavResult r;
        r.changed = c.changed;
        r.activated = c.activated;
        pause_menu_apply(&m, &b, &r);
        EXPECT_TRUE(before.unchanged(m));
        EXPECT_EQ(log.calls, 0);
        EXPECT_THAT(b.v.writes, IsEmpty());
    }
}

// ---- key ticks ----

class PauseMenuTick : public ::testing::Test {
protected:
    // One tick with `held` keys down (active-high here, active-low on the wire).
    void tick(std::uint16_t held) {
        HostFrameInput in;
        // Ten key bits, inverted: nothing held gives 0x3FF and B held gives 0x3FD.
        in.raw_keys = static_cast<std::uint16_t>(0x3FF & ~held);
        // Reports no key down, so presses reach the menu through raw_keys alone.
        in.keys = 0x3FF;
        pause_menu_tick(&m, &b, &in, &pointer);
    }
    // Two ticks, down and up. The release matters: a key still down on the next tick is no new
    // press, so two presses of kDown would otherwise move one row.
    void press(std::uint16_t key) {
        tick(key);
        tick(0);
    }

    FakeBackend b;
    MenuModel m = shell_model();
    MenuPointer pointer;
};

TEST_F(PauseMenuTick, APressOnLinearFilterShowsWhatTheBackendReports) {
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "backend refuses" : "backend accepts");
        // The fixture's backend is shared by both passes, so its values and its recorded writes
        // start over here.
        b.v = test::FakeValues{};
        b.v.refuse_linear = refuse;
        m = shell_model();
        pause_menu_open(&m, &b);
        press(kA);    // into "Display"
        press(kDown); // "Window scale"
        press(kDown); // "Linear filter"
        // Makes sure the cursor is on the intended row before A is pressed; otherwise the write
        // could come from a neighbour.
        ASSERT_EQ(menu_selected_item(&m), row_with_id(m, Id::LinearFilter));
        press(kA);
        const std::int32_t row = row_with_id(m, Id::LinearFilter);
        // The write is attempted in both passes. When the backend refuses, the row goes back to 0
        // because it is read again after the write.
        EXPECT_THAT(b.v.writes, ElementsAre("set_linear_filter 1"));
        EXPECT_EQ(b.v.linear, !refuse);
        EXPECT_EQ(m.items[row].value, refuse ? 0 : 1);
    }
}

TEST_F(PauseMenuTick, BHeldWhileOpeningDoesNotClose) {
    tick(kB); // B goes down while the menu is closed
    // The build keeps prev_keys with B down, so the two ticks that follow see no new press. Only
    // after the release does B count and close the menu.
    pause_menu_open(&m, &b);
    tick(kB);
    tick(kB);
    EXPECT_TRUE(m.open);
    tick(0);
    tick(kB);
    EXPECT_FALSE(m.open);
}

// The first B leaves the section and the second, now in the section list, closes the menu. This
// needs a release between them, which press() provides.
TEST_F(PauseMenuTick, BInsideASectionGoesBackThenCloses) {
    pause_menu_open(&m, &b);
    press(kA);
    ASSERT_TRUE(m.in_section);
    press(kB);
    EXPECT_TRUE(m.open);
    EXPECT_FALSE(m.in_section);
    press(kB);
    EXPECT_FALSE(m.open);
}

TEST_F(PauseMenuTick, KeysDoNothingWhileClosedButFramesStillRun) {
    build_pause_menu(&m, &b);
    const std::int32_t volume = m.items[row_with_id(m, Id::Volume)].value;
    press(kA);
    press(kDown);
    press(kA);
    EXPECT_FALSE(m.open);
    EXPECT_THAT(b.v.writes, IsEmpty());
    EXPECT_EQ(m.items[row_with_id(m, Id::Volume)].value, volume);
    // prev_keys is still updated while the menu is closed and ends with no key held. This is what
    // lets an opening menu tell held keys from new ones.
    EXPECT_EQ(m.prev_keys, 0x3FF);
    // Three presses of two ticks each give six frames, so the backend's frame runs although the
    // menu is closed.
    EXPECT_EQ(b.v.frames, 6);
    EXPECT_EQ(b.v.framed_model, &m);
    EXPECT_EQ(b.v.framed_pointer, &pointer);
}

TEST_F(PauseMenuTick, SavedShowsForNinetyTicksOnlyWithAChangeCallback) {
    for (bool with_callback : {false, true}) {
        SCOPED_TRACE(with_callback ? "with on_changed" : "without on_changed");
        b.v = test::FakeValues{};
        m = shell_model();
        ChangeLog log;
        // The hook goes in after the model was replaced, since the assignment above would have
        // removed it.
        if (with_callback)
            log.install(m);
        pause_menu_open(&m, &b);
        press(kA);     // into "Display"
        press(kDown);  // "Window scale"
        tick(1u << 4); // Right: 3 -> 4
        EXPECT_EQ(b.v.scale, 4);
        if (!with_callback) {
            EXPECT_STREQ(m.note, "");
            EXPECT_EQ(m.note_frames, 0);
            continue;
        }
        EXPECT_STREQ(m.note, "Saved");
        // Set at 90 in this tick, then counted down once per tick.
        EXPECT_EQ(m.note_frames, kMenuNoteFrames - 1);
        // The first tick left 89, so 88 more bring the counter to 1 and the next one to 0.
        for (int i = 0; i < kMenuNoteFrames - 2; ++i)
            tick(0);
        EXPECT_EQ(m.note_frames, 1);
        tick(0);
        EXPECT_EQ(m.note_frames, 0);
        // One tick further checks that the counter stops at 0 and does not go negative.
        tick(0);
        EXPECT_EQ(m.note_frames, 0);
    }
}

TEST_F(PauseMenuTick, TimersCountDownWhileClosed) {
    menu_set_message(&m, "State saved", "Slot 1");
    menu_set_note(&m, "note");
    // No menu has been built or opened here, so the countdown depends on neither.
    tick(0);
    EXPECT_EQ(m.message_frames, kMenuMessageFrames - 1);
    EXPECT_EQ(m.note_frames, kMenuNoteFrames - 1);
}

TEST_F(PauseMenuTick, TheMenuInterfacesAnswerIsApplied) {
    m.save_slot = 6;
    pause_menu_open(&m, &b);
    // Set after opening, because the row exists only once the menu is built. No key is pressed, so
    // the activation can come only from the backend's frame, and it takes effect in the same tick.
    b.v.frame_result.activated = row_with_id(m, Id::SaveState);
    tick(0);
    EXPECT_FALSE(m.open);
    EXPECT_EQ(m.save_request, 6);
}

// ---- sharp-scaling notes ----

TEST(PauseMenuSharpNote, TurningSharpScalingOnExplainsWhenItCannotAct) {
    struct Case {
        int window_w, window_h;
        const char* note;
    };
    // Measured against 240x160, 480x320 is exactly 2 times and 720x480 exactly 3 times, so there
    // is nothing to sharpen. 300x200 is 1.25 times and counts as too small, while 600x400 at 2.5
    // times engages and needs no note.
    const Case cases[] = {
        {480, 320, "Sharp scaling: inert at exact scale"},
        {300, 200, "Sharp scaling: window too small to engage"},
        {600, 400, ""},
        {720, 480, "Sharp scaling: inert at exact scale"},
        {2, 1, ""}, // not even the reduced aspect ratio fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window_w) + "x" + std::to_string(c.window_h));
        FakeBackend b;
        b.v.window_w = c.window_w;
        b.v.window_h = c.window_h;
        MenuModel m = shell_model();
        build_pause_menu(&m, &b);
        // No change callback is installed, so "Saved" does not cover the note.
        change_row(m, b, Id::SharpScaling, 1);
        EXPECT_STREQ(m.note, c.note);
    }
}

TEST(PauseMenuSharpNote, NothingWithoutSharpScalingOrKnownSizes) {
    struct Case {
        const char* name;
        bool sharp;
        bool window_known;
        int surface_w, surface_h;
    };
    // The window of 480x320 would give the exact-scale note if the sizes were used, so a kept note
    // shows that the function left early. Each case spoils one condition; a surface with a zero or
    // negative side has no usable ratio.
    const Case cases[] = {
        {"sharp scaling off", false, true, 240, 160},
        {"window size unknown", true, false, 240, 160},
        {"empty surface", true, true, 0, 160},
        {"negative surface", true, true, 240, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend b;
        b.v.fx.sharp_scaling = c.sharp;
        b.v.window_known = c.window_known;
        b.v.window_w = 480;
        b.v.window_h = 320;
        b.v.surface_w = c.surface_w;
        b.v.surface_h = c.surface_h;
        MenuModel m = shell_model();
        // A note set beforehand tells "left alone" from "cleared", which an empty one could not.
        menu_set_note(&m, "kept");
        pause_menu_sharp_note(&b, &m);
        EXPECT_STREQ(m.note, "kept");
    }
}

TEST(PauseMenuSharpNote, BuildingShowsTheNoteForTheCurrentWindow) {
    FakeBackend b;
    b.v.fx.sharp_scaling = true;
    b.v.window_w = 300;
    b.v.window_h = 200;
    MenuModel m = shell_model();
    // Opening clears the old note during the build, so the one seen here must be written after
    // that clearing.
    pause_menu_open(&m, &b);
    EXPECT_STREQ(m.note, "Sharp scaling: window too small to engage");
}

} // namespace
} // namespace halvane
