// The timers' halfword writes (TMxCNT_L and TMxCNT_H at 0x100-0x10F). Until
// the timers count, they are stored like any register.
#include "gba/io/io.hpp"

namespace gba {

void GbaIo::write_timer(std::uint32_t offset, std::uint16_t value) {
    store16(offset, value);
}

} // namespace gba
