// Fuzz target: widened lines at random margins and view offset over memories
// made from the input, with every hook installed and answering from the input
// (positions far out of range included), and random mod-hook records. Every
// read and write must stay inside the arrays.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gba/ppu/compose.hpp"
#include "gba/ppu/compose_wide.hpp"
#include "gba/ppu/mod_hooks.hpp"

namespace {

// Hook answers come from the input, cycling.
struct Answers {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // Grows with every byte handed out and is reduced modulo size only on access, so short inputs
    // are reused from their start.
    std::size_t at = 0;

    std::uint8_t byte() { return size ? data[at++ % size] : 0; }
    std::int32_t word() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return static_cast<std::int32_t>(v);
    }
    // Mostly small answers, sometimes anything at all.
    std::int32_t position() {
        // One kind in four gives any 32-bit value; the others take 16 signed bits divided by 16,
        // which is -2048 to 2047 and so often lands near the frame.
        const std::uint8_t kind = byte();
        return (kind & 3) == 0 ? word() : static_cast<std::int16_t>(word() & 0xFFFF) / 16;
    }
    // The remainder keeps the sign of the byte, so answers run from -3 to 3 and include values
    // with no meaning of their own.
    int answer() { return static_cast<int>(static_cast<std::int8_t>(byte())) % 4; }
} g_answers;

// Room for 900 six-byte records, four more than the 896 that count as valid, so slightly excessive
// counts can be tried with memory behind them.
std::uint8_t g_records[900 * 6];

int remap(std::uint32_t, std::int32_t, std::int32_t, std::int32_t* x, std::int32_t* line) {
    *x = g_answers.position();
    *line = g_answers.position();
    return g_answers.answer();
}
int policy(std::uint32_t, std::uint32_t, std::int32_t, std::int32_t* x) {
    *x = g_answers.position();
    return g_answers.answer();
}
int provider(std::uint32_t, std::int32_t, std::int32_t, std::uint16_t* entry) {
    *entry = static_cast<std::uint16_t>(g_answers.word());
    return g_answers.answer();
}
int filter(std::uint32_t, std::int32_t) {
    return g_answers.answer();
}
// The remainder keeps its sign, so counts from -896 to 896 occur beside the excessive ones, and
// one answer byte in eight gives a null record pointer.
const std::uint8_t* line_provider(std::int32_t, std::int32_t* x0, std::int32_t* count) {
    *x0 = g_answers.position();
    // Counts past the array are the plugin's fault; beyond 896 they are ignored.
    const std::int32_t c = g_answers.position();
    *count = c > 896 && c <= 900 ? c : c % 897;
    return (g_answers.byte() & 7) ? g_records : nullptr;
}
int keep_by_attr(std::uint32_t, std::uint16_t, std::uint16_t, std::uint16_t, std::int32_t* x) {
    *x = g_answers.position();
    return g_answers.answer();
}
int keep_by_pos(std::int32_t, std::int32_t* x) {
    *x = g_answers.position();
    return g_answers.answer();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHeader = 16;
    // Needs 16 bytes of settings and 0x60 bytes of registers; shorter inputs are passed over,
    // which also keeps size from being 0 in the remainders below.
    if (size < kHeader + 0x60)
        return 0;
    static std::vector<std::uint8_t> frame(896 * 864 * 3);
    std::vector<std::uint8_t> io(0x400, 0);
    std::memcpy(io.data(), data + kHeader, 0x60);
    std::vector<std::uint8_t> vram(0x18000), oam(1024), palette(1024);
    // Different steps through the input keep the memories from being plain copies of each other.
    for (std::size_t i = 0; i < vram.size(); ++i)
        vram[i] = data[(i * 3) % size];
    for (std::size_t i = 0; i < oam.size(); ++i)
        oam[i] = data[(i * 5 + 1) % size];
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = data[(i * 7) % size];
    for (std::size_t i = 0; i < sizeof g_records; ++i)
        g_records[i] = data[(i * 11) % size];

    const auto dispcnt = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    // Scales a byte to 0..328: 128 gives 164 and 255 gives 328. With both margins at their limit
    // the line is 240 + 656 = 896 columns, the width the frame was sized for.
    const std::uint32_t left = data[2] * 328u / 255;
    const std::uint32_t right = data[3] * 328u / 255;
    const std::uint32_t top = data[4] % 9;
    const std::uint32_t width = 240 + left + right;
    const std::uint8_t hooks = data[5];
    const std::uint8_t flags = data[6];

    // Starting again at byte 0 makes the answers depend on this input alone, so a failing input
    // can be replayed.
    g_answers = Answers{data, size, 0};
    // -1 stands for no chosen offset; otherwise it runs from 0 to 765, well past the largest total
    // margin of 656.
    gba::g_ppu_view_offset = (flags & 0x80) ? static_cast<int>(data[7]) * 3 : -1;
    gba::g_ppu_bg_column_remap = (hooks & 0x01) ? remap : nullptr;
    gba::g_ppu_bg_column_remap_mask = data[8] & 15u;
    gba::g_ppu_bg_column_policy = (hooks & 0x02) ? policy : nullptr;
    gba::g_ppu_bg_column_policy_mask = data[8] >> 4;
    gba::g_ppu_extended_view_provider = (hooks & 0x04) ? provider : nullptr;
    gba::g_ppu_affine_filter_hook = (hooks & 0x08) ? filter : nullptr;
    gba::g_ppu_affine_filter_enabled = flags & 1;
    gba::g_ppu_obj_line_provider = (hooks & 0x10) ? line_provider : nullptr;
    gba::g_ppu_obj_keep_x_by_attr = (hooks & 0x20) ? keep_by_attr : nullptr;
    gba::g_ppu_obj_keep_x_by_pos = (hooks & 0x40) ? keep_by_pos : nullptr;
    gba::g_ppu_pillarbox = (flags >> 1) & 1;
    gba::g_ppu_margin_fill = (flags >> 2) & 1;
    gba::g_ppu_obj_clip_240 = (flags >> 3) & 1;
    gba::g_ppu_blank_left_margin = (flags >> 4) & 1;
    gba::g_ppu_blank_right_margin = (flags >> 5) & 1;

    // Records as a plugin might hand them in: checked at every use.
    gba::ObjRemap remap_record;
    std::memcpy(&remap_record, data + kHeader + 0x10, sizeof remap_record);
    // Random bytes would seldom produce version 9, so this hook bit forces it and limits the flags
    // to the low six bits; without the bit the record goes in as it came.
    if (hooks & 0x80) {
        remap_record.version = 9;
        remap_record.flags &= 63;
    }
    static std::uint16_t overlay_colors[64 * 64];
    static std::uint8_t overlay_weights[64 * 64];
    for (std::size_t i = 0; i < 64 * 64; ++i) {
        overlay_colors[i] = static_cast<std::uint16_t>(data[i % size] * 129);
        // Weights run from 0 to 19, and the width and height below from 0 to 69, so some records
        // claim more than the 64 columns or rows of the arrays.
        overlay_weights[i] = data[(i * 13) % size] % 20;
    }
    gba::SpriteOverlay overlay{};
    overlay.version = 1;
    overlay.colors = overlay_colors;
    overlay.weights = overlay_weights;
    overlay.x = static_cast<std::int16_t>(data[9] | data[10] << 8);
    overlay.y = static_cast<std::int16_t>(static_cast<std::int8_t>(data[11]) * 2);
    overlay.width = static_cast<std::uint16_t>(data[12] % 70);
    overlay.height = static_cast<std::uint16_t>(data[13] % 70);
    overlay.stride = 64;
    static std::uint16_t bitmap[240 * 160];
    gba::ppu_set_obj_remap((data[14] & 1) ? &remap_record : nullptr);
    gba::ppu_set_sprite_overlay((data[14] & 2) ? &overlay : nullptr);
    gba::ppu_set_bg2_bitmap((data[14] & 4) ? bitmap : nullptr);

    // Runs from -16 to 239. The top margin passed on is at least 16, so the lowest row is 0, and
    // at most 24, so the highest is 263.
    const std::int32_t line = static_cast<std::int32_t>(data[15]) - 16;
    gba::ppu_compose_line_wide(frame.data(), line, dispcnt, io.data(), vram.data(), oam.data(),
                               palette.data(), width, left, top + 16);
    if (line >= 0)
        gba::ppu_compose_line(frame.data(), static_cast<std::uint32_t>(line), dispcnt, io.data(),
                              vram.data(), oam.data(), palette.data());
    // The hooks are global and the remap and overlay records are locals of this call, so
    // everything is taken out before returning and the next input starts from the same state.
    gba::ppu_clear_mod_hooks();
    gba::ppu_reset_wide_hooks();
    gba::g_ppu_view_offset = -1;
    return 0;
}
