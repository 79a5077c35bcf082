// Stand-ins for jump-table and pointer-table recovery: a request is only
// recorded, and pointer tables are not examined yet.
#include "armv4t/finder/function_finder.hpp"

namespace armv4t {

void FunctionFinder::recover_jump_table(std::uint32_t base, std::uint32_t entry_size,
                                        std::uint32_t site, std::uint8_t exchange,
                                        std::uint32_t bound) {
    recovery_calls.push_back(
        {base, entry_size, site, exchange, bound, record_ ? record_->mode : std::uint8_t{0}});
}

void FunctionFinder::scan_pointer_table(std::uint32_t) {}

} // namespace armv4t
