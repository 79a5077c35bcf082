// Rotation-scaling set-up for backgrounds and objects, in single precision.
#include "runtime/bios_hle/calls.hpp"
#include "runtime/bios_hle/float_field.hpp"

#include <cmath>

namespace halvane::bios_hle::detail {
namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// Row order: pa and pb weigh screen x and y for the first coordinate, pc and pd for the second.
struct Matrix {
    float pa, pb, pc, pd;
};

// Scales are signed with 8 fraction bits, so 0x0100 is 1.0 and 0xFF00 is -1.0. With both scales at
// 1.0, an angle of 0x4000 gives about {0, -1, 1, 0}.
Matrix rotate_scale(std::uint16_t scale_x, std::uint16_t scale_y, std::uint16_t angle) {
    // Only the high byte of the angle counts, giving 256 steps to a turn: 0x4000 and 0x40FF both
    // become 64 * pi / 128, a quarter turn.
    const float theta = static_cast<float>(angle >> 8) * 3.14159265358979f / 128.0f;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    const float sx = static_cast<float>(static_cast<std::int16_t>(scale_x)) / 256.0f;
    const float sy = static_cast<float>(static_cast<std::int16_t>(scale_y)) / 256.0f;
    return {sx * c, -sx * s, sy * s, sy * c};
}

// Back to 8 fraction bits, truncated toward zero and cut to the low 16 bits: 1.5 gives 0x0180 and
// -0.5 gives 0xFF80. A value of 128.0 wraps to 0x8000, which reads as negative.
std::uint16_t fixed16(float v) {
    return static_cast<std::uint16_t>(float_to_field(v * 256.0f));
}
u32 fixed32(float v) {
    return static_cast<u32>(float_to_field(v * 256.0f));
}

float s16_at(GuestMemory& memory, u32 address) {
    return static_cast<float>(static_cast<std::int16_t>(memory.read16(address)));
}

} // namespace

u64 bg_affine_set(Registers& regs, GuestMemory& memory) {
    // Read as signed, so a count of 0x80000000 or above is negative and returns with nothing
    // written.
    const std::int32_t count = static_cast<std::int32_t>(regs.r[2]);
    if (count <= 0)
        return 10;
    u32 src = regs.r[0];
    u32 dst = regs.r[1];
    // A source record takes 20 bytes although only 18 are read; the last two keep the next record
    // word-aligned.
    for (std::int32_t i = 0; i < count; ++i, src += 20, dst += 16) {
        const float origin_x = static_cast<float>(static_cast<std::int32_t>(memory.read32(src)));
        const float origin_y =
            static_cast<float>(static_cast<std::int32_t>(memory.read32(src + 4)));
        const float screen_x = s16_at(memory, src + 8);
        const float screen_y = s16_at(memory, src + 10);
        const Matrix m =
            rotate_scale(memory.read16(src + 12), memory.read16(src + 14), memory.read16(src + 16));
        memory.write16(dst, fixed16(m.pa));
        memory.write16(dst + 2, fixed16(m.pb));
        memory.write16(dst + 4, fixed16(m.pc));
        memory.write16(dst + 6, fixed16(m.pd));
        // Chooses the offset that maps the screen point onto the origin. With no rotation, scale
        // 1.0, origin 0x1000 (16.0) and screen x 8, it stores 16 - 8 = 8.0, or 0x800. It uses the
        // unrounded matrix, not the 16-bit values just stored.
        memory.write32(dst + 8, fixed32(origin_x / 256.0f - (screen_x * m.pa + screen_y * m.pb)));
        memory.write32(dst + 12, fixed32(origin_y / 256.0f - (screen_x * m.pc + screen_y * m.pd)));
    }
    return 60 * static_cast<u64>(count) + 10;
}

u64 obj_affine_set(Registers& regs, GuestMemory& memory) {
    const std::int32_t count = static_cast<std::int32_t>(regs.r[2]);
    if (count <= 0)
        return 10;
    // Byte distance between the four values of a matrix: 2 packs them together, 8 puts them in the
    // gaps between object attributes in OAM. The destination therefore moves on by 4 * step for
    // each matrix.
    const u32 step = regs.r[3];
    u32 src = regs.r[0];
    u32 dst = regs.r[1];
    for (std::int32_t i = 0; i < count; ++i, src += 8, dst += 4 * step) {
        const Matrix m =
            rotate_scale(memory.read16(src), memory.read16(src + 2), memory.read16(src + 4));
        memory.write16(dst, fixed16(m.pa));
        memory.write16(dst + step, fixed16(m.pb));
        memory.write16(dst + 2 * step, fixed16(m.pc));
        memory.write16(dst + 3 * step, fixed16(m.pd));
    }
    return 40 * static_cast<u64>(count) + 10;
}

} // namespace halvane::bios_hle::detail
