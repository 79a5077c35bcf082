// The picture chip: dot and line timing that the hardware catch-up steps, the
// display events a step crossed, the BG2/BG3 affine reference latches, each
// visible line composed at its HBlank into an RGB888 frame (widened by optional
// margins), the finished frame published at VBlank, and the "PPU0" payload.
// 4 cycles a dot, 308 dots a line (HBlank from dot 252), 228 lines a frame
// (VBlank from line 160). The chip never owns guest memory: every rendering call
// is handed the bus's IO bytes, VRAM, OAM and palette. Everything that changes
// the chip runs on the guest thread; `render_frame` only writes its output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gba/snapshot.hpp"

namespace gba {

inline constexpr std::uint32_t PPU_EVENT_VBLANK = 0x1;
inline constexpr std::uint32_t PPU_EVENT_HBLANK = 0x100;
inline constexpr std::uint32_t PPU_EVENT_VCOUNT = 0x10000;
inline constexpr std::uint32_t PPU_EVENT_FRAME = 0x1000000;
// Each event has a byte of its own; a test of an event takes the whole byte.
inline constexpr std::uint32_t PPU_EVENT_VBLANK_MASK = PPU_EVENT_VBLANK * 0xFF;
inline constexpr std::uint32_t PPU_EVENT_HBLANK_MASK = PPU_EVENT_HBLANK * 0xFF;
inline constexpr std::uint32_t PPU_EVENT_VCOUNT_MASK = PPU_EVENT_VCOUNT * 0xFF;
inline constexpr std::uint32_t PPU_EVENT_FRAME_MASK = PPU_EVENT_FRAME * 0xFF;

// A background's internal reference point (28-bit signed 20.8 values, kept
// sign-extended) and whether the guest rewrote its registers since the last line.
struct AffineLatch {
    std::int32_t ref_x = 0;
    std::int32_t ref_y = 0;
    std::uint8_t x_valid = 0;
    std::uint8_t y_valid = 0;
    std::uint8_t x_written = 0;
    std::uint8_t y_written = 0;
};

// The side margins the run publishes for the widescreen hooks, read back from
// the chip after they were set (process-wide, guest thread).
struct PpuViewMargins {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t width = 240; // left + right + 240
    std::uint32_t larger = 0;  // the larger of the two margins
    int widened = 0;           // any margin non-zero
};

extern PpuViewMargins g_ppu_view_margins;
void ppu_publish_view_margins(std::uint32_t left, std::uint32_t right);

class GbaPpu;

// Watches lines and frames; the chip never owns it.
class PpuLineObserver {
public:
    virtual ~PpuLineObserver() = default;
    // Before the line is latched and composed, with render_line's arguments.
    virtual void on_line(GbaPpu& ppu, std::uint32_t line, std::uint16_t dispcnt,
                         const std::uint8_t* io, const std::uint8_t* vram, const std::uint8_t* oam,
                         const std::uint8_t* palette) = 0;
    // After a frame was published.
    virtual void on_frame(GbaPpu& ppu) = 0;
};

class GbaPpu {
public:
    static constexpr std::uint32_t kCyclesPerDot = 4;
    static constexpr std::uint32_t kDotsPerLine = 308;
    static constexpr std::uint32_t kHblankDot = 252;
    static constexpr std::uint32_t kLinesPerFrame = 228;
    static constexpr std::uint32_t kVblankLine = 160;
    static constexpr std::uint32_t kCyclesPerFrame = kCyclesPerDot * kDotsPerLine * kLinesPerFrame;

    static constexpr std::uint32_t kMaxMarginSide = 328;
    static constexpr std::uint32_t kMaxMarginVertical = 352;
    static constexpr std::uint32_t kMaxWidth = 240 + 2 * kMaxMarginSide;
    static constexpr std::uint32_t kMaxHeight = 160 + 2 * kMaxMarginVertical;
    static constexpr std::size_t kBufferBytes = std::size_t{kMaxWidth} * kMaxHeight * 3;
    static constexpr std::size_t kPictureBytes = 240 * 160 * 3;
    static constexpr std::size_t kStateSize = 23 + kPictureBytes; // the PPU0 payload

    // Both buffers are allocated here, once, at the largest geometry.
    GbaPpu();
    GbaPpu(const GbaPpu&) = delete;
    GbaPpu& operator=(const GbaPpu&) = delete;

    // Clears the picture mod hooks, the latches, the timing and frame_ready and
    // whitens both buffers; margins and rendering_enabled stay.
    void reset();
    // Off: lines are timed and latched but not composed; both buffers go black.
    void set_rendering_enabled(bool on);
    // Side margins clamp to 328, top and bottom to 352; a change drops frame_ready.
    void set_margins(std::uint32_t left, std::uint32_t right, std::uint32_t top,
                     std::uint32_t bottom);

    // Steps the timing by `cycles`; answers the PPU_EVENT_* bits crossed.
    // `vcount_compare` is DISPSTAT's VCount target.
    std::uint32_t advance(std::uint32_t cycles, std::uint32_t vcount_compare);
    // Cycles until the next HBlank start or line end; at least 1.
    std::uint32_t cycles_to_next_event() const;
    // bg 2 or 3 (others ignored); the next rendered line reloads that point.
    void mark_affine_reference_written(std::uint32_t bg, bool is_y);

    // One visible line (0..159) into render_buffer, stepping the affine latches.
    // Never allocates, locks or prints.
    void render_line(std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
                     const std::uint8_t* vram, const std::uint8_t* oam,
                     const std::uint8_t* palette);
    // The same after taking both latches of `other`.
    void render_line_with_latches(const GbaPpu& other, std::uint32_t line, std::uint16_t dispcnt,
                                  const std::uint8_t* io, const std::uint8_t* vram,
                                  const std::uint8_t* oam, const std::uint8_t* palette);
    // render_line for the catch-up, which passes the bus's count of stores
    // into these memories (GbaBus::video_writes): a line whose inputs (the
    // registers as latched, the memories, the count) are those its row in
    // render_buffer was composed from keeps that row. Never with a picture
    // mod hook or an observer installed, with margins, or with the host fast
    // forms off (gba/host_fast.hpp).
    void render_line_reusing(std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
                             const std::uint8_t* vram, const std::uint8_t* oam,
                             const std::uint8_t* palette, std::uint64_t video_writes);
    // At VBlank start: publishes the frame into present_buffer. `may_swap`:
    // the caller reads nothing of render_buffer until the next line is
    // composed, so the buffers may trade places instead of being copied (the
    // rows render_buffer then holds a frame too old are brought up to date
    // before anything else could see them).
    void end_frame(bool may_swap = false);
    // A whole frame of the current geometry from the registers as passed (no
    // latch is read or changed). Answers false, writing nothing, when `out` is
    // smaller than frame_bytes().
    bool render_frame(std::span<std::uint8_t> out, std::uint16_t dispcnt, const std::uint8_t* io,
                      const std::uint8_t* vram, const std::uint8_t* oam,
                      const std::uint8_t* palette) const;
    // render_frame into render_buffer, then end_frame.
    void render_and_publish_frame(std::uint16_t dispcnt, const std::uint8_t* io,
                                  const std::uint8_t* vram, const std::uint8_t* oam,
                                  const std::uint8_t* palette);

    // The PPU0 payload (kStateSize bytes).
    void save_state(std::vector<std::uint8_t>& out) const;
    // Reads what is there, zeros for the rest; impossible timing restarts the
    // frame. Either clears `in.ok`.
    void load_state(SnapshotReader& in);

    std::uint32_t frame_width() const { return 240 + margin_left + margin_right; }
    std::uint32_t frame_height() const { return 160 + margin_top + margin_bottom; }
    std::size_t frame_bytes() const { return std::size_t{frame_width()} * frame_height() * 3; }
    bool has_margins() const {
        return (margin_left | margin_right | margin_top | margin_bottom) != 0;
    }

    PpuLineObserver* observer = nullptr;
    std::uint8_t rendering_enabled = 1;
    std::uint32_t line = 0;       // 0..227
    std::uint32_t dot = 0;        // 0..307
    std::uint32_t dot_cycles = 0; // 0..3, towards the next dot
    std::uint16_t vcount = 0;     // the line last entered
    std::uint64_t frame_count = 0;
    std::vector<std::uint8_t> render_buffer;  // frame being composed
    std::vector<std::uint8_t> present_buffer; // last published frame
    std::uint8_t frame_ready = 0;             // present_buffer holds a whole frame of these margins
    AffineLatch bg2_latch;
    AffineLatch bg3_latch;
    std::uint32_t margin_left = 0;
    std::uint32_t margin_right = 0;
    std::uint32_t margin_top = 0;
    std::uint32_t margin_bottom = 0;
    std::uint64_t lines_reused = 0;   // rows render_line_reusing kept
    std::uint64_t lines_matched = 0;  // bitmap rows it kept or copied: their colours stood
    std::uint64_t frames_swapped = 0; // publications by a swap

private:
    static constexpr std::uint32_t kImageBytes = 0x60; // the display registers
    static constexpr std::uint32_t kLines = 160;
    // What one row of a buffer was composed from.
    struct LineKey {
        const std::uint8_t* vram;
        const std::uint8_t* oam;
        const std::uint8_t* palette;
        std::uint64_t video_writes;
        std::uint16_t dispcnt;
        std::uint8_t valid;
        std::uint8_t direct; // with valid: the row is ppu_store_color_line of `colors`
        std::uint8_t image[kImageBytes];
        std::uint32_t view; // direct colours at vram + view - 1 (0: elsewhere)
        std::uint16_t colors[240];
    };
    using LineKeys = std::array<LineKey, kLines>;

    void render_line_keyed(std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
                           const std::uint8_t* vram, const std::uint8_t* oam,
                           const std::uint8_t* palette, const std::uint64_t* video_writes);
    bool reuse_allowed() const;
    // A line of bitmap colours alone (ppu_direct_line_colors) into its row,
    // writing only the groups of pixels whose colours differ from those the
    // row, or else the published one, holds.
    void store_direct(std::uint32_t line, const std::uint8_t* colors, LineKey& key);
    // Rows not composed since a swap get the published frame's rows, which
    // is what a copy would have left there.
    void settle_render_buffer();
    void forget_lines();

    LineKeys keys_[2]{};
    LineKeys* render_keys_ = &keys_[0];
    LineKeys* present_keys_ = &keys_[1];
    std::array<std::uint8_t, kLines> composed_{}; // into render_buffer since the last publish
    bool render_stale_ = false; // render_buffer's other rows are a frame older than present's
};

} // namespace gba
