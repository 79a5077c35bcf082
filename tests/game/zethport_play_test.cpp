// The demo played in a window on a virtual X server, as a person plays it:
// screenshots from the server's frame buffer file (Xvfb -fbdir) against the
// headless picture of the frame they show, keys held with xdotool, the
// savestate slots, the pause menu's volume, fast-forward and quitting with the
// battery save written. Nothing here depends on the machine's speed: a
// picture is judged by the frame number it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "game/x_window.hpp"
#include "game/zethport_runner.hpp"
#include "remote/image_files.hpp"
#include "support/bios_files.hpp"
#include "support/test_files.hpp"

namespace halvane::test {
namespace {

using namespace std::chrono_literals;

// LCD effects, filtering and interpolation off at scale 2 with the raw
// profile: the window is an exact 2x enlargement of the picture.
const char kPictureConfig[] = "[Menu]\nscale = 2\nlinear_filter = 0\nframe_interp = 0\n"
                              "volume = 100\n\n[video]\nlcd_shader = 0\nlcd_dither = 0\n"
                              "lcd_deband = 0\nlcd_border = 0\nedge_smoothing = 0\n"
                              "sharp_filter = 0\n";

constexpr int kW = 240, kH = 160;

// The demo's top row (tests/roms/demo/main.c): six 8x16 digit cells from x=2
// and ten key cells from x=156, all at y=2; a digit's 3x5 glyph is drawn at
// twice its size from (1, 3) inside its cell, white on black.
constexpr int kTopY = 2, kDigitX = 2, kKeyX = 156, kDigits = 6, kKeys = 10;
constexpr std::uint8_t kFont[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
constexpr int kKeyA = 0, kKeyRight = 4;

bool has_text(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The value of ` key=` in a text's last line holding it; -1 when absent.
long long field(const std::string& text, const std::string& key) {
    const std::size_t at = text.rfind(" " + key + "=");
    if (at == std::string::npos)
        return -1;
    return std::strtoll(text.c_str() + at + key.size() + 2, nullptr, 0);
}

std::uint32_t be32(const std::uint8_t* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           b[3];
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Reads `size` bytes at `at`, whole.
bool read_at(int fd, std::uint8_t* to, std::size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, to, size, at);
        if (n <= 0)
            return false;
        to += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

// The `r` part of the server's XWD screen file of 32-bit pixels, as RGB. Only
// the header and the window's rows are read, in one go: a slow read of the
// whole screen is likely to be torn by the frames the server draws meanwhile.
DecodedImage crop_xwd(const std::string& path, const Rect& r) {
    DecodedImage d;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        d.error = "cannot open " + path;
        return d;
    }
    std::uint8_t h[100];
    std::vector<std::uint8_t> rows;
    if (!read_at(fd, h, sizeof h, 0)) {
        ::close(fd);
        d.error = "no XWD header";
        return d;
    }
    const std::uint32_t header = be32(h), width = be32(h + 16), height = be32(h + 20);
    const std::uint32_t order = be32(h + 28), bpp = be32(h + 44), line = be32(h + 48);
    const std::uint32_t rmask = be32(h + 56), gmask = be32(h + 60), bmask = be32(h + 64);
    const std::size_t pixels = header + std::size_t{be32(h + 76)} * 12;
    bool ok = bpp == 32 && rmask == 0xFF0000 && gmask == 0xFF00 && bmask == 0xFF;
    d.error = "unexpected XWD layout";
    if (ok && (r.x < 0 || r.y < 0 || r.x + r.w > static_cast<int>(width) ||
               r.y + r.h > static_cast<int>(height))) {
        ok = false;
        d.error = "window outside the screen";
    }
    if (ok) {
        rows.resize(std::size_t{line} * static_cast<std::size_t>(r.h));
        ok =
            read_at(fd, rows.data(), rows.size(),
                    static_cast<off_t>(pixels + std::size_t{line} * static_cast<std::size_t>(r.y)));
        if (!ok)
            d.error = "screen file shorter than its header says";
    }
    ::close(fd);
    if (!ok)
        return d;
    d.error.clear();
    d.width = static_cast<std::uint32_t>(r.w);
    d.height = static_cast<std::uint32_t>(r.h);
    d.rgb.resize(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h) * 3);
    std::uint8_t* out = d.rgb.data();
    for (int y = 0; y < r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const std::uint8_t* p = rows.data() + std::size_t(y) * line + std::size_t(x) * 4;
            // Byte order 0: least significant first (B, G, R, pad).
            *out++ = order == 0 ? p[2] : p[1];
            *out++ = order == 0 ? p[1] : p[2];
            *out++ = order == 0 ? p[0] : p[3];
        }
    d.ok = true;
    return d;
}

// Every second pixel of every second row: a 2x window back at picture size,
// or an error when the 2x2 blocks are not uniform (filtering, a torn read).
DecodedImage halve(const DecodedImage& big) {
    DecodedImage d;
    if (!big.ok || big.width != 2 * kW || big.height != 2 * kH) {
        d.error = big.ok ? "window is not 480x320" : big.error;
        return d;
    }
    const auto px = [&](int x, int y, int c) {
        return big.rgb[(std::size_t(y) * big.width + std::size_t(x)) * 3 + std::size_t(c)];
    };
    d.width = kW;
    d.height = kH;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t v = px(2 * x, 2 * y, c);
                if (px(2 * x + 1, 2 * y, c) != v || px(2 * x, 2 * y + 1, c) != v ||
                    px(2 * x + 1, 2 * y + 1, c) != v) {
                    d.error = "2x2 block at " + std::to_string(x) + "," + std::to_string(y) +
                              " is not one colour";
                    d.rgb.clear();
                    return d;
                }
                d.rgb.push_back(v);
            }
    d.ok = true;
    return d;
}

bool white(const DecodedImage& p, int x, int y) {
    const std::size_t at = (std::size_t(y) * p.width + std::size_t(x)) * 3;
    return p.rgb[at] > 200 && p.rgb[at + 1] > 200 && p.rgb[at + 2] > 200;
}

// The frame counter the picture shows; -1 when a cell holds no digit.
long shown_frame(const DecodedImage& p) {
    if (!p.ok)
        return -1;
    long n = 0;
    for (int i = 0; i < kDigits; ++i) {
        const int x0 = kDigitX + 8 * i + 1, y0 = kTopY + 3;
        int digit = -1;
        for (int d = 0; d < 10 && digit < 0; ++d) {
            bool same = true;
            for (int r = 0; r < 5 && same; ++r)
                for (int c = 0; c < 3 && same; ++c)
                    same =
                        white(p, x0 + 2 * c, y0 + 2 * r) == (((kFont[d][r] >> (2 - c)) & 1) != 0);
            if (same)
                digit = d;
        }
        if (digit < 0)
            return -1;
        n = n * 10 + digit;
    }
    return n;
}

// The keys the picture shows held, bit k for key cell k.
int shown_keys(const DecodedImage& p) {
    int keys = 0;
    for (int k = 0; k < kKeys; ++k)
        if (white(p, kKeyX + 8 * k + 4, kTopY + 8))
            keys |= 1 << k;
    return keys;
}

std::string first_difference(const DecodedImage& got, const DecodedImage& want) {
    if (!got.ok || !want.ok)
        return got.ok ? "headless: " + want.error : got.error;
    for (std::size_t i = 0; i < got.rgb.size(); ++i)
        if (got.rgb[i] != want.rgb[i]) {
            const std::size_t pixel = i / 3;
            return "differs first at x=" + std::to_string(pixel % got.width) +
                   " y=" + std::to_string(pixel / got.width) + " channel " + std::to_string(i % 3) +
                   ": got " + std::to_string(got.rgb[i]) + ", headless " +
                   std::to_string(want.rgb[i]);
        }
    return "";
}

// The backend opens its device at 48 kHz, one channel of 32-bit floats, which
// is what SDL's "disk" driver writes.
constexpr double kDeviceRate = 48000.0;
constexpr std::size_t kFirstSecond = 48000;

std::vector<float> read_samples(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

struct PitchRun {
    double start_s = 0, hz = 0;
    std::size_t periods = 0;
};

// Stretches of steady pitch from sample `from` on: rising zero crossings,
// placed between samples, whose periods stay within 3 % of the stretch's
// first. A gap, a change of tone or a glitch ends one; those shorter than
// `min_periods` are dropped.
std::vector<PitchRun> pitch_runs(const std::vector<float>& s, std::size_t from,
                                 std::size_t min_periods) {
    std::vector<PitchRun> runs;
    std::vector<double> at;
    const auto close_run = [&] {
        if (at.size() > min_periods)
            runs.push_back({at.front() / kDeviceRate,
                            double(at.size() - 1) * kDeviceRate / (at.back() - at.front()),
                            at.size() - 1});
        at.clear();
    };
    for (std::size_t i = std::max<std::size_t>(from, 1); i < s.size(); ++i) {
        if (!(s[i - 1] < 0.0f && s[i] >= 0.0f))
            continue;
        const double t = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
        if (at.size() >= 2) {
            const double first = at[1] - at[0];
            if (std::abs((t - at.back()) - first) > 0.03 * first)
                close_run();
        }
        at.push_back(t);
    }
    close_run();
    return runs;
}

// The tone's level: the median of the peaks of the sounding 10 ms blocks past
// the first second (a gap or a fade moves few of them).
double tone_level(const std::vector<float>& s) {
    std::vector<float> peaks;
    for (std::size_t i = kFirstSecond; i + 480 <= s.size(); i += 480) {
        float peak = 0;
        for (std::size_t j = i; j < i + 480; ++j)
            peak = std::max(peak, std::abs(s[j]));
        if (peak > 0.01f)
            peaks.push_back(peak);
    }
    if (peaks.empty())
        return 0;
    std::nth_element(peaks.begin(), peaks.begin() + peaks.size() / 2, peaks.end());
    return peaks[peaks.size() / 2];
}

class PlayWindow : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        const char* display = std::getenv("DISPLAY");
        const char* fb = std::getenv("HALVANE_PLAY_FBDIR");
        if (!display || !*display || !fb || !*fb)
            GTEST_SKIP() << "no display: run through ctest (xvfb-run with -fbdir)";
        HALVANE_REQUIRE_XDOTOOL();
        screen_file = std::string(fb) + "/Xvfb_screen0";
        write_file(dir.file("demo.gba"), read_file(demo_rom_path()));
        write_config(kPictureConfig);
    }
    void write_config(const std::string& text) {
        write_file(dir.file("config.ini"), std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    std::vector<std::string> args(const std::vector<std::string>& extra) const {
        std::vector<std::string> a{"--rom", dir.file(rom), "--bios", bios_image_path()};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    std::unique_ptr<ZethportProcess> start(const std::vector<std::string>& extra,
                                           std::vector<std::string> env = {}) {
        env.push_back("HALVANE_SCREEN=raw");
        if (std::none_of(env.begin(), env.end(),
                         [](const std::string& e) { return e.rfind("SDL_AUDIODRIVER=", 0) == 0; }))
            env.push_back("SDL_AUDIODRIVER=dummy");
        std::vector<std::string> a{"--window", "--no-launcher"};
        a.insert(a.end(), extra.begin(), extra.end());
        // As start_zethport_on_display: the GL driver unloads with the window,
        // so a sanitizer build's leak check could not name its frames.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
        return std::make_unique<ZethportProcess>(exe, dir, std::vector<std::string>{}, args(a), env,
                                                 true);
    }
    // A run whose sound SDL's "disk" driver writes to `file`.
    std::unique_ptr<ZethportProcess> start_sounding(const std::vector<std::string>& extra,
                                                    const std::string& file) {
        return start(extra, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file});
    }
    // Waits for the window, focuses it and notes where it lies.
    bool find_window(ZethportProcess& run) {
        window = halvane::test::find_window(run, "Zethport");
        if (window.empty())
            return false;
        run_xdotool({"windowfocus", "--sync", window});
        // The window may open at another size before the settings' scale applies.
        for (int i = 0; i < 200 && run.running(); ++i) {
            const std::string geo = run_xdotool({"getwindowgeometry", "--shell", window});
            std::map<std::string, int> v;
            std::istringstream in(geo);
            for (std::string line; std::getline(in, line);)
                if (const std::size_t eq = line.find('='); eq != std::string::npos)
                    v[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
            rect = {v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]};
            if (rect.w == 2 * kW && rect.h == 2 * kH)
                break;
            std::this_thread::sleep_for(50ms);
        }
        run_xdotool({"windowfocus", "--sync", window});
        return rect.w > 0;
    }
    std::string where() const {
        return "window " + window + " at " + std::to_string(rect.x) + "," + std::to_string(rect.y) +
               " " + std::to_string(rect.w) + "x" + std::to_string(rect.h) + ": " +
               screenshot().error + "\nconfig.ini:\n" + read_text(dir.file("config.ini"));
    }
    DecodedImage screenshot() const { return halve(crop_xwd(screen_file, rect)); }
    // A screenshot showing a frame number (skipping reads torn by a frame
    // being drawn), or the last failed one.
    DecodedImage numbered_screenshot(ZethportProcess& run) const {
        DecodedImage p;
        for (int i = 0; i < 200 && run.running(); ++i) {
            // Two reads alike: not one taken while the server drew a frame.
            p = screenshot();
            std::this_thread::sleep_for(2ms);
            if (shown_frame(p) >= 0 && screenshot().rgb == p.rgb)
                return p;
            std::this_thread::sleep_for(20ms);
        }
        return p;
    }
    // The headless picture of the run's `frames`th frame.
    DecodedImage headless_picture(long frames) {
        const std::string png = dir.file("headless_" + std::to_string(frames) + ".png");
        const ZethportRun r =
            run_zethport(dir, {"--rom", dir.file("demo.gba"), "--bios", bios_image_path(),
                               "--no-window", "--frames", std::to_string(frames), "--dump-png", png,
                               "--save-path", dir.file("headless.sav")});
        EXPECT_EQ(r.exit_code, 0) << describe(r);
        return decode_png(png);
    }
    // How many frames past the number it shows a picture is.
    long shown_lag() {
        const long shown = shown_frame(headless_picture(120));
        EXPECT_GE(shown, 0) << "the headless picture shows no frame number";
        return 120 - shown;
    }
    ZethportRun quit(ZethportProcess& run) {
        press({"Escape"});
        return run.wait();
    }
    // Presses and releases `keys` (held together) slowly enough for a frame
    // to see them down.
    static void press(const std::vector<std::string>& keys) {
        for (const std::string& k : keys)
            run_xdotool({"keydown", k});
        std::this_thread::sleep_for(150ms);
        for (auto k = keys.rbegin(); k != keys.rend(); ++k)
            run_xdotool({"keyup", *k});
    }
    std::uint32_t boot_count() const {
        const std::vector<std::uint8_t> sav = read_file(dir.file("demo.sav"));
        if (sav.size() < 8 || sav[0] != 'B' || sav[1] != 'O' || sav[2] != 'O' || sav[3] != 'T')
            return 0;
        return sav[4] | (sav[5] << 8) | (sav[6] << 16) | (std::uint32_t{sav[7]} << 24);
    }
    std::string stdout_so_far() const { return read_text(zethport_stdout_path(dir)); }
    // Polls the running program's stdout for a line starting with `start`.
    std::string wait_line(ZethportProcess& run, const std::string& start) {
        for (int i = 0; i < 400 && run.running(); ++i) {
            for (const std::string& line : text_lines(stdout_so_far()))
                if (line.rfind(start, 0) == 0)
                    return line;
            std::this_thread::sleep_for(50ms);
        }
        return "";
    }

    // A run started at `volume` with the pause menu open on its Volume row:
    // the menu walks with the game's keys (sections Display, Graphics, Audio;
    // A enters one; its rows are Audio, Volume). Null, the failure recorded,
    // when no numbered picture shows.
    std::unique_ptr<ZethportProcess> start_on_volume_row(const std::string& volume) {
        std::string config = kPictureConfig;
        config.replace(config.find("volume = 100"), 12, "volume = " + volume);
        write_config(config);
        auto run = start({"--frames", "6000"});
        if (!find_window(*run)) {
            ADD_FAILURE() << "no window: " << describe(run->wait());
            return nullptr;
        }
        if (shown_frame(numbered_screenshot(*run)) < 0) {
            ADD_FAILURE() << "no frame number: " << where();
            return nullptr;
        }
        for (const char* key : {"Delete", "Down", "Down", "x", "Down"}) {
            press({key});
            std::this_thread::sleep_for(100ms);
        }
        return run;
    }
    // config.ini once it holds `want` as the volume, or a message saying it does not.
    std::string volume_becomes(ZethportProcess& run, const std::string& want) const {
        std::string text;
        for (int i = 0; i < 200 && run.running(); ++i) {
            text = read_text(dir.file("config.ini"));
            if (has_text(text, "\nvolume = " + want + "\n"))
                return text;
            std::this_thread::sleep_for(20ms);
        }
        return "volume not " + want + " in:\n" + text;
    }

    TempDir dir;
    std::string exe = zethport_path();
    std::string rom = "demo.gba";
    std::string screen_file;
    std::string window;
    Rect rect;
};

TEST_F(PlayWindow, ScreenshotEqualsTheHeadlessPictureOfTheFrameItShows) {
    const long lag = shown_lag();
    auto run = start({"--frames", "6000"});
    ASSERT_TRUE(find_window(*run)) << describe(run->wait());
    EXPECT_EQ(rect.w, 2 * kW);
    EXPECT_EQ(rect.h, 2 * kH);
    std::this_thread::sleep_for(300ms);
    // A read torn by the server drawing the next frame may differ; a fault
    // differs every time.
    std::string why;
    bool matched = false;
    for (int attempt = 0; attempt < 4 && !matched; ++attempt) {
        const DecodedImage shot = numbered_screenshot(*run);
        const long shown = shown_frame(shot);
        ASSERT_GE(shown, 0) << "no frame number in the window: " << shot.error;
        why = first_difference(shot, headless_picture(shown + lag));
        matched = why.empty();
        if (!matched)
            why = "frame " + std::to_string(shown + lag) + ": " + why;
    }
    EXPECT_TRUE(matched) << why;
    const ZethportRun r = quit(*run);
    EXPECT_EQ(r.exit_code, 0) << describe(r);
}

TEST_F(PlayWindow, HeldKeysShowInTheNextScreenshotsAndClearAfterRelease) {
    auto run = start({"--frames", "6000"});
    ASSERT_TRUE(find_window(*run)) << describe(run->wait());
    struct Case {
        const char* key;
        int bit;
    } cases[] = {{"x", kKeyA}, {"Right", kKeyRight}};
    const auto keys_become = [&](int want) {
        int seen = -1;
        for (int i = 0; i < 400 && run->running() && seen != want; ++i) {
            const DecodedImage p = numbered_screenshot(*run);
            seen = p.ok ? shown_keys(p) : -1;
            if (seen != want)
                std::this_thread::sleep_for(20ms);
        }
        return seen;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(keys_become(0), 0);
        run_xdotool({"keydown", c.key});
        EXPECT_EQ(keys_become(1 << c.bit), 1 << c.bit);
        // Still held a few frames on.
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(shown_keys(numbered_screenshot(*run)), 1 << c.bit);
        run_xdotool({"keyup", c.key});
        EXPECT_EQ(keys_become(0), 0);
    }
    const ZethportRun r = quit(*run);
    EXPECT_EQ(r.exit_code, 0) << describe(r);
}

TEST_F(PlayWindow, EscapeEndsTheRunWithTheBatterySaveWritten) {
    for (std::uint32_t n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        auto run = start({"--frames", "6000"});
        ASSERT_TRUE(find_window(*run)) << describe(run->wait());
        // The demo counts its boot on its first frame.
        ASSERT_GE(shown_frame(numbered_screenshot(*run)), 0) << where();
        const ZethportRun r = quit(*run);
        EXPECT_EQ(r.exit_code, 0) << describe(r);
        EXPECT_EQ(boot_count(), n) << describe(r);
    }
}

TEST_F(PlayWindow, SavestateSlotOneSavesLoadsAndSurvivesARestart) {
    std::string loaded;
    {
        auto run = start({"--frames", "6000"});
        ASSERT_TRUE(find_window(*run)) << describe(run->wait());
        ASSERT_GE(shown_frame(numbered_screenshot(*run)), 0) << where();
        press({"shift", "F1"});
        const std::string saved = wait_line(*run, "savestate_saved slot=1 ");
        ASSERT_FALSE(saved.empty()) << stdout_so_far();
        EXPECT_TRUE(has_text(saved, "path=\"" + dir.file("demo.gba") + ".state1\"")) << saved;
        struct stat st;
        EXPECT_EQ(::stat((dir.file("demo.gba") + ".state1").c_str(), &st), 0) << saved;
        std::this_thread::sleep_for(300ms);
        press({"F1"});
        loaded = wait_line(*run, "savestate_loaded slot=1 ");
        ASSERT_FALSE(loaded.empty()) << stdout_so_far();
        // Played on from the loaded frame before quitting.
        long shown = -1;
        for (int i = 0; i < 100 && shown < field(loaded, "frame") + 10; ++i)
            shown = shown_frame(numbered_screenshot(*run));
        const ZethportRun r = quit(*run);
        EXPECT_EQ(r.exit_code, 0) << describe(r);
        EXPECT_LT(field(loaded, "frame"), field(r.out, "ppu_frames")) << loaded << describe(r);
    }
    auto run = start({"--frames", "6000"});
    ASSERT_TRUE(find_window(*run)) << describe(run->wait());
    ASSERT_GE(shown_frame(numbered_screenshot(*run)), 0) << where();
    press({"F1"});
    const std::string again = wait_line(*run, "savestate_loaded slot=1 ");
    ASSERT_FALSE(again.empty()) << stdout_so_far();
    EXPECT_EQ(field(again, "pc"), field(loaded, "pc")) << again << " vs " << loaded;
    EXPECT_EQ(field(again, "frame"), field(loaded, "frame")) << again << " vs " << loaded;
    const ZethportRun r = quit(*run);
    EXPECT_EQ(r.exit_code, 0) << describe(r);
}

TEST_F(PlayWindow, FastForwardHeldRunsThreeFramesPerShownOne) {
    std::string config = kPictureConfig;
    config.insert(config.find("volume"), "fast_forward_multiplier = 8\n");
    write_config(config);
    // Room for the frames shown before the key is down, however slow the start.
    auto run = start({"--frames", "600"});
    ASSERT_TRUE(find_window(*run)) << describe(run->wait());
    ASSERT_GE(shown_frame(numbered_screenshot(*run)), 0) << where();
    run_xdotool({"keydown", "Tab"});
    const ZethportRun r = run->wait();
    run_xdotool({"keyup", "Tab"});
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    const long long ppu = field(r.out, "ppu_frames"), shown = field(r.out, "frames_presented");
    EXPECT_EQ(shown, 600) << describe(r);
    EXPECT_GE(ppu, 3 * shown) << describe(r);
}

TEST_F(PlayWindow, MenuHotkeyOpensThePauseMenu) {
    // The menu engine's panel background; the demo never shows it.
    const auto panel_pixels = [&] {
        const DecodedImage p = crop_xwd(screen_file, rect);
        int n = 0;
        for (std::size_t i = 0; p.ok && i + 2 < p.rgb.size(); i += 3)
            n += p.rgb[i] == 0x12 && p.rgb[i + 1] == 0x14 && p.rgb[i + 2] == 0x1E;
        return n;
    };
    auto run = start({"--frames", "6000"});
    ASSERT_TRUE(find_window(*run)) << describe(run->wait());
    ASSERT_GE(shown_frame(numbered_screenshot(*run)), 0) << where();
    EXPECT_EQ(panel_pixels(), 0);
    press({"Delete"});
    int seen = 0;
    for (int i = 0; i < 200 && run->running() && seen < 1000; ++i) {
        seen = panel_pixels();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GE(seen, 1000) << "no pause menu panel in the window";
    run.reset();
}

TEST_F(PlayWindow, RightOnVolumeStepsItByFiveAndRewritesTheSettings) {
    auto run = start_on_volume_row("50");
    ASSERT_TRUE(run);
    for (const char* want : {"55", "60"}) {
        press({"Right"});
        const std::string text = volume_becomes(*run, want);
        EXPECT_TRUE(has_text(text, "\nvolume = " + std::string(want) + "\n")) << text;
    }
    run.reset();
}

// The tone program's shell (tests/roms/tone/main.c): FIFO A and FIFO B at
// 1,024 Hz, then square 2 at 512 Hz, eight frames each, at 32,768 Hz and then
// 65,536 Hz, over and over. A and B sound alike, so a pass is one 1,024 Hz
// span and one 512 Hz one. Every stretch of steady pitch past the first
// second is one of the two, and nearly every pass the program played sounds:
// a rate gone silent or off pitch would leave half of them or fewer.
TEST_F(PlayWindow, ToneShellPlaysEachToneAtItsPitchAtBothRates) {
#ifndef TONE_SHELL_PATH
    GTEST_SKIP() << "the tone program's shell is not built";
#else
    exe = TONE_SHELL_PATH;
    rom = "tone.gba";
    write_file(dir.file(rom), read_file(gba_program(rom)));
    auto run = start_sounding({"--frames", "600"}, dir.file("sound.raw"));
    const ZethportRun r = run->wait();
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    const std::vector<float> sound = read_samples(dir.file("sound.raw"));
    ASSERT_GT(sound.size(), 2 * kFirstSecond) << describe(r);
    std::string spans; // F for 1,024 Hz, S for 512 Hz, one letter a span
    for (const PitchRun& p : pitch_runs(sound, kFirstSecond, 20)) {
        const double want = p.hz > 768 ? 1024.0 : 512.0;
        EXPECT_NEAR(p.hz, want, want * 0.01) << p.periods << " periods from " << p.start_s << " s";
        const char span = want > 768 ? 'F' : 'S';
        if (spans.empty() || spans.back() != span)
            spans += span;
    }
    long long passes = 0;
    for (std::size_t at = spans.find("FS"); at != std::string::npos; at = spans.find("FS", at + 2))
        ++passes;
    // 24 frames a pass; the first second and the sound still queued at the
    // end hold a few.
    const long long played = field(r.out, "ppu_frames") / 24;
    EXPECT_GE(4 * passes, 3 * played) << "spans: " << spans << "\n" << describe(r);
#endif
}

// Lowered to 50 in the menu (one Left from 55), the setting holds after a
// restart: the demo's tone plays at half the level of a run at 100.
TEST_F(PlayWindow, VolumeLoweredToFiftyHalvesTheToneAfterARestart) {
    const auto level_of_a_run = [&](const std::string& file) {
        auto run = start_sounding({"--frames", "240"}, dir.file(file));
        const ZethportRun r = run->wait();
        EXPECT_EQ(r.exit_code, 0) << describe(r);
        return tone_level(read_samples(dir.file(file)));
    };
    const double full = level_of_a_run("full.raw");
    ASSERT_GT(full, 0.05) << "no tone at volume 100";

    {
        auto run = start_on_volume_row("55");
        ASSERT_TRUE(run);
        press({"Left"});
        const std::string text = volume_becomes(*run, "50");
        ASSERT_TRUE(has_text(text, "\nvolume = 50\n")) << text;
    }
    const double half = level_of_a_run("half.raw");
    EXPECT_NEAR(half / full, 0.5, 0.5 * 0.02) << "level " << half << " against " << full;
}

} // namespace
} // namespace halvane::test
