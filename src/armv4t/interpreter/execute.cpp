// The interpreter on the virtual bus interface.
#include "armv4t/interpreter/execute_on.hpp"

namespace armv4t {

StepResult CpuState::execute(Bus& bus, const DecodedInsn& insn, std::uint32_t* cycles) {
    return interp::execute_on(*this, bus, insn, cycles);
}

} // namespace armv4t
