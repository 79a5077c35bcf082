// C emission of one found guest function: the body of a native function in
// the translated form (resume switch, entry hooks, one label and comment line
// per instruction, each instruction's lowering, the fall-through tail). The
// caller wraps the body in its own file and function. No state is kept
// between calls; the text depends only on the arguments.
#pragma once

#include "armv4t/emit/lowering_context.hpp"
#include "armv4t/finder/records.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace armv4t {

// How the text differs between self-heal overlays (all off) and the
// ahead-of-time translation.
struct EmitOptions {
    bool static_form = false;  // runtime_break in place of runtime_should_yield
    bool bios_returns = false; // the BIOS's whole-instruction Thumb returns
};

// known_functions must not be null; runtime_immediates and hooks may be.
// hooks holds the keys (pc * 2 + Thumb bit) of entries that carry a hook.
std::string emit_function(const FoundFunction& fn, const std::uint8_t* image, std::size_t size,
                          std::uint32_t base, const KnownFunctionMap* known_functions,
                          const AddressSet* runtime_immediates, const KeySet* hooks,
                          const EmitOptions& options = {});

// The same text written with one fwrite; write errors are ignored.
void emit_function_to_file(std::FILE* out, const FoundFunction& fn, const std::uint8_t* image,
                           std::size_t size, std::uint32_t base,
                           const KnownFunctionMap* known_functions,
                           const AddressSet* runtime_immediates, const KeySet* hooks);

// printf-style append; never truncates.
void append_format(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace armv4t
