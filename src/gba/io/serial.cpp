// The serial port's control write. Until transfers run, SIOCNT is stored
// like any register.
#include "gba/io/io.hpp"

namespace gba {

void GbaIo::write_siocnt(std::uint16_t value) {
    store16(kSiocnt, value);
}

} // namespace gba
