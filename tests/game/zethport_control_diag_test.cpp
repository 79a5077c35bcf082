// Control mode writes the memory write trace as the client steps frames, and
// leaves its exit artefacts when the client quits.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "game/zethport_control_fixture.hpp"

namespace halvane::test {
namespace {

using ZethportControlDiag = ZethportControl;

TEST_F(ZethportControlDiag, EachStepAddsItsFrameToTheWriteTrace) {
    const std::string trace = dir.file("wram.jsonl");
    env = {"HALVANE_WRAM_TRACE=" + trace};
    ASSERT_TRUE(start_listening()) << describe(last_);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(has(ask("{\"cmd\":\"step\"}"), "{\"ok\":true,"));
    EXPECT_EQ(ask("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
    const ZethportRun r = finish();
    EXPECT_EQ(r.exit_code, 0) << describe(r);

    std::ifstream in(trace);
    ASSERT_TRUE(in) << "no write trace at " << trace;
    std::set<unsigned long long> frames;
    for (std::string line; std::getline(in, line);) {
        ASSERT_EQ(line.rfind("{\"f\":", 0), 0u) << line;
        frames.insert(std::stoull(line.substr(5)));
    }
    // The demo writes work RAM every frame; the first step only takes the snapshot.
    EXPECT_GE(frames.size(), 2u) << "frames traced: " << frames.size();
    bool coverage = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        coverage |= entry.path().filename().string().rfind("tovish_coverage_", 0) == 0;
    EXPECT_TRUE(coverage) << "no coverage report at quit\n" << describe(r);
}

} // namespace
} // namespace halvane::test
