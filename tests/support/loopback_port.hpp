// Loopback ports for tests that start a server in another process or thread.
#pragma once

#include <cstdint>

namespace halvane::test {

// A port nobody listens on at this moment (the system's choice).
std::uint16_t unused_loopback_port();

} // namespace halvane::test
