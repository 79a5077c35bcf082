#include "game/game_frame.hpp"

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "game/ff_button.hpp"
#include "game/game_addresses.hpp"
#include "game/guest_hooks.hpp"
#include "gba/ppu/compose_wide.hpp"
#include "runtime/runtime_abi.h"

namespace zeth {

GameLayerState g_game_layer{};

namespace {

constexpr std::uint32_t kDispcnt = 0x00;
constexpr std::uint32_t kBgCnt0 = 0x08;
// Screen size 2 on BG0 and BG1: the game's full-screen letterbox layers.
constexpr std::uint32_t kPillarboxScreenSize = 2;

std::uint16_t io16(const std::uint8_t* io, std::uint32_t offset) {
    return static_cast<std::uint16_t>(io[offset] | io[offset + 1] << 8);
}

std::uint32_t screen_size(const std::uint8_t* io, std::uint32_t bg) {
    return io16(io, kBgCnt0 + 2 * bg) >> 14 & 3u;
}

// A pulse armed by a hit that no popup took: out at the grace frame, or at
// once when a popup was seen for it.
void release_pulse(std::uint64_t frame) {
    HapticsState& h = g_haptics;
    if (!h.release_logged && take_line(h.haptics_lines, kHapticsLineCap)) {
        std::fprintf(
            stderr, "[zeth] haptics: release-check f=%llu arm=%llu grace=%llu popup=%llu\n",
            static_cast<unsigned long long>(frame), static_cast<unsigned long long>(h.arm_frame),
            static_cast<unsigned long long>(h.grace_frame),
            static_cast<unsigned long long>(h.popup_frame));
        h.release_logged = true;
    }
    const bool graced = frame >= h.grace_frame;
    if (!graced && !h.popup_seen)
        return;
    h.armed = false;
    if (take_line(h.haptics_lines, kHapticsLineCap))
        std::fprintf(stderr, "[zeth] haptics: PULSE fire f=%llu strength=%.2f ms=%u%s\n",
                     static_cast<unsigned long long>(frame), static_cast<double>(h.strength),
                     static_cast<unsigned>(kPulseMs), graced && !h.popup_seen ? " (grace)" : "");
    haptics_rumble(h.strength, kPulseMs);
}

} // namespace

bool ui_gate_disabled() {
    static const bool disabled = [] {
        const char* v = std::getenv("HALVANE_ZETH_UI_GATE");
        return v != nullptr && v[0] == '0';
    }();
    return disabled;
}

// Called through the picture chip's pointer: the types must match exactly.
static_assert(std::is_same_v<decltype(&ws_margin_policy), gba::PpuBgColumnPolicy>);

int ws_margin_policy(std::uint32_t, std::uint32_t column, std::int32_t, std::int32_t*) {
    const std::int64_t c = column;
    const std::int64_t left = g_game_layer.margin_left;
    return c < left || c > left + 239 ? -1 : 0;
}

void game_frame_hook(const halvane::GameFrameContext* ctx) {
    if (ctx == nullptr || ctx->io_regs == nullptr || ctx->io_size <= 15)
        return;
    GameLayerState& g = g_game_layer;
    g.margin_left = static_cast<std::int32_t>(ctx->left_margin);

    if (ctx->state_epoch != g.last_state_epoch) {
        // A loaded state or a resized view: whatever was armed belongs to
        // another timeline.
        g.last_state_epoch = ctx->state_epoch;
        haptics_clear();
    } else if (g_haptics.armed) {
        release_pulse(ctx->frame);
    }

    if (g.no_laws) {
        for (std::uint32_t addr : kNoLawsWords)
            bus_write_u16(addr, 0);
    }

    if (ctx->left_margin == 0 && ctx->right_margin == 0)
        return;
    const std::uint8_t* io = ctx->io_regs;
    gba::g_ppu_pillarbox =
        screen_size(io, 0) == kPillarboxScreenSize && screen_size(io, 1) == kPillarboxScreenSize;

    std::uint32_t mask = 0;
    if (!ui_gate_disabled()) {
        // Enabled backgrounds of the smallest screen size wrap into the margins.
        const std::uint16_t dispcnt = io16(io, kDispcnt);
        for (std::uint32_t bg = 0; bg < 4; ++bg) {
            if ((dispcnt >> (8 + bg) & 1u) && screen_size(io, bg) == 0)
                mask |= 1u << bg;
        }
    }
    gba::g_ppu_bg_column_policy_mask = mask;
    gba::g_ppu_bg_column_policy = mask != 0 ? ws_margin_policy : nullptr;
}

void game_layer_reset_for_tests() {
    g_game_layer = GameLayerState{};
    ff_button_reset_for_tests();
    guest_hooks_reset_for_tests();
}

} // namespace zeth
