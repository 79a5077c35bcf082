// The ahead-of-time translation of one image: discovery of its functions with
// the configuration's seeds, regions and code copies, then the C text of every
// function split over a fixed number of files, a prototype header, and the
// dispatch and symbol tables, all deterministic for the same input.
#pragma once

#include "armv4t/aot/config.hpp"
#include "armv4t/finder/records.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace armv4t::aot {

struct TranslatedFunction {
    FoundFunction found;
    std::string c_name; // "gf_" + the finder's or the configuration's name
};

// One row of a dispatch table; `function` indexes Discovery::functions.
struct DispatchRow {
    std::uint32_t pc = 0;
    std::uint8_t thumb = 0;
    std::uint8_t resume = 0;
    std::uint32_t function = 0;
};

struct Discovery {
    ImageKind kind = ImageKind::kRom;
    std::vector<TranslatedFunction> functions; // by start, then ARM before Thumb
    std::vector<DispatchRow> rows;             // in dispatch order
    std::vector<std::uint64_t> hooks;          // function keys
    std::vector<DataSymbol> data_symbols;      // by address
    std::uint64_t instructions = 0;
};

// The image is the ROM (at 0x08000000) or the BIOS (at 0), already checked.
bool discover(const std::uint8_t* image, std::size_t size, ImageKind kind,
              const TranslationConfig& config, Discovery& out, std::string* error);

// Dispatch order: by pc, then ARM before Thumb, then entry rows before
// resume rows, then by function.
void sort_dispatch_rows(std::vector<DispatchRow>& rows);

// Receives the generated files one at a time, in pieces.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual bool begin(const std::string& name, std::string* error) = 0;
    virtual bool append(const std::string& text, std::string* error) = 0;
    virtual bool end(std::string* error) = 0;
};

struct EmitStats {
    std::uint64_t c_bytes = 0;
    std::vector<std::uint64_t> file_bytes; // the function files
};

// Names of the files written for `kind` with `split` function files.
std::vector<std::string> output_file_names(ImageKind kind, unsigned split);

bool emit_translation(const Discovery& d, const std::uint8_t* image, std::size_t size,
                      unsigned split, OutputSink& sink, EmitStats* stats, std::string* error);

} // namespace armv4t::aot
