// Exact texts of the lowering golden cases (data processing, branches,
// exchanges, PSR transfers, block transfers) against lower_goldens.txt, where
// each case is "== name" followed by the whole text of its instruction.
#include "armv4t/arm_decoder.hpp"
#include "armv4t/emit/lower.hpp"
#include "lower_cases.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace armv4t {
namespace {

std::map<std::string, std::string> read_goldens() {
    const std::vector<std::uint8_t> bytes = halvane::test::read_file(HALVANE_LOWER_GOLDENS);
    const std::string text(bytes.begin(), bytes.end());
    std::map<std::string, std::string> out;
    std::string* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        const std::string line = text.substr(pos, eol - pos);
        if (line.rfind("== ", 0) == 0)
            current = &out[line.substr(3)];
        else if (current != nullptr)
            *current += line + "\n";
        pos = eol + 1;
    }
    return out;
}

TEST(LowerGoldens, EveryCaseMatchesItsText) {
    const auto goldens = read_goldens();
    std::set<std::string> seen;
    for (const test::LowerCase& c : test::lower_golden_cases()) {
        seen.insert(c.name);
        auto it = goldens.find(c.name);
        if (it == goldens.end()) {
            ADD_FAILURE() << "no golden text for " << c.name << "; got:\n"
                          << lower_instruction(c.insn, c.ctx, nullptr);
            continue;
        }
        bool unimplemented = true;
        EXPECT_EQ(lower_instruction(c.insn, c.ctx, &unimplemented), it->second)
            << "case " << c.name;
        EXPECT_FALSE(unimplemented) << "case " << c.name;
    }
    for (const auto& [name, text] : goldens)
        EXPECT_TRUE(seen.count(name)) << "golden " << name << " has no case";
}

// The shifter text on its own: the immediate carry forms and the released
// parts of a register operand.
TEST(LowerShifter, ImmediateAndRegisterParts) {
    const LoweringContext ctx;
    const ShifterText carry1 = lower_shifter(decode_arm(0xE2110102, 0x08000100), ctx, "    ");
    EXPECT_EQ(carry1.setup, "");
    EXPECT_EQ(carry1.value, "0x80000000u");
    EXPECT_EQ(carry1.carry, "1u");
    const ShifterText carry0 = lower_shifter(decode_arm(0xE2110C01, 0x08000100), ctx, "    ");
    EXPECT_EQ(carry0.value, "0x00000100u");
    EXPECT_EQ(carry0.carry, "0u");
    const ShifterText reg = lower_shifter(decode_arm(0xE1A00081, 0x08000100), ctx, "  ");
    EXPECT_EQ(reg.value, "_op2_08000100.value");
    EXPECT_EQ(reg.carry, "_op2_08000100.carry");
    EXPECT_EQ(reg.setup, "  uint32_t _rm_08000100 = g_cpu.R[1];\n"
                         "  ArmShift _op2_08000100 = arm_barrel_shift(ARM_SHIFT_LSL, _rm_08000100, "
                         "1u, cpsr_c(), 0u);\n");
}

// Forms no decoder produces: RRX by a register still writes a body, other
// kinds are refused by the lowerings that do not own them.
TEST(LowerShifter, UndecodableForms) {
    const LoweringContext ctx;
    DecodedInsn insn = decode_arm(0xE1A00211, 0x0800ABC0);
    insn.op2.shift = kShiftRrx;
    std::ostringstream out;
    ASSERT_TRUE(lower_data_processing(out, insn, ctx, "    "));
    EXPECT_NE(out.str().find("    runtime_unimplemented_op(\"reg-shift RRX\", 0x800abc0u);\n"
                             "    ArmShift _op2_0800ABC0 = {0u, 0u};\n"),
              std::string::npos)
        << out.str();
    std::ostringstream none;
    EXPECT_FALSE(lower_data_processing(none, decode_arm(0xEA000000, 0x08000100), ctx, "    "));
    EXPECT_FALSE(lower_branch(none, decode_arm(0xE1A00001, 0x08000100), ctx, "    "));
    EXPECT_FALSE(lower_block_transfer(none, decode_arm(0xE1A00001, 0x08000100), "    "));
    EXPECT_EQ(none.str(), "");
}

} // namespace
} // namespace armv4t
