// Where the game's own code and data sit: the guest functions the game's
// hooks watch, the pointer that tells a battle is running, and the routines
// the game copies from ROM into RAM together with their translated twins.
// One place for every guest address the game layer knows.
#pragma once

#include <cstdint>

// Twins of the RAM routines, translated at the addresses where the game puts
// them. Weak: a translation without one (the demo, a test program) leaves it
// null and its rows are skipped.
extern "C" {
void gf_tfunc_03007D64(void) __attribute__((weak));
void gf_tfunc_03007CE4(void) __attribute__((weak));
void gf_tfunc_03007D48(void) __attribute__((weak));
void gf_afunc_03002B70(void) __attribute__((weak));
}

namespace zeth {

// Guest-PC hooks, all Thumb.
inline constexpr std::uint32_t kLzssDecompressPc = 0x0800543C;
inline constexpr std::uint32_t kDamagePc = 0x080A2210;
inline constexpr std::uint32_t kDamageStorePc = 0x080A3250;
inline constexpr std::uint32_t kDamagePopupPc = 0x080A8BF8;

// Above this a stored decompression length is corrupt.
inline constexpr std::uint32_t kLzssMaxLength = 0x00100000;

// The word that points into work RAM while a battle is on screen.
inline constexpr std::uint32_t kBattleGateAddr = 0x0200F4A8;
inline constexpr std::uint32_t kWorkRamFirst = 0x02000000;
inline constexpr std::uint32_t kWorkRamLast = 0x0203FFFF;
// Damage calls returning to this site are not hits on a unit.
inline constexpr std::uint32_t kIgnoredDamageReturn = 0x080A3382;
// Unit record fields (16-bit).
inline constexpr std::uint32_t kMaxHpOffsetFromDamageArg = 26;
inline constexpr std::uint32_t kUnitHpOffset = 28;
inline constexpr std::uint32_t kUnitMaxHpOffset = 30;

// The "No Laws" cheat zeroes these 16-bit guest words every frame.
inline constexpr std::uint32_t kNoLawsWords[] = {0x02003C34, 0x02003C36, 0x02003C38, 0x02003C3A};

// The RAM routines: at a dispatch into RAM, the bytes there are compared with
// their ROM source; on a match the twin runs.
enum class RamCodeRule : std::uint8_t {
    kAtPc,     // the routine at the dispatched PC
    kTwoEarly, // the routine two bytes after kTwoEarlyPc, dispatched at kTwoEarlyPc
};

struct RamCodeRow {
    RamCodeRule rule;
    bool thumb;
    bool copy_guard; // the routine's R2 is a copy count to clamp
    std::uint32_t source;
    std::uint32_t length;
    void (*twin)(void);
    const char* label;
};

inline constexpr std::uint32_t kTwoEarlyPc = 0x03007D72;
inline constexpr std::uint32_t kCopyRoutineSource = 0x08141AF0;

// In the order they are tried; Thumb and ARM rows are tried apart.
inline const RamCodeRow kRamCodeRows[] = {
    {RamCodeRule::kAtPc, true, true, kCopyRoutineSource, 36, gf_tfunc_03007D64, "case1-copy"},
    {RamCodeRule::kTwoEarly, true, true, kCopyRoutineSource, 36, gf_tfunc_03007D64, "case2-2early"},
    {RamCodeRule::kAtPc, true, false, 0x08141BB0, 46, gf_tfunc_03007CE4, "compare"},
    {RamCodeRule::kAtPc, true, false, 0x08141AAC, 4, gf_tfunc_03007D48, "getter"},
    {RamCodeRule::kAtPc, false, false, 0x08005088, 64, gf_afunc_03002B70, "arm-rotate"},
};

// A Thumb dispatch with this R2 is a resume of interrupted code, not a call.
inline constexpr std::uint32_t kResumeMarkerR2 = 0xFFFFFFFF;
// Larger copy counts are corrupt; the copy is cut to nothing.
inline constexpr std::uint32_t kCopyGuardMaxCount = 0x10000;
// The dispatch trace shows PCs in [kTraceFirst, kTraceFirst + kTraceSpan].
inline constexpr std::uint32_t kTraceFirst = 0x03002000;
inline constexpr std::uint32_t kTraceSpan = 0x6000;

} // namespace zeth
