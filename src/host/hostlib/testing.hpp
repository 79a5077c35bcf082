// Hooks for tests of the library and of code built on it.
#pragma once

#include <cstdint>

namespace hostlib {

// Calls into the library so far, so a test can show that code given a fake
// table never reached the real one.
std::uint64_t library_call_count();

// Draws what is pending now, so glReadPixels sees it before EndDrawing.
void flush_drawing();

} // namespace hostlib
