/*
 * Writes the files a run leaves behind and reports on them. write_exit_artifacts derives default
 * names from the game code for the two coverage files, which environment variables can redirect,
 * and then makes each optional dump whose variable is set. A failed log or IWRAM dump is reported
 * on stderr and the remaining ones are still tried.
 */
#include "remote/exit_artifacts.hpp"

#include <cstdio>
#include <cstdlib>

#include "gba/bus/bus.hpp"
#include "gba/rom_header.hpp"
#include "platform/durable_file.hpp"
#include "runtime/selfheal/coverage_report.hpp"
#include "runtime/trace/trace.hpp"

namespace halvane {
namespace {

// Spelled out because isalnum depends on the locale and is undefined for negative char values.
bool is_ascii_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The writers answer 0 both for an empty log and for a file they could not
// write, and leave no file either way: only written records get the line.
void report_log(const char* what, const char* path, std::uint32_t records) {
    if (records == 0) {
        std::fprintf(stderr, "[halvane:runtime] %s not saved to \"%s\" (empty or unwritable)\n",
                     what, path);
        return;
    }
    std::printf("%s_saved path=\"%s\" records=%u\n", what, path, static_cast<unsigned>(records));
}

void write_iwram_dump(const char* path, const gba::GbaBus& bus) {
    std::string error;
    if (!platform::write_file_durable(path, bus.iwram, sizeof bus.iwram, &error)) {
        std::fprintf(stderr, "[halvane:runtime] could not write IWRAM dump \"%s\"\n", path);
        return;
    }
    std::printf("iwram_dump_saved path=\"%s\" bytes=%zu\n", path, sizeof bus.iwram);
}

} // namespace

// The result becomes part of a file name, so separators and padding have to go: "AB/1" gives
// "AB1".
std::string exit_file_id(const std::string& game_code) {
    std::string id;
    for (const char c : game_code)
        if (is_ascii_alnum(c))
            id.push_back(c);
    return id.empty() ? "unknown" : id;
}

void write_exit_artifacts(const gba::RomHeaderInfo& header, const gba::GbaBus& bus) {
    const std::string id = exit_file_id(header.game_code);
    const std::string proposal = "tovish_master_misses_" + id + ".toml.frag";
    const std::string coverage = "tovish_coverage_" + id + ".json";

    // The default names have no directory and land in the current one.
    const char* miss_frag = std::getenv("HALVANE_MISS_FRAG");
    print_coverage_summary(miss_frag != nullptr ? miss_frag : proposal.c_str());
    const char* coverage_json = std::getenv("HALVANE_COVERAGE_JSON");
    write_coverage_json(coverage_json != nullptr ? coverage_json : coverage.c_str());
    // Empties the stdout buffer first, so that earlier lines do not turn up after the stderr
    // messages below when both go to one place.
    std::fflush(stdout);

    // These dumps have no default name: without the variable nothing is written.
    if (const char* path = std::getenv("HALVANE_FP_SAVE"))
        report_log("fp_ring", path, runtime_insn_fp_save(path));
    if (const char* path = std::getenv("HALVANE_IRQ_LOG"))
        report_log("irq_log", path, runtime_irq_log_save_csv(path));
    if (const char* path = std::getenv("HALVANE_SWI_LOG"))
        report_log("swi_log", path, runtime_swi_log_save_csv(path));
    if (const char* path = std::getenv("HALVANE_IWRAM_DUMP"))
        write_iwram_dump(path, bus);
    std::fflush(stdout);
    std::fflush(stderr);
}

} // namespace halvane
