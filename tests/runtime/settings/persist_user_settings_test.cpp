// The pause menu's change callback: the menu's rows back into the settings
// record and "config.ini", the sound switched, the game's handler called.
#include "runtime/settings/persist_user_settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "host/backend/window_backend.hpp"
#include "host/ini/ini_test_files.hpp"
#include "host/menu/menu_builder.hpp"
#include "host/menu/menu_model.hpp"
#include "platform/durable_file.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

using testing::NiceMock;
using testing::Return;

// Implements the whole interface so that it can be instantiated. Only set_enabled gets
// expectations here; the other calls return zero or false.
class MockAudio : public Audio {
public:
    MOCK_METHOD(BackendStatus, claim, (), (override));
    MOCK_METHOD(void, release, (), (override));
    MOCK_METHOD(void, submit_samples, (const std::int16_t*, std::size_t, std::uint32_t),
                (override));
    MOCK_METHOD(void, set_volume, (int), (override));
    MOCK_METHOD(int, volume, (), (override));
    MOCK_METHOD(void, set_enabled, (bool), (override));
    MOCK_METHOD(bool, enabled, (), (override));
};

// Only audio() is given an answer, in the fixture. The other pointer getters return null, which is
// what a mock gives by default.
class MockBackend : public WindowBackend {
public:
    MOCK_METHOD(BackendStatus, open, (const BackendConfig&), (override));
    MOCK_METHOD(void, close, (), (override));
    MOCK_METHOD(bool, is_open, (), (override));
    MOCK_METHOD(BackendCapabilities, capabilities, (), (override));
    MOCK_METHOD(Video*, video, (), (override));
    MOCK_METHOD(Audio*, audio, (), (override));
    MOCK_METHOD(Input*, input, (), (override));
    MOCK_METHOD(Fx*, fx, (), (override));
    MOCK_METHOD(Overlay*, overlay, (), (override));
    MOCK_METHOD(Menu*, menu, (), (override));
    MOCK_METHOD(HostFrameInput, poll_frame_input, (), (override));
    MOCK_METHOD(bool, reserved_query_a, (), (override));
    MOCK_METHOD(bool, reserved_query_b, (), (override));
    MOCK_METHOD(bool, bring_to_foreground, (), (override));
};

// The test builders supply a label of their own, and this replaces it. The label may be null, as
// one test needs.
MenuItem labelled(MenuItem item, const char* label) {
    item.label = label;
    return item;
}

MenuItem toggle(const char* label, std::int32_t on) {
    return labelled(test::toggle_row(on), label);
}

// One wide range holds every value the tests give to such a row, so the builder's limits play no
// part in the results.
MenuItem int_item(const char* label, std::int32_t value) {
    return labelled(test::int_row(0, 100, 1, value), label);
}

MenuItem float_item(const char* label, float value) {
    return labelled(test::float_row(0, 16, 0.1f, value), label);
}

// Every row the callback reads, with values other than the defaults, and a
// first "Volume" row that hides a second.
MenuModel full_menu() {
    // Labels are the only link between a row and its setting, so they must match the callback's
    // texts letter for letter. The two "Volume" rows hold 40 and 90, and 40 must win.
    MenuModel m = test::MenuBuilder()
                      .section("Video")
                      .row(int_item("Fullscreen", 1))
                      .row(int_item("Window scale", 5))
                      .row(toggle("Linear filter", 1))
                      .row(toggle("Show FPS", 1))
                      .row(int_item("View", 1))
                      .section("Audio")
                      .row(toggle("Audio", 0))
                      .row(int_item("Volume", 40))
                      .row(int_item("Volume", 90))
                      .row(int_item("Fast-forward speed", 4))
                      .section("Graphics")
                      .row(toggle("LCD ghosting (frame blending)", 1))
                      .row(toggle("Frame interpolation (experimental)", 1))
                      .row(toggle("LCD", 1))
                      .row(float_item("LCD boost", 2.5f))
                      .row(float_item("LCD dither", 0.5f))
                      .row(float_item("LCD deband", 4.0f))
                      .row(toggle("Pixel grid", 1))
                      .row(float_item("Grid opacity", 0.25f))
                      .row(toggle("Sharp scaling", 1))
                      .row(toggle("Edge smoothing", 1))
                      .build();
    // The slot is a member of the menu itself, not a row, so it is set after the build.
    m.save_slot = 7;
    return m;
}

// Compared byte for byte, so order and spacing count. Lines follow the file's own order, not the
// menu's: sharp_filter comes last though its row stands before "Edge smoothing". View 1 is written
// as the word "adaptive" with no view_width line, and 4.0 is written as "4". "Pixel grid" ends up
// as lcd_border and "Grid opacity" as lcd_grid_alpha.
const char* const kFullMenuIni = "[Menu]\n"
                                 "fullscreen = 1\n"
                                 "scale = 5\n"
                                 "linear_filter = 1\n"
                                 "show_fps = 1\n"
                                 "view = adaptive\n"
                                 "audio_enabled = 0\n"
                                 "volume = 40\n"
                                 "state_slot = 7\n"
                                 "fast_forward_multiplier = 4\n"
                                 "frame_interp = 1\n"
                                 "frame_blend = 1\n"
                                 "\n"
                                 "[video]\n"
                                 "lcd_shader = 1\n"
                                 "lcd_boost = 2.5\n"
                                 "lcd_dither = 0.5\n"
                                 "lcd_deband = 4\n"
                                 "lcd_border = 1\n"
                                 "lcd_grid_alpha = 0.25\n"
                                 "edge_smoothing = 1\n"
                                 "sharp_filter = 1\n";

// Keeps the pointers it was given, so a test can check that the game gets the caller's own objects
// and not copies.
struct GameCall {
    int calls = 0;
    void* context = nullptr;
    const MenuModel* menu = nullptr;
    const MenuNavResult* result = nullptr;
    std::string note; // the menu's note as the game saw it
};

// The context is cast without a check, so a test that installs this handler must set
// next_on_changed_context to a GameCall. It returns 42 to be distinct from the 0 that comes back
// without a handler.
std::int32_t game_apply(void* context, const MenuModel* menu, const MenuNavResult* result) {
    auto* seen = static_cast<GameCall*>(context);
    ++seen->calls;
    seen->context = context;
    seen->menu = menu;
    seen->result = result;
    seen->note = menu->note;
    return 42;
}

// The context points at the fixture's members. A test may change settings, menu or view_width in
// place, even by assigning a whole new menu, and the next persist() sees it.
class PersistUserSettings : public testing::Test {
protected:
    void SetUp() override {
        // A default answer, not an expectation, so a test that never mentions sound does not fail
        // over the call.
        ON_CALL(backend, audio()).WillByDefault(Return(&audio));
        ctx.settings = &settings;
        ctx.menu = &menu;
        ctx.config_dir = dir.path();
        ctx.current_view_width = &view_width;
    }
    // The fault hook is global. Clearing it here, where it runs even after a failed assertion,
    // keeps it from breaking the writes of later tests.
    void TearDown() override { platform::set_durable_write_fault_for_tests(nullptr); }

    std::int32_t persist() { return persist_user_settings(&ctx, &backend, &result); }
    std::string config_ini() const { return test::read_text(dir.file("config.ini")); }

    test::TempDir dir;
    UserSettings settings;
    MenuModel menu = full_menu();
    std::int32_t view_width = 0;
    NiceMock<MockAudio> audio;
    NiceMock<MockBackend> backend;
    // Tests look only at the address of this object, to see that it is passed on.
    MenuNavResult result{3, -1, 0, 0};
    SettingsPersistContext ctx;
};

// Starts without a config.ini, so the file is created from the menu alone.
TEST_F(PersistUserSettings, LabelledMenuGivesTheWholeFile) {
    // Set before persist(), as gmock requires. The "Audio" row is 0, so exactly one call with
    // false must come.
    EXPECT_CALL(audio, set_enabled(false));
    EXPECT_EQ(persist(), 0) << "no game handler";
    EXPECT_EQ(config_ini(), kFullMenuIni);
    EXPECT_EQ(settings.volume, 40) << "the first row of a label decides";
    EXPECT_FLOAT_EQ(settings.frame_blend, 1.0f);
    EXPECT_EQ(settings.state_slot, 7);
}

// The menu holds a single row. The three settings get values beforehand, so a missing row read as
// zero or as the default would show.
TEST_F(PersistUserSettings, RowsTheMenuLacksKeepTheirValues) {
    menu = test::MenuBuilder().section("Audio").row(toggle("Audio", 1)).build();
    menu.save_slot = 4;
    settings.fast_forward_multiplier = 6;
    settings.scale = 2;
    settings.lcd_boost = 1.5f;
    EXPECT_CALL(audio, set_enabled(true));
    EXPECT_EQ(persist(), 0);
    EXPECT_EQ(settings.fast_forward_multiplier, 6);
    EXPECT_EQ(settings.scale, 2);
    EXPECT_FLOAT_EQ(settings.lcd_boost, 1.5f);
    EXPECT_EQ(settings.state_slot, 4) << "the slot comes from the menu all the same";
}

// Unlike keys in the settings file, labels are sensitive to letter case.
TEST_F(PersistUserSettings, LabelsMatchExactlyAndUnlabelledRowsAreSkipped) {
    // Each row has its own number, so the result tells which one was taken: 8 has another label, 7
    // has none, 6 starts with a small letter, and only 4 matches.
    menu = test::MenuBuilder()
               .section("Video")
               .row(test::int_row(0, 8, 1, 8)) // the builder's own label
               .row(labelled(test::int_row(0, 8, 1, 7), nullptr))
               .row(int_item("window scale", 6))
               .row(int_item("Window scale", 4))
               .build();
    persist();
    EXPECT_EQ(settings.scale, 4);
}

// The width now in use is copied into the setting only when the view is 2 and that width is not
// zero. With 320 in use, view 2 stores 320, but views 1 and 0 keep the 250 set before; view 2 with
// a width of 0 also keeps 250.
TEST_F(PersistUserSettings, FixedViewTakesTheAdaptiveWidth) {
    const struct {
        std::int32_t view;
        std::int32_t adaptive_width;
        std::int32_t expected_width;
    } cases[] = {{2, 320, 320}, {2, 0, 250}, {1, 320, 250}, {0, 320, 250}};
    for (const auto& c : cases) {
        // persist() writes back into the record, so it is reset to keep one case out of the next.
        settings = UserSettings{};
        settings.view_width = 250;
        view_width = c.adaptive_width;
        menu = test::MenuBuilder().section("Video").row(int_item("View", c.view)).build();
        persist();
        EXPECT_EQ(settings.view_mode, c.view);
        EXPECT_EQ(settings.view_width, c.expected_width)
            << "view " << c.view << ", adaptive width " << c.adaptive_width;
        // The search text spans both lines, so view_width must follow directly after view.
        if (c.view == 2) {
            EXPECT_NE(config_ini().find(
                          "view = fixed\nview_width = " + std::to_string(c.expected_width) + "\n"),
                      std::string::npos)
                << config_ini();
        }
    }
}

TEST_F(PersistUserSettings, GameHandlerGetsTheChangeAndItsAnswerIsReturned) {
    GameCall seen;
    ctx.next_on_changed = game_apply;
    ctx.next_on_changed_context = &seen;
    EXPECT_EQ(persist(), 42);
    EXPECT_EQ(seen.calls, 1);
    // The handler gets the context pointer registered for it, not the SettingsPersistContext.
    EXPECT_EQ(seen.context, &seen);
    EXPECT_EQ(seen.menu, &menu);
    EXPECT_EQ(seen.result, &result);
    EXPECT_EQ(config_ini(), kFullMenuIni) << "the file is written before the game hears of it";
}

// A failed write must not cut the callback short: the sound is still switched, the game's handler
// is still called, and its 42 is still the answer.
TEST_F(PersistUserSettings, FailedWriteStillSwitchesTheSoundAndSaysSo) {
    // The earlier content has nothing in common with the menu's output, so even a partial
    // overwrite would be noticed.
    test::write_text(dir.file("config.ini"), "[Keys]\nold = 1\n");
    // Returning false from the hook makes the durable write fail without needing a full or locked
    // disk.
    platform::set_durable_write_fault_for_tests([](const std::string&) { return false; });
    GameCall seen;
    ctx.next_on_changed = game_apply;
    ctx.next_on_changed_context = &seen;
    // A note is already showing, so the check below proves that it was replaced, not just filled
    // in.
    menu_set_note(&menu, "Saved");
    EXPECT_CALL(audio, set_enabled(false));
    testing::internal::CaptureStderr();
    // The answer is stored so that the capture can end before any check runs.
    const std::int32_t answer = persist();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(answer, 42);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_STREQ(menu.note, "Settings not saved");
    // The text alone is not enough; the frame count must be above zero as well.
    EXPECT_GT(menu.note_frames, 0);
    EXPECT_EQ(config_ini(), "[Keys]\nold = 1\n") << "the old file stays";
    EXPECT_NE(err.find("settings: could not update "), std::string::npos) << err;
}

// The counterpart of the failure test: a successful write must not touch a note that is already
// there.
TEST_F(PersistUserSettings, SavedFileLeavesTheNoteAlone) {
    menu_set_note(&menu, "Saved");
    persist();
    EXPECT_STREQ(menu.note, "Saved");
}

// With a null backend there is no sound to switch, but the file must come out the same.
TEST_F(PersistUserSettings, WorksWithoutABackend) {
    EXPECT_EQ(persist_user_settings(&ctx, nullptr, &result), 0);
    EXPECT_EQ(config_ini(), kFullMenuIni);
}

} // namespace
} // namespace halvane
