// The IO registers by their offset from 0x04000000, and the bit fields of the
// ones the picture chip, the IO block and the catch-up test. Bits are named in
// the register's width; a field of several bits has a shift and a mask.
#pragma once

#include <cstdint>

namespace gba {

// The block in the address space, and its registers.
inline constexpr std::uint32_t kIoBase = 0x04000000;
inline constexpr std::uint32_t kRegBlockSize = 0x400;

inline constexpr std::uint32_t kRegDispcnt = 0x000;
inline constexpr std::uint32_t kRegDispstat = 0x004;
inline constexpr std::uint32_t kRegVcount = 0x006;
inline constexpr std::uint32_t kRegBg0cnt = 0x008; // + 2n for BG n
inline constexpr std::uint32_t kRegBg1cnt = 0x00A;
inline constexpr std::uint32_t kRegBg2cnt = 0x00C;
inline constexpr std::uint32_t kRegBg3cnt = 0x00E;
inline constexpr std::uint32_t kRegBg0hofs = 0x010; // + 4n for BG n; BGnVOFS follows
inline constexpr std::uint32_t kRegBg1hofs = 0x014;
inline constexpr std::uint32_t kRegBg2pa = 0x020; // the affine block of BG2, kAffine* within
inline constexpr std::uint32_t kRegBg2pb = 0x022;
inline constexpr std::uint32_t kRegBg2pd = 0x026;
inline constexpr std::uint32_t kRegBg2x = 0x028;
inline constexpr std::uint32_t kRegBg2y = 0x02C;
inline constexpr std::uint32_t kRegBg3pa = 0x030; // the affine block of BG3
inline constexpr std::uint32_t kRegBg3pb = 0x032;
inline constexpr std::uint32_t kRegBg3pd = 0x036;
inline constexpr std::uint32_t kRegBg3x = 0x038;
inline constexpr std::uint32_t kRegBg3y = 0x03C;
inline constexpr std::uint32_t kRegWin0h = 0x040;
inline constexpr std::uint32_t kRegWin1h = 0x042;
inline constexpr std::uint32_t kRegWin0v = 0x044;
inline constexpr std::uint32_t kRegWin1v = 0x046;
inline constexpr std::uint32_t kRegWinin = 0x048;
inline constexpr std::uint32_t kRegWinout = 0x04A;
inline constexpr std::uint32_t kRegBldcnt = 0x050;
inline constexpr std::uint32_t kRegBldalpha = 0x052;
inline constexpr std::uint32_t kRegBldy = 0x054;
inline constexpr std::uint32_t kRegDisplayEnd = 0x060; // the display registers lie below

inline constexpr std::uint32_t kRegSoundFirst = 0x060; // the sound chip's registers, FIFOs included
inline constexpr std::uint32_t kRegSoundLast = 0x0AF;
inline constexpr std::uint32_t kRegSoundcntL = 0x080;
inline constexpr std::uint32_t kRegSoundcntH = 0x082;
inline constexpr std::uint32_t kRegSoundBias = 0x088;

inline constexpr std::uint32_t kRegDma0sad = 0x0B0;
inline constexpr std::uint32_t kRegDma0dad = 0x0B4;
inline constexpr std::uint32_t kRegDma0cntL = 0x0B8;
inline constexpr std::uint32_t kRegDma0cntH = 0x0BA;
inline constexpr std::uint32_t kDmaStride = 12; // from one channel's registers to the next

inline constexpr std::uint32_t kRegTm0cntL = 0x100; // TMnCNT_H at + 2
inline constexpr std::uint32_t kTimerStride = 4;

inline constexpr std::uint32_t kRegSiodata32 = 0x120;
inline constexpr std::uint32_t kRegSiocnt = 0x128;
inline constexpr std::uint32_t kRegSiodata8 = 0x12A;
inline constexpr std::uint32_t kRegSerialLast = 0x12B; // 0x120 up to here, and RCNT
inline constexpr std::uint32_t kRegKeyinput = 0x130;
inline constexpr std::uint32_t kRegKeycnt = 0x132;
inline constexpr std::uint32_t kRegRcnt = 0x134;
inline constexpr std::uint32_t kRegIe = 0x200;
inline constexpr std::uint32_t kRegIf = 0x202;
inline constexpr std::uint32_t kRegWaitcnt = 0x204;
inline constexpr std::uint32_t kRegIme = 0x208;
inline constexpr std::uint32_t kRegPostflg = 0x300;
inline constexpr std::uint32_t kRegHaltcnt = 0x301;
inline constexpr std::uint32_t kRegUndocumented8 =
    0x410; // past the block; a byte write is accepted

// Within a background's affine block (BGnPA onwards).
inline constexpr std::uint32_t kAffinePa = 0x0;
inline constexpr std::uint32_t kAffinePb = 0x2;
inline constexpr std::uint32_t kAffinePc = 0x4;
inline constexpr std::uint32_t kAffinePd = 0x6;
inline constexpr std::uint32_t kAffineX = 0x8; // 28-bit signed 20.8
inline constexpr std::uint32_t kAffineY = 0xC;

// DISPCNT.
inline constexpr std::uint16_t kDispcntMode = 0x0007;
inline constexpr std::uint16_t kDispcntFrame1 = 0x0010; // the second bitmap page
inline constexpr std::uint16_t kDispcntObj1d = 0x0040;  // sprite tiles mapped one-dimensionally
inline constexpr std::uint16_t kDispcntForcedBlank = 0x0080;
inline constexpr std::uint32_t kDispcntBgShift = 8; // BG n enabled: bit 8 + n
inline constexpr std::uint16_t kDispcntBg2 = 0x0400;
inline constexpr std::uint16_t kDispcntObj = 0x1000;
inline constexpr std::uint16_t kDispcntWin0 = 0x2000;
inline constexpr std::uint16_t kDispcntWin1 = 0x4000;
inline constexpr std::uint16_t kDispcntObjWindow = 0x8000;
inline constexpr std::uint16_t kDispcntWindows = kDispcntWin0 | kDispcntWin1 | kDispcntObjWindow;

// DISPSTAT: three status bits the chip sets, three interrupt enables and the
// VCount target in the high byte.
inline constexpr std::uint16_t kDispstatVblank = 0x0001;
inline constexpr std::uint16_t kDispstatHblank = 0x0002;
inline constexpr std::uint16_t kDispstatVcountMatch = 0x0004;
inline constexpr std::uint16_t kDispstatStatus =
    kDispstatVblank | kDispstatHblank | kDispstatVcountMatch;
inline constexpr std::uint16_t kDispstatVblankIrq = 0x0008;
inline constexpr std::uint16_t kDispstatHblankIrq = 0x0010;
inline constexpr std::uint16_t kDispstatVcountIrq = 0x0020;
inline constexpr std::uint32_t kDispstatTargetShift = 8;
inline constexpr std::uint32_t kDispstatTargetMask = 0xFF;

// BGnCNT.
inline constexpr std::uint16_t kBgcntPriority = 0x0003;
inline constexpr std::uint16_t kBgcntColors256 = 0x0080;
inline constexpr std::uint16_t kBgcntWrap = 0x2000;  // affine backgrounds
inline constexpr std::uint32_t kBgcntSizeShift = 14; // affine: 128 << size pixels square
inline constexpr std::uint32_t kBgcntSizeMask = 3;
inline constexpr std::uint16_t kBgcntWide = 0x4000; // text: 512 pixels wide, else 256
inline constexpr std::uint16_t kBgcntTall = 0x8000; // text: 512 pixels tall, else 256

// Where BGnCNT puts the tiles (16 KiB blocks, bits 2-3) and the map (2 KiB blocks,
// bits 8-12) in VRAM.
inline constexpr std::uint32_t bgcnt_char_base(std::uint32_t cnt) {
    return ((cnt >> 2) & 3u) * 0x4000;
}
inline constexpr std::uint32_t bgcnt_screen_base(std::uint32_t cnt) {
    return ((cnt >> 8) & 31u) * 0x800;
}

// BGnHOFS and BGnVOFS.
inline constexpr std::uint32_t kBgofsMask = 0x1FF;

// WININ and WINOUT: a control byte a window (WININ: window 0 low, window 1 high;
// WINOUT: outside low, the OBJ window high).
inline constexpr std::uint8_t kWinBg0 = 0x01; // << n for BG n
inline constexpr std::uint8_t kWinObj = 0x10;
inline constexpr std::uint8_t kWinEffects = 0x20;
inline constexpr std::uint8_t kWinAll = 0x3F;

// BLDCNT: first targets in bits 0-5 (BG0-BG3, OBJ, backdrop), the same layers
// as second targets from bit 8, and the effect in bits 6-7.
inline constexpr std::uint16_t kBldcntFirstAll = 0x003F;
inline constexpr std::uint32_t kBldcntSecondShift = 8;
inline constexpr std::uint16_t kBldcntSecondAll = 0x3F00;
inline constexpr std::uint32_t kBldcntModeShift = 6;
inline constexpr std::uint32_t kBldcntModeMask = 3;
inline constexpr std::uint8_t kBlendAlpha = 1;
inline constexpr std::uint8_t kBlendBrighten = 2; // 3 darkens

// BLDALPHA (EVA low, EVB high) and BLDY: coefficients in sixteenths, at most 16.
inline constexpr std::uint32_t kBldalphaEvbShift = 8;
inline constexpr std::uint32_t kBlendCoeffMask = 31;
inline constexpr std::uint32_t kBlendCoeffMax = 16;

// SOUNDCNT_H keeps none of its FIFO reset bits (11 and 15).
inline constexpr std::uint16_t kSoundcntHStored = 0x77FF;

// DMAnCNT_H start timing (bits 12-13).
inline constexpr std::uint32_t kDmaStartNow = 0;
inline constexpr std::uint32_t kDmaStartVblank = 1;
inline constexpr std::uint32_t kDmaStartHblank = 2;

// KEYINPUT: ten buttons, active low.
inline constexpr std::uint16_t kKeyinputReleased = 0x03FF;

// Interrupt request bits of IE and IF.
inline constexpr std::uint16_t kIrqVblank = 0x0001;
inline constexpr std::uint16_t kIrqHblank = 0x0002;
inline constexpr std::uint16_t kIrqVcount = 0x0004;
inline constexpr std::uint16_t kIrqTimer0 = 0x0008; // << n for timer n
inline constexpr std::uint16_t kIrqSerial = 0x0080;
inline constexpr std::uint16_t kIrqDma0 = 0x0100; // << n for channel n
inline constexpr std::uint16_t kIrqKeypad = 0x1000;
inline constexpr std::uint16_t kIrqCartridge = 0x2000;
// The requests that end a stop: the clocks the others run on are stopped.
inline constexpr std::uint16_t kStopWakeIrqs = kIrqSerial | kIrqKeypad | kIrqCartridge;

// KEYCNT: the keys it selects in bits 0-9, the request enable, the AND condition.
inline constexpr std::uint16_t kKeycntIrqEnable = 0x4000;
inline constexpr std::uint16_t kKeycntAnd = 0x8000;

} // namespace gba
