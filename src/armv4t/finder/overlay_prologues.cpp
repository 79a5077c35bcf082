// Prologue scan of remapped regions: code copied to RAM is searched for
// function prologues in the instruction sets that the seeds show it uses.
#include "armv4t/finder/function_finder.hpp"

#include "armv4t/arm_decoder.hpp"
#include "armv4t/op_kind.hpp"

#include <unordered_set>

namespace armv4t {
namespace {

constexpr std::uint32_t kMovIpSp = 0xE1A0C00D;

} // namespace

std::vector<FinderSeed> FunctionFinder::scan_overlay_prologues() {
    std::vector<FinderSeed> found;
    if (remaps.empty())
        return found;
    std::unordered_set<std::uint64_t> keys;
    for (const FinderSeed& s : seeds)
        keys.insert(std::uint64_t{s.pc} * 2 | s.mode);

    for (const FinderRemap& r : remaps) {
        bool arm = false, thumb = false;
        for (const FinderSeed& s : seeds) {
            if (s.pc >= r.start && s.pc - r.start < r.size)
                (s.mode ? thumb : arm) = true;
        }
        const std::uint64_t end = std::uint64_t{r.start} + r.size;
        auto add = [&](std::uint32_t pc, std::uint8_t mode) {
            if (plausible_code_start(pc, mode) && keys.insert(std::uint64_t{pc} * 2 | mode).second)
                found.push_back({pc, mode, std::string(), pc - r.start + r.target, 1, 0});
        };

        // STMDB SP!, {...}, with the MOV IP, SP in front of it when there is one.
        for (std::uint64_t i = (std::uint64_t{r.start} + 3) & ~3ull; arm && i + 4 <= end; i += 4) {
            const auto at = static_cast<std::uint32_t>(i);
            if (!readable32(at))
                break;
            const DecodedInsn d = decode_arm(read32(at), at);
            const BlockOperands& b = d.block;
            if (d.op != kOpStm || b.load || !b.writeback || b.rn != 13 || !b.pre || b.up ||
                b.reglist == 0)
                continue;
            const bool mov_before =
                i >= std::uint64_t{r.start} + 4 && read32_or_zero(at - 4) == kMovIpSp;
            add(mov_before ? at - 4 : at, 0);
        }
        // PUSH {...}, with or without LR.
        for (std::uint64_t i = (std::uint64_t{r.start} + 1) & ~1ull; thumb && i + 2 <= end;
             i += 2) {
            const auto at = static_cast<std::uint32_t>(i);
            if (!readable16(at))
                break;
            const std::uint16_t h = read16(at);
            if ((h & 0xFE00) == 0xB400 && (h & 0x1FF) != 0)
                add(at, 1);
        }
    }
    return found;
}

} // namespace armv4t
