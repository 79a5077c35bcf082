// A bus observer that vetoes every store and counts them: the inline paths
// must leave such a store to the bus.
#pragma once

#include <cstdint>

#include "gba/bus/bus.hpp"

class VetoAll : public gba::BusObserver {
public:
    bool on_write(std::uint8_t, std::uint32_t, std::uint32_t, std::uint8_t, std::uint32_t,
                  std::uint32_t) override {
        ++vetoed;
        return true;
    }
    int vetoed = 0;
};
