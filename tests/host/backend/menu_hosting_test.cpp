// Menu hosting on the recording table: what Menu::frame keeps for the next
// present, and the present handing its overlays to the game's callback and to
// the engine, in that order.
#include "host/backend/video_fixture.hpp"
#include "host/menu/menu_model.hpp"
#include "host/overlay/raylib_overlay.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace halvane {
namespace {

// A copy of what an overlay reported while it was being drawn to, so the checks can run after the
// present without touching the overlay again.
struct Seen {
    std::string who;
    int screen_w, screen_h, logical_w, logical_h;
    HostViewRect view;
    float px_per_mm;
    bool raylib;
};
// The callback is a plain function with no object to write to, so it and the engine share this
// list. Its order is the drawing order, and SetUp empties it for each test.
std::vector<Seen> g_seen;

// The cast gives null for any other kind of overlay, so the last field tells whether a
// RaylibOverlay was passed.
Seen seen(const char* who, HostOverlay& o) {
    return Seen{who,
                o.screen_width(),
                o.screen_height(),
                o.logical_width(),
                o.logical_height(),
                o.view_rect(),
                o.px_per_mm(),
                dynamic_cast<RaylibOverlay*>(&o) != nullptr};
}

void record_callback(HostOverlay& overlay) {
    g_seen.push_back(seen("callback", overlay));
}

class RecordingEngine : public MenuEngine {
public:
    explicit RecordingEngine(bool available) : available_(available) {}
    bool available() override { return available_; }
    void draw(HostOverlay& overlay, const MenuModel& model) override {
        g_seen.push_back(seen("engine", overlay));
        // Keeps the address alone, which lets a test check that the very same model arrived and
        // not a copy.
        drawn = &model;
    }
    const MenuModel* drawn = nullptr;

private:
    bool available_;
};

class MenuHosting : public test::VideoFixture {
protected:
    void SetUp() override {
        VideoFixture::SetUp();
        g_seen.clear();
        model = MenuModel{};
        model.open = 1;
    }
    MenuModel model{};
};

TEST_F(MenuHosting, FrameKeepsTheModelOnlyForAnOpenReadyWindowWithAnEngine) {
    struct Case {
        const char* name;
        bool open, ready;
        int engine; // 0 none, 1 unavailable, 2 available
        bool kept;
    } cases[] = {
        {"all there", true, true, 2, true},           {"backend closed", false, true, 2, false},
        {"window not ready", true, false, 2, false},  {"no engine", true, true, 0, false},
        {"engine unavailable", true, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The backend carries over from one case to the next, so the case after the closed one has
        // to open it again.
        if (c.open && !backend.is_open())
            open_at(800, 480);
        if (!c.open)
            backend.close();
        api.clear_answers("IsWindowReady");
        if (!c.ready)
            api.set_answer("IsWindowReady", false);
        state().menu_engine =
            c.engine == 0 ? nullptr : std::make_unique<RecordingEngine>(c.engine == 2);
        state().stashed_menu = &model; // left from before: always dropped first
        // The model's own open flag is passed on to menu_open but does not decide what is kept: a
        // closed model is stashed under the same conditions as an open one.
        for (std::uint8_t open : {1, 0}) {
            model.open = open;
            const MenuPointer pointer{10, 10, 1, 1, 0, 1};
            const MenuNavResult r = backend.menu()->frame(model, pointer);
            EXPECT_EQ(r.changed, -1);
            EXPECT_EQ(r.activated, -1);
            EXPECT_EQ(r.opened, 0);
            EXPECT_EQ(r.closed, 0);
            EXPECT_EQ(state().menu_open, open != 0);
            EXPECT_EQ(state().stashed_menu, c.kept ? &model : nullptr);
        }
        EXPECT_EQ(backend.menu()->available(), c.engine == 2);
    }
}

TEST_F(MenuHosting, TheBackendCreatesAnAvailableEngine) {
    // There is no open_at here, so the engine must already exist before the backend is opened.
    ASSERT_TRUE(state().menu_engine);
    EXPECT_TRUE(backend.menu()->available());
}

TEST_F(MenuHosting, PresentDrawsTheCallbackThenTheEngine) {
    open_at(800, 480);
    auto engine = std::make_unique<RecordingEngine>(true);
    // The state owns the engine after the move below; this pointer stays valid as long as the
    // state keeps that engine.
    RecordingEngine* e = engine.get();
    state().menu_engine = std::move(engine);
    state().draw_callback = record_callback;
    state().touch_scale = 2.0f;
    backend.menu()->frame(model, MenuPointer{});
    present();
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].who, "callback");
    EXPECT_EQ(g_seen[1].who, "engine");
    for (const Seen& s : g_seen) {
        EXPECT_TRUE(s.raylib);
        EXPECT_EQ(s.screen_w, 800);
        EXPECT_EQ(s.screen_h, 480);
        EXPECT_EQ(s.logical_w, 240);
        EXPECT_EQ(s.logical_h, 160);
        // The game fits min(800 / 240, 480 / 160) = 3 times, giving 720x480 and a left margin of
        // (800 - 720) / 2 = 40.
        EXPECT_EQ(s.view.x, 40);
        EXPECT_EQ(s.view.w, 720);
        EXPECT_EQ(s.view.h, 480);
        EXPECT_EQ(s.view.integer_scale, 3);
    }
    // The touch scale enlarges a millimetre for the callback's overlay only; the engine gets the
    // unscaled value.
    EXPECT_FLOAT_EQ(g_seen[0].px_per_mm, state().px_per_mm * 2.0f);
    EXPECT_FLOAT_EQ(g_seen[1].px_per_mm, state().px_per_mm);
    EXPECT_EQ(e->drawn, &model);
    // A stash lasts for one present, so the menu shows again only after another frame call.
    EXPECT_EQ(state().stashed_menu, nullptr);

    // Nothing stashed: the next present draws the callback alone.
    g_seen.clear();
    present();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].who, "callback");
}

} // namespace
} // namespace halvane
