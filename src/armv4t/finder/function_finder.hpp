// The function finder: discovers guest functions in a code image by scanning
// from seed entries, following control flow and tracking register constants.
// One finder serves one discovery and is then destroyed; it shares no mutable
// state with other finders, so several may run on different threads.
//
// Every read of the image is bounds-checked: no seed, region, remap or target
// makes it read outside [image, image + image_size).
#pragma once

#include "armv4t/decoded_insn.hpp"
#include "armv4t/finder/records.hpp"
#include "armv4t/finder/scan_facts.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace armv4t {

// The function key of an entry.
constexpr std::uint64_t finder_key(std::uint32_t pc, bool thumb) {
    return std::uint64_t{pc} * 2 + (thumb ? 1 : 0);
}

class FunctionFinder {
public:
    FunctionFinder(const std::uint8_t* image, std::size_t image_size, std::uint32_t image_base);
    ~FunctionFinder();
    FunctionFinder(const FunctionFinder&) = delete;
    FunctionFinder& operator=(const FunctionFinder&) = delete;

    // Registration.
    void add_seed(const FinderSeed& seed);
    void add_region(std::uint32_t start, std::uint32_t end, const std::string& name);
    void add_remap(std::uint32_t start, std::uint32_t target, std::uint32_t size,
                   const std::string& name);
    void add_label(std::uint32_t address, const std::string& name);

    // Image access through the remaps (first covering remap only).
    bool translate(std::uint32_t a, std::uint32_t& out) const;
    bool readable(std::uint32_t a, std::uint32_t n) const;
    bool readable16(std::uint32_t a) const { return readable(a, 2); }
    bool readable32(std::uint32_t a) const { return readable(a, 4); }
    // 0 for bytes outside the image.
    std::uint32_t read32(std::uint32_t a) const;
    std::uint16_t read16(std::uint32_t a) const;
    std::uint32_t read32_or_zero(std::uint32_t a) const;
    bool in_region(std::uint32_t a) const { return find_region(a) != nullptr; }
    const FinderRegion* find_region(std::uint32_t a) const;

    // Heuristic tests.
    bool plausible_code_start(std::uint32_t a, std::uint8_t mode) const;
    bool plausible_code_start_n(std::uint32_t a, std::uint8_t mode, std::uint8_t full) const;
    bool arm_prologue_at(std::uint32_t a) const;
    bool thumb_push_at(std::uint32_t a) const;
    bool is_known(std::uint32_t pc, std::uint8_t mode) const;
    // During a scan: the register holds a constant inside the image window.
    bool holds_image_constant(std::uint8_t reg) const;

    void add_diagnostic(std::uint32_t address, std::uint32_t function_start,
                        const std::string& name, const std::string& kind);

    // Scans one entry and appends its record (unless already scanned, not in
    // the image, or a probe scan that met a diagnostic).
    void scan_function(std::uint32_t pc, std::uint8_t mode, const std::string& name,
                       std::uint32_t load_address, std::uint8_t probe);
    // Records a computed target of the function being scanned.
    void record_branch_target(std::uint32_t target, std::uint8_t target_mode);

    // Table heuristics called by the scan.
    void recover_jump_table(std::uint32_t base, std::uint32_t entry_size, std::uint32_t site,
                            std::uint8_t exchange, std::uint32_t bound);
    void scan_pointer_table(std::uint32_t address);
    // Probe seeds at the prologues of remapped code (before the worklist is built).
    std::vector<FinderSeed> scan_overlay_prologues();

    // One discovery: scans the seeds and everything they lead to, stopping
    // the exploration beyond them at max_functions records, then sorts,
    // clips and labels the result (driver.cpp, post_process.cpp).
    void find_functions(std::size_t max_functions);

    const std::uint8_t* image;
    std::uint64_t image_size;
    std::uint32_t image_base;
    std::vector<FinderSeed> seeds;
    std::vector<FoundFunction> functions;
    std::unordered_map<std::uint64_t, std::uint64_t> function_index;
    std::unordered_set<std::uint64_t> known_keys;
    std::vector<FinderJumpTable> jump_tables;
    std::unordered_set<std::uint32_t> jump_table_bases;
    std::unordered_map<std::uint32_t, RegisterBound> entry_bounds;
    FinderStats stats;
    std::vector<FinderRegion> regions; // only ever appended to
    std::vector<FinderRemap> remaps;
    std::vector<FinderDiagnostic> diagnostics;
    std::unordered_set<std::uint32_t> label_addresses;
    std::unordered_map<std::uint32_t, std::string> label_names;
    std::vector<FinderSeed> pending_seeds;
    std::vector<FinderSeed> literal_pointer_seeds;
    std::vector<FinderSeed> pointer_table_seeds;
    std::unordered_set<std::uint32_t> pointer_tables_seen;
    std::unordered_set<std::uint64_t> pointer_seed_keys;
    std::uint8_t follow_literal_pointers = 1;
    std::uint8_t resume_at_every_instruction = 0;
    std::uint32_t code_range_start = 0;
    std::uint32_t code_range_end = 0;
    std::uint8_t frozen = 0;
    std::uint8_t dropped = 0;

private:
    // Image offset of guest address a after translation, when the image holds
    // n bytes there.
    bool image_offset(std::uint32_t a, std::uint32_t n, std::uint64_t& offset) const;
    // Decodes up to max instructions from a, each translated and readable:
    // -1 at an undefined one, else how many were decoded.
    int decoded_run(std::uint32_t a, bool thumb, int max) const;
    bool in_window(std::uint32_t a) const {
        return a >= image_base && std::uint64_t{a} - image_base < image_size;
    }

    void post_process();

    // Scan steps (scan.cpp, scan_facts.cpp, jump_detect.cpp).
    bool fetch(std::uint32_t cur, std::uint32_t width, DecodedInsn& out) const;
    void push_direct_target(std::uint32_t target);
    void control_flow(const DecodedInsn& d);
    void indirect_target(const DecodedInsn& d);
    void compare_bounds(const DecodedInsn& d);
    void detect_jump_table(const DecodedInsn& d);
    bool jump_site_exchange(const DecodedInsn& d, std::uint8_t& exchange) const;
    void update_facts(const DecodedInsn& d);
    void store_multiple_facts(const DecodedInsn& d);
    void general_tail(const DecodedInsn& d);
    void index_facts(const DecodedInsn& d, std::uint8_t rd);
    void examine_literal(std::uint32_t value);
    bool slot_value(std::uint8_t base, std::int32_t offset, std::uint32_t& value) const;
    std::uint32_t pc_base(std::uint32_t cur) const;

    // Region lookup by 4 KiB page, caught up with `regions` on each lookup;
    // regions spanning many pages are tried one by one.
    struct RegionIndex {
        std::size_t indexed = 0;
        std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> pages;
        std::vector<std::uint32_t> wide;
    };
    void sync_region_index() const;
    mutable RegionIndex region_index_;

    // The scan in progress.
    finder_detail::ScanFacts facts_;
    FoundFunction* record_ = nullptr;
    std::uint32_t scan_pc_ = 0;
    std::uint32_t scan_load_ = 0; // L
    std::uint8_t scan_probe_ = 0;
    bool thumb_ = false;
};

} // namespace armv4t
