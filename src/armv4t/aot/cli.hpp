// halvanec's command line: reads a ROM or BIOS image and its configuration,
// translates it and replaces the output folder only once every file is
// written. Errors print one line "halvanec: ..." and leave the folder as it was.
#pragma once

#include <cstdio>

namespace armv4t::aot {

// 0 on success (and for --help), 1 on any error.
int halvanec_main(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

} // namespace armv4t::aot
