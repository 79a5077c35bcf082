// A code-generator gap ends the process with its line.
#include <gtest/gtest.h>

#include "runtime/runtime_abi.h"

namespace {

// A death test runs its statement in a child process and matches the pattern against stderr, so
// literal parentheses and dots are escaped; a null name must print as (null) instead of crashing.
TEST(UnimplementedOpDeathTest, NullNameAborts) {
    EXPECT_DEATH(runtime_unimplemented_op(nullptr, 0x08000100),
                 "runtime_arm: unimplemented op \\(null\\) at pc=0x08000100 \\(a CODEGEN gap, not "
                 "a dispatch miss");
}

TEST(UnimplementedOpDeathTest, NamedOpAborts) {
    EXPECT_DEATH(runtime_unimplemented_op("blx", 0x0800ABCC),
                 "unimplemented op blx at pc=0x0800ABCC .*NOT self-healed\\)\\. Add the lowering "
                 "in src/armv4t/arm_codegen\\.");
}

} // namespace
