// State that dispatch reads and the interrupt entry writes: the unwind
// request of a guest-context switch, whether a yield may unwind, and the IRQ
// nesting depth that exception returns record as the iret marker.
#pragma once

#include "runtime/irq/irq_state.hpp"
