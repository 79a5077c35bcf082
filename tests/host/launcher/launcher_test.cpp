// The launcher on the recording table: the visit without a window, the first
// prompt, drops, keys, the skip checkbox, the box art and the text it wraps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "host/launcher/launcher_host.hpp"
#include "host/launcher/launcher_parts.hpp"
#include "runtime/files/scripted_dialogs.hpp"
#include "support/fake_raylib.hpp"
#include "support/temp_dir.hpp"

// The game layer's constant, for the real factory linked here.
const char halvane::kGameTitle[] = "Test Game";

namespace halvane::test {
namespace {

constexpr int kFrameCap = 12; // a loop that never ends closes here

// Frame n: the calls after the n-th EndDrawing, up to and with the next.
int frames_done(const FakeRaylibApi& api) {
    // During frame n this gives n, because the EndDrawing of the current frame is not logged yet.
    // Frame numbers used as keys in this file follow it, so a test with several runs clears the
    // log first to count from 0 again.
    return int(api.count("EndDrawing"));
}

struct Rect {
    float x, y, w, h;
};
// Reads back the text form in which the recording api logs a rectangle. sscanf stops at the first
// mismatch, so fields it does not reach keep -1 and the comparison against the expected values
// fails.
Rect rect_of(const std::string& text) {
    Rect r{-1, -1, -1, -1};
    std::sscanf(text.c_str(), "Rectangle{%f, %f, %f, %f}", &r.x, &r.y, &r.w, &r.h);
    return r;
}

// Stands in for the host calls. Input is scripted by frame and output is recorded by frame, both
// counted from the log of api_, so the launcher under test must be given the same api object as
// this host.
class FakeLauncherHost final : public LauncherHost {
public:
    explicit FakeLauncherHost(FakeRaylibApi& api) : api_(api) {}

    // A path missing here makes LoadImage fail, which is how a test plays an absent file.
    std::map<std::string, std::pair<int, int>> images; // path -> size
    std::map<int, std::vector<std::string>> drops;     // frame -> paths
    std::vector<std::string> loads;
    std::vector<std::string> outlines; // "Rectangle{..} thick"
    // Runs parallel to outlines: entry i is the frame in which outlines[i] was drawn. Clear both
    // together.
    std::vector<int> outline_frames;
    int focused = 0;
    int unloaded_images = 0;
    int unloaded_drops = 0;

    Image LoadImage(const char* path) override {
        // Recorded before the lookup, so failed attempts are listed too; ArtPathFallbacks depends
        // on that to see the order of tries.
        loads.push_back(path);
        auto it = images.find(path);
        if (it == images.end())
            return Image{};
        const auto [w, h] = it->second;
        // Four bytes a pixel, for the RGBA format below. The buffer belongs to this fake and is
        // reused, so the next successful load invalidates the data of an earlier Image.
        pixels_.assign(std::size_t(w) * std::size_t(h) * 4, 0x80);
        return Image{pixels_.data(), w, h, 1, hostlib::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    }
    // Only counts: pixels_ owns the memory, so there is nothing to free.
    void UnloadImage(Image) override { ++unloaded_images; }
    void SetWindowFocused() override { ++focused; }
    // Stays true for the whole frame until UnloadDroppedFiles erases the entry.
    bool IsFileDropped() override { return drops.count(frames_done(api_)) != 0; }
    FilePathList LoadDroppedFiles() override {
        // at() throws when the frame has no drop, so IsFileDropped has to be asked first.
        const std::vector<std::string>& paths = drops.at(frames_done(api_));
        // The list owns its memory until it comes back to UnloadDroppedFiles, which pairs delete[]
        // with this new[] and free with the strdup below.
        FilePathList list{unsigned(paths.size()), unsigned(paths.size()), new char*[paths.size()]};
        for (std::size_t i = 0; i < paths.size(); ++i)
            list.paths[i] = strdup(paths[i].c_str());
        return list;
    }
    void UnloadDroppedFiles(FilePathList files) override {
        for (unsigned i = 0; i < files.count; ++i)
            std::free(files.paths[i]);
        delete[] files.paths;
        // Erases by the current frame, so the list has to be released in the frame that loaded it;
        // otherwise the scripted entry stays behind and DroppedGbaFileIsTaken notices.
        drops.erase(frames_done(api_));
        ++unloaded_drops;
    }
    bool IsGamepadButtonPressed(int, int) override { return false; }
    void DrawRectangleRoundedLinesEx(Rectangle rec, float, int, float thick, Color) override {
        // %g drops trailing zeros, so a whole-numbered button reads "380,222,220,48 thick 2" and
        // tests can compare plain strings.
        char buf[128];
        std::snprintf(buf, sizeof buf, "%g,%g,%g,%g thick %g", rec.x, rec.y, rec.width, rec.height,
                      thick);
        outlines.push_back(buf);
        outline_frames.push_back(frames_done(api_));
    }
    const char* GetApplicationDirectory() override { return "/app/"; }

    // The 2-thick outlines (focused buttons) drawn in one frame.
    std::vector<std::string> focus_outlines(int frame) const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < outlines.size(); ++i)
            if (outline_frames[i] == frame && outlines[i].find("thick 2") != std::string::npos)
                out.push_back(outlines[i]);
        return out;
    }

private:
    FakeRaylibApi& api_;
    std::vector<unsigned char> pixels_;
};

// A test sets request, keys, close_at, dialogs or host, then calls run(). The responders capture
// this and read keys and close_at when asked, so changes made after SetUp still take effect.
class LauncherRun : public ::testing::Test {
protected:
    void SetUp() override {
        base = dir.file("Zethport");
        // request keeps a raw pointer into base, so base must not be changed or moved afterwards.
        request.base_path = base.c_str();
        // Not in host.images unless a test adds it, so by default the art fails to load.
        request.art_path = "/nowhere/art.png";
        request.prompt_for_rom = 1;
        // Answers by frame, so a scripted key counts as pressed each time it is asked about within
        // that frame, and is gone in the next.
        api.set_responder("IsKeyPressed", [this](const FakeCall& c) -> std::any {
            auto it = keys.find(frames_done(api));
            return it != keys.end() && it->second.count(int(c.number(0))) != 0;
        });
        // Turns true once close_at frames are complete: with close_at = 1, frame 0 is drawn and
        // the next question ends the loop.
        api.set_responder("WindowShouldClose", [this](const FakeCall&) -> std::any {
            return frames_done(api) >= close_at;
        });
        // A test that wants the dialog to return a file sets this to true and queues the path in
        // answers.
        dialogs.available = false;
    }

    // Builds a fresh backend each time, so a second run in the same test shares only what the
    // fixture holds: the files in dir, the fakes and their logs.
    LauncherResult run() {
        LauncherSeams seams;
        seams.api = &api;
        seams.host = &host;
        seams.dialogs = &dialogs;
        seams.title = title;
        return make_launcher_backend(seams)->run(&request);
    }

    std::string make_rom(const std::string& name) {
        const std::string path = dir.file(name);
        write_file(path, {1, 2, 3, 4});
        return path;
    }
    void remember(const std::string& rom) { write_file(dir.file("rom.cfg"), bytes(rom + "\n")); }
    void write_skip(const std::string& text) {
        write_file(dir.file("skip_launcher_on_boot"), bytes(text));
    }
    static std::vector<std::uint8_t> bytes(const std::string& s) {
        return std::vector<std::uint8_t>(s.begin(), s.end());
    }
    // Finds text by its exact position, which identifies the row: 380,105 holds the ROM path or
    // the prompt, 380,288 the status line.
    std::vector<FakeCall> texts_at(int x, int y) const {
        std::vector<FakeCall> out;
        for (const FakeCall& c : api.calls_named("DrawText"))
            if (c.number(1) == x && c.number(2) == y)
                out.push_back(c);
        return out;
    }
    // Looks for the button by its logged rectangle and returns the fill colour of the first match.
    // The fallback string equals no colour, so a missing button shows up in the failure message.
    std::string play_fill() const {
        for (const FakeCall& c : api.calls_named("DrawRectangleRounded"))
            if (c.args[0] == "Rectangle{380, 150, 220, 62}")
                return c.args[3];
        return "(no PLAY button)";
    }

    TempDir dir;
    std::string base;
    LauncherRequest request;
    FakeRaylibApi api;
    FakeLauncherHost host{api};
    ScriptedDialogs dialogs;
    const char* title = "Test Game";
    std::map<int, std::set<int>> keys; // frame -> keys newly pressed
    int close_at = kFrameCap;
};

TEST(LauncherFiles, SkipFlagIsOffOnlyForZero) {
    TempDir dir;
    struct Case {
        const char* content; // null: no file
        bool skip;
    };
    // Surrounding white space is ignored and what remains must be exactly "0" to turn skipping
    // off. A missing or empty file and even "00" leave it on.
    const Case cases[] = {
        {" 0\n", false},   {"0", false}, {"\t0\r\n", false}, {nullptr, true}, {"", true},
        {" \t\r\n", true}, {"1", true},  {"yes", true},      {"00", true},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("skip_launcher_on_boot");
        // Removes the file of the case before, so that the null case really finds none.
        std::remove(path.c_str());
        if (c.content)
            write_file(path,
                       std::vector<std::uint8_t>(c.content, c.content + std::strlen(c.content)));
        EXPECT_EQ(read_skip_flag(path), c.skip) << (c.content ? c.content : "(missing)");
    }
}

TEST(LauncherFiles, WrapTextMeasuresEachJoinedLine) {
    FakeRaylibApi api;
    // Ten pixels a character at any size.
    api.set_responder("MeasureText",
                      [](const FakeCall& c) -> std::any { return int(c.args[0].size() - 2) * 10; });
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    // "one two" is 7 characters, 70 pixels: it fits a width of 70 and breaks at 69. A word wider
    // than the limit, 150 against 50, gets its own line unsplit, and blank text gives no lines at
    // all.
    const Case cases[] = {
        {"", 100, {}},
        {"   ", 100, {}},
        {"one two three", 70, {"one two", "three"}},
        {"one two three", 69, {"one", "two", "three"}},
        {"  one   two  ", 70, {"one two"}},
        {"unbreakableword next", 50, {"unbreakableword", "next"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrap_text(api, c.text, c.width, 12), c.lines) << '"' << c.text << '"';
}

TEST(LauncherFiles, ArtBoxKeepsTheWidthAndCentres) {
    struct Case {
        int w, h;
        float height, top;
    };
    // The box is 320 wide and centred on y 240. For 456x528 the height is 320 * 528 / 456 =
    // 370.526 and the top 240 - 185.263 = 54.737. A size of 0x0 gets the same box as 456x528.
    const Case cases[] = {
        {456, 528, 370.526f, 54.737f}, {640, 480, 240, 120}, {0, 0, 370.526f, 54.737f}};
    for (const Case& c : cases) {
        const ArtBox box = launcher_art_box(c.w, c.h);
        EXPECT_NEAR(box.height, c.height, 0.01) << c.w << "x" << c.h;
        EXPECT_NEAR(box.top, c.top, 0.01) << c.w << "x" << c.h;
    }
}

// No skip file is written, and a missing one means skip, so the remembered ROM is played directly.
TEST_F(LauncherRun, RememberedRomPlaysWithoutAWindow) {
    const std::string rom = make_rom("rom.gba");
    remember(rom);
    request.bios_path = "/b/bios.bin";
    const LauncherResult r = run();
    EXPECT_EQ(r.status, LauncherResult::kPlay);
    EXPECT_EQ(r.rom, rom);
    EXPECT_EQ(r.bios, "/b/bios.bin");
    // The streamed message is evaluated only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(api.calls().empty()) << "first call: " << api.calls().front().text();
    EXPECT_TRUE(dialogs.calls.empty()) << show_calls(dialogs.calls);
}

TEST_F(LauncherRun, RememberedRomThatIsGoneOpensTheWindow) {
    // Only the path is stored; the file itself is never created.
    remember(dir.file("gone.gba"));
    close_at = 1;
    EXPECT_EQ(run().status, LauncherResult::kQuit);
    EXPECT_EQ(api.count("InitWindow"), 1u);
}

TEST_F(LauncherRun, SkipOffTakesTheRememberedRomOnTheFirstFrame) {
    const std::string rom = make_rom("rom.gba");
    remember(rom);
    // Without this the remembered ROM would be played before any window opens.
    write_skip(" 0\n");
    close_at = 1;
    const LauncherResult r = run();
    EXPECT_EQ(api.last("InitWindow").text(), "InitWindow(720, 480, \"Test Game\")");
    EXPECT_EQ(api.last("SetTargetFPS").text(), "SetTargetFPS(60)");
    EXPECT_TRUE(dialogs.calls.empty()) << show_calls(dialogs.calls);
    ASSERT_EQ(texts_at(380, 105).size(), 1u);
    EXPECT_EQ(texts_at(380, 105)[0].args[0], "\"" + rom + "\"");
    // The bright fill of a ready ROM; with none selected the button is drawn in the darker 32, 83,
    // 102.
    EXPECT_EQ(play_fill(), "Color{78, 216, 255, 255}");
    // Closed by the player: Quit, and nothing of the taken ROM.
    EXPECT_EQ(r.status, LauncherResult::kQuit);
    EXPECT_EQ(r.rom, "");
    EXPECT_EQ(r.bios, "");
    EXPECT_EQ(api.count("CloseWindow"), 1u);
}

TEST_F(LauncherRun, WithoutARememberedRomTheDialogRunsOnce) {
    // Three frames, so that a dialog repeated on a later frame would show in the probe count.
    close_at = 3;
    const LauncherResult r = run();
    EXPECT_EQ(r.status, LauncherResult::kQuit);
    ASSERT_GE(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0], "open title=tinyfd_query patterns= filter=");
    std::size_t probes = 0;
    for (const std::string& c : dialogs.calls)
        probes += c.find("tinyfd_query") != std::string::npos;
    EXPECT_EQ(probes, 1u) << show_calls(dialogs.calls);
    EXPECT_EQ(host.focused, 1);
    const std::vector<FakeCall> status = texts_at(380, 288);
    ASSERT_EQ(status.size(), 3u) << "the status line on every frame";
    EXPECT_EQ(status[0].args[0], "\"GBA ROM: no file selected (dialog cancelled).\"");
    EXPECT_EQ(play_fill(), "Color{32, 83, 102, 255}");
    EXPECT_EQ(texts_at(380, 105).at(0).args[0], "\"Choose your clean cartridge dump (.gba).\"");
}

TEST_F(LauncherRun, DialogPickIsTakenAndRemembered) {
    const std::string rom = make_rom("picked.gba");
    dialogs.available = true;
    dialogs.answers.push_back(rom);
    // PLAY has the focus at the start, so ENTER plays. It is pressed in frame 0 only: a pick taken
    // any later would miss it and the run would close at the cap with kQuit.
    keys[0] = {hostlib::KEY_ENTER};
    const LauncherResult r = run();
    EXPECT_EQ(r.status, LauncherResult::kPlay);
    EXPECT_EQ(r.rom, rom);
    EXPECT_EQ(read_file(dir.file("rom.cfg")), bytes(rom + "\n"));
}

TEST_F(LauncherRun, DroppedGbaFileIsTaken) {
    request.prompt_for_rom = 0;
    write_skip("0"); // a taken drop is remembered; the next case must still open the window
    struct Case {
        std::vector<std::string> drop;
        std::string taken; // empty: none
    };
    // The extension is compared without regard to case and must end the name, so archive.gba.zip
    // is passed over. The matching file need not come first in the list.
    const Case cases[] = {
        {{"notes.txt", "GAME.GBA"}, "GAME.GBA"},
        {{"notes.txt"}, ""},
        {{"archive.gba.zip", "b.Gba"}, "b.Gba"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drop.front());
        api.clear_log();
        std::vector<std::string> paths;
        // The rejected names exist on disk as well, so it is the name that decides, not a missing
        // file.
        for (const std::string& name : c.drop)
            paths.push_back(make_rom(name));
        host.drops[0] = paths;
        // The drop arrives in frame 0 and ENTER follows in frame 1. In the second case nothing is
        // ready, although the first case left its ROM remembered, because prompt_for_rom is 0;
        // close_at then ends the run.
        keys[1] = {hostlib::KEY_ENTER};
        close_at = 2;
        const LauncherResult r = run();
        EXPECT_EQ(host.drops.count(0), 0u) << "the list was released";
        if (c.taken.empty()) {
            EXPECT_EQ(r.status, LauncherResult::kQuit);
        } else {
            EXPECT_EQ(r.status, LauncherResult::kPlay);
            EXPECT_EQ(r.rom, dir.file(c.taken));
        }
        EXPECT_TRUE(dialogs.calls.empty()) << show_calls(dialogs.calls);
    }
}

TEST_F(LauncherRun, FocusMovesForwardAndWraps) {
    request.prompt_for_rom = 0;
    // All three keys step the same way, LEFT included.
    for (int key : {hostlib::KEY_LEFT, hostlib::KEY_RIGHT, hostlib::KEY_TAB}) {
        SCOPED_TRACE(key);
        api.clear_log();
        host.outlines.clear();
        host.outline_frames.clear();
        keys = {{0, {key}}, {1, {key}}, {2, {key}}};
        close_at = 4;
        run();
        // The key is handled before drawing, so frame 0 already shows the first step. From PLAY
        // the focus goes to the button at y 222, then to the checkbox, which has no button
        // outline, and back to PLAY in frame 2.
        EXPECT_EQ(host.focus_outlines(0), std::vector<std::string>{"380,222,220,48 thick 2"});
        EXPECT_TRUE(host.focus_outlines(1).empty());
        EXPECT_EQ(host.focus_outlines(2), std::vector<std::string>{"380,150,220,62 thick 2"});
        std::size_t frames = 0;
        for (const FakeCall& c : api.calls_named("DrawRectangleLinesEx"))
            frames += c.args[0] == "Rectangle{375, 317, 34, 34}";
        EXPECT_EQ(frames, 1u) << "the checkbox frame while it has the focus";
    }
}

TEST_F(LauncherRun, SpaceOnTheCheckboxWritesTheFlippedFlag) {
    request.prompt_for_rom = 0;
    struct Case {
        const char* before; // null: no file
        std::string after;
    };
    // The flag is flipped from its meaning, not its text: a missing file counts as on and becomes
    // "0", while " 0\n" is off and becomes "1". The new text has no line break.
    const Case cases[] = {{nullptr, "0"}, {" 0\n", "1"}, {"1", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "(missing)");
        std::remove(dir.file("skip_launcher_on_boot").c_str());
        if (c.before)
            write_skip(c.before);
        api.clear_log();
        // Two TABs lead from PLAY to the checkbox, so SPACE lands on it in frame 2.
        keys = {{0, {hostlib::KEY_TAB}}, {1, {hostlib::KEY_TAB}}, {2, {hostlib::KEY_SPACE}}};
        close_at = 3;
        run();
        EXPECT_EQ(read_file(dir.file("skip_launcher_on_boot")), bytes(c.after));
    }
}

TEST_F(LauncherRun, ClickOnTheCheckboxWritesTheFlag) {
    request.prompt_for_rom = 0;
    // Inside the checkbox frame, which spans x 375 to 409 and y 317 to 351.
    api.set_answer("GetMouseX", 390);
    api.set_answer("GetMouseY", 330);
    api.queue_answer("IsMouseButtonPressed", true); // ours
    api.queue_answer("IsMouseButtonPressed", true); // the checkbox's
    close_at = 1;
    run();
    EXPECT_EQ(read_file(dir.file("skip_launcher_on_boot")), bytes("0"));
}

TEST_F(LauncherRun, PlayNeedsAReadyRomAndEscapeQuits) {
    request.prompt_for_rom = 0;
    keys = {{0, {hostlib::KEY_ENTER}}, {1, {hostlib::KEY_ESCAPE}}};
    const LauncherResult r = run();
    EXPECT_EQ(r.status, LauncherResult::kQuit);
    // ENTER without a ROM leaves the loop running, and the frame that sees ESCAPE is still
    // completed, hence two.
    EXPECT_EQ(frames_done(api), 2);
}

TEST_F(LauncherRun, MouseOnPlayHandsBackTheRomAndBios) {
    const std::string rom = make_rom("rom.gba");
    remember(rom);
    write_skip("0");
    request.bios_path = "/b/bios.bin";
    // The bottom left pixel of PLAY: the left edge 380 belongs to the button, and 211 is its last
    // row since 150 + 62 = 212.
    api.set_answer("GetMouseX", 380);
    api.set_answer("GetMouseY", 211);
    api.set_answer("IsMouseButtonPressed", true);
    const LauncherResult r = run();
    EXPECT_EQ(r.status, LauncherResult::kPlay);
    EXPECT_EQ(r.rom, rom);
    EXPECT_EQ(r.bios, "/b/bios.bin");
    EXPECT_EQ(frames_done(api), 1);
}

TEST_F(LauncherRun, BoxArtFillsItsBox) {
    struct Case {
        int w, h;
        Rect dest;
    };
    const Case cases[] = {{456, 528, {20, 54.737f, 320, 370.526f}},
                          {640, 480, {20, 120, 320, 240}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        api.clear_log();
        host.images = {{"/nowhere/art.png", {c.w, c.h}}};
        close_at = 1;
        run();
        const FakeCall draw = api.last("DrawTexturePro");
        ASSERT_EQ(draw.args.size(), 6u);
        const Rect d = rect_of(draw.args[2]);
        EXPECT_NEAR(d.x, c.dest.x, 0.01);
        EXPECT_NEAR(d.y, c.dest.y, 0.01);
        EXPECT_NEAR(d.w, c.dest.w, 0.01);
        EXPECT_NEAR(d.h, c.dest.h, 0.01);
        // The first rounded rectangle drawn is the frame around the art, 10 pixels larger on each
        // side, hence y - 10 and height + 20.
        const Rect frame = rect_of(api.calls_named("DrawRectangleRounded").at(0).args[0]);
        EXPECT_NEAR(frame.y, c.dest.y - 10, 0.01);
        EXPECT_NEAR(frame.h, c.dest.h + 20, 0.01);
        EXPECT_EQ(api.count("UnloadTexture"), 1u);
    }
    // One image for each of the two runs. The texture count above is 1 each time because the log
    // is cleared, while this counter runs on.
    EXPECT_EQ(host.unloaded_images, 2);
}

TEST_F(LauncherRun, ArtPathFallbacks) {
    struct Case {
        const char* art_path;
        std::vector<std::string> loads;
    };
    // Null and empty both fall back to the path under the application directory. A .tga that fails
    // to load is retried as .png, but only with the lower-case extension.
    const Case cases[] = {
        {nullptr, {"/app/assets/img/boxart.png"}},
        {"", {"/app/assets/img/boxart.png"}},
        {"/x/box.tga", {"/x/box.tga", "/x/box.png"}},
        {"/x/box.TGA", {"/x/box.TGA"}},
    };
    // The log is not cleared here, so after the first case WindowShouldClose is true from the
    // start. That is enough to check loads; the run after the loop must draw, so it clears the
    // log.
    for (const Case& c : cases) {
        host.loads.clear();
        request.art_path = c.art_path;
        close_at = 1;
        run();
        EXPECT_EQ(host.loads, c.loads) << (c.art_path ? c.art_path : "(null)");
    }
    host.images = {{"/x/box.png", {64, 64}}};
    api.clear_log();
    request.art_path = "/x/box.tga";
    run();
    EXPECT_EQ(api.count("DrawTexturePro"), 1u) << "the .png stands in for a missing .tga";
}

TEST_F(LauncherRun, MissingArtShowsTheWrappedTitle) {
    title = "Alpha Beta Gamma Delta";
    api.set_responder("MeasureText", [](const FakeCall& c) -> std::any {
        return int(c.args[0].size() - 2) * int(c.number(1)) / 2;
    });
    close_at = 1;
    run();
    EXPECT_EQ(api.count("DrawTexturePro"), 0u);
    // Font size 30 picks out the title lines. Each is centred on x 180: "Alpha Beta Gamma" starts
    // at 180 - 120 = 60, and "Delta", 75 wide, at 142.5, cut to 142. The block starts at 54.74 +
    // (370.53 - 72) / 2 = 204.
    std::vector<std::string> drawn;
    for (const FakeCall& c : api.calls_named("DrawText"))
        if (c.number(3) == 30)
            drawn.push_back(c.text());
    // 15 px a character: "Alpha Beta Gamma" is 240, one more word passes 300.
    // Two lines of 36 in a box of 370.53 from 54.74: the first at 204.00.
    const std::vector<std::string> expected = {
        "DrawText(\"Alpha Beta Gamma\", 60, 204, 30, Color{203, 212, 238, 255})",
        "DrawText(\"Delta\", 142, 240, 30, Color{203, 212, 238, 255})",
    };
    EXPECT_EQ(drawn, expected);
}

TEST_F(LauncherRun, WindowThatCannotOpenIsPassedOver) {
    api.set_answer("IsWindowReady", false);
    testing::internal::CaptureStderr();
    const LauncherResult r = run();
    const std::string err = testing::internal::GetCapturedStderr();
    // kNone, unlike kQuit, lets the caller go on without a launcher.
    EXPECT_EQ(r.status, LauncherResult::kNone);
    EXPECT_EQ(err, "[halvane:runtime] launcher: could not open a window; continuing without it\n");
    EXPECT_EQ(api.count("BeginDrawing"), 0u);
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST(LauncherFactory, NoDisplayNoLauncher) {
    const char* saved = std::getenv("DISPLAY");
    // Copied, because changing the environment may invalidate the pointer from getenv. After this,
    // saved is only tested for null.
    const std::string keep = saved ? saved : "";
    ::unsetenv("DISPLAY");
    // Called without seams, this is the real factory. An unset and an empty DISPLAY both give no
    // launcher.
    EXPECT_EQ(make_launcher_backend(), nullptr);
    ::setenv("DISPLAY", "", 1);
    EXPECT_EQ(make_launcher_backend(), nullptr);
    ::setenv("DISPLAY", ":12345", 1);
    EXPECT_NE(make_launcher_backend(), nullptr);
    // Puts the environment back for later tests. The checks above are EXPECT, not ASSERT, so a
    // failure does not skip this.
    if (saved)
        ::setenv("DISPLAY", keep.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

} // namespace
} // namespace halvane::test
