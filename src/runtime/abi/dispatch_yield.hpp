// The one exception that crosses translated frames: thrown by
// runtime_throw_dispatch_yield when a guest context is switched, caught only
// by a host loop, never inside translated code.
#pragma once

namespace halvane {

class RuntimeDispatchYield {};

} // namespace halvane
