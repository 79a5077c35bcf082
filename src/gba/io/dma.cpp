// The DMA channels' control writes. Until the controller runs transfers, a
// DMAxCNT_H halfword is stored like any register.
#include "gba/io/io.hpp"

namespace gba {

void GbaIo::write_dma_control(std::uint32_t channel, std::uint16_t value) {
    store16(0x0BA + 12 * channel, value);
}

} // namespace gba
