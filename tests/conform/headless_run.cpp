/*
 * Starts a shell executable on one program, judges how the run went, and compares the pictures
 * such runs leave. run_headless() picks the executable and switches for the mode, searches the
 * output for proof of the backend, and decodes the dumped picture only when the run itself
 * succeeded. Failures are returned as text in the result, so a caller looks at failure before
 * using picture. Both compare functions check sizes first, then count differing pixels and
 * remember the first.
 */
#include "conform/headless_run.hpp"

#include <cstdio>

#include "support/bios_files.hpp"

namespace halvane::test {
namespace {

std::string shell_path(const HeadlessProgram& program, ShellMode mode) {
    if (mode == ShellMode::Forced)
        return zethport_path();
    return std::string(CONFORM_SHELL_DIR) + "/" + program.name;
}

std::string size_text(const DecodedImage& image) {
    return std::to_string(image.width) + "x" + std::to_string(image.height);
}

// Light (1) or dark (0) per pixel, by the sum of the channels.
std::vector<std::uint8_t> light_and_dark(const DecodedImage& image) {
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const std::uint8_t* p = image.rgb.data() + 3 * i;
        // The threshold is a channel sum of 384, so the average decides and not one bright
        // channel: (200, 100, 90) sums to 390 and is light, (255, 100, 20) sums to 375 and is
        // dark.
        bits[i] = p[0] + p[1] + p[2] >= 3 * 128 ? 1 : 0;
    }
    return bits;
}

} // namespace

std::string rgb_text(const std::uint8_t* p) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", p[0], p[1], p[2]);
    return buf;
}

const char* mode_name(ShellMode mode) {
    return mode == ShellMode::Forced ? "forced interpreter" : "translated";
}

const char* backend_name(bool software_bios) {
    return software_bios ? "software BIOS" : "our BIOS";
}

HeadlessRun run_headless(const TempDir& dir, const HeadlessProgram& program, ShellMode mode,
                         bool software_bios, std::uint32_t frames, const std::string& save_file,
                         const std::vector<std::string>& env) {
    HeadlessRun r;
    r.where = program.name + ", " + mode_name(mode) + ", " + backend_name(software_bios) + ", " +
              std::to_string(frames) + " frames";
    const std::string png = dir.file("out.png");
    // Runs can share dir, as the two runs of a save program do. Without the removal, a run that
    // dumped nothing would be judged by the picture of the run before it.
    std::remove(png.c_str());
    const bool forced = mode == ShellMode::Forced;
    std::vector<std::string> switches = env;
    switches.push_back(forced ? "HALVANE_FORCE_INTERP=1" : "HALVANE_STRICT_STATIC=1");
    r.run = run_shell(shell_path(program, mode), dir,
                      {"--rom", program.rom, "--rom-sha1", program.sha1, "--bios",
                       bios_image_path(), "--save-path", dir.file(save_file),
                       software_bios ? "--bios-hle" : "--no-bios-hle", "--no-window", "--frames",
                       std::to_string(frames), "--dump-png", png},
                      switches);
    const std::string output = r.run.out + r.run.err;
    const char* backend =
        forced ? "cpu_backend=interpreter (HALVANE_FORCE_INTERP)" : "cpu_backend=static-recompiled";
    // The most telling cause is tested first: a dispatch miss aborts the run, and the exit code
    // alone would hide why. The backend line comes last and catches a run that exited 0 in the
    // wrong mode.
    if (output.find("STRICT_STATIC dispatch miss") != std::string::npos)
        r.failure = "the translated run missed its dispatch tables";
    else if (r.run.exit_code != 0)
        r.failure = "exit code " + std::to_string(r.run.exit_code);
    else if (!has_line(output, backend))
        r.failure = std::string("no \"") + backend + "\" line";
    if (r.failure.empty()) {
        r.picture = decode_png(png);
        if (!r.picture.ok)
            r.failure = png + ": " + r.picture.error;
    }
    if (!r.failure.empty())
        r.failure = r.where + ": " + r.failure + "\n" + describe(r.run);
    return r;
}

std::string compare_light_and_dark(const DecodedImage& want, const DecodedImage& got) {
    if (want.width != got.width || want.height != got.height)
        return "size " + size_text(got) + ", expected " + size_text(want);
    const std::vector<std::uint8_t> a = light_and_dark(want), b = light_and_dark(got);
    std::size_t differ = 0, first = 0;
    // differ++ yields the old count, so first is set at the first mismatch only, and && leaves the
    // count alone for equal pixels.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && differ++ == 0)
            first = i;
    if (differ == 0)
        return "";
    // The index turns into a position by row: with a width of 240, pixel 485 is (5, 2). A picture
    // of zero width has no pixels to differ and has returned already, so the division is never by
    // zero.
    return std::to_string(differ) + " pixels differ in light and dark, first at (" +
           std::to_string(first % want.width) + ", " + std::to_string(first / want.width) +
           "): expected " + (a[first] ? "light" : "dark") + ", got " +
           (b[first] ? "light" : "dark");
}

std::string compare_exactly(const DecodedImage& want, const DecodedImage& got) {
    if (want.width != got.width || want.height != got.height)
        return "size " + size_text(got) + ", expected " + size_text(want);
    std::size_t differ = 0, first = 0;
    // Three bytes make one pixel, and got is indexed by the bounds of want, which is why the sizes
    // must have matched above.
    for (std::size_t i = 0; i < want.rgb.size() / 3; ++i)
        if ((want.rgb[3 * i] != got.rgb[3 * i] || want.rgb[3 * i + 1] != got.rgb[3 * i + 1] ||
             want.rgb[3 * i + 2] != got.rgb[3 * i + 2]) &&
            differ++ == 0)
            first = i;
    if (differ == 0)
        return "";
    return std::to_string(differ) + " pixels differ, first at (" +
           std::to_string(first % want.width) + ", " + std::to_string(first / want.width) +
           "): expected " + rgb_text(&want.rgb[3 * first]) + ", got " +
           rgb_text(&got.rgb[3 * first]);
}

} // namespace halvane::test
