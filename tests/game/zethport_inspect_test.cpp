// The sound and capture commands against a running demo under "--tcp": each
// answers in time with JSON the project's reader takes, and the counters they
// report only grow while the guest runs.
#include <string>

#include "game/zethport_control_fixture.hpp"
#include "remote/json_reader.hpp"

namespace halvane::test {
namespace {

using ZethportInspect = ZethportControl;

TEST_F(ZethportInspect, SoundAndCaptureCommandsAnswerWhileTheDemoRuns) {
    ASSERT_TRUE(start_listening()) << describe(last_);
    ASSERT_EQ(ask("{\"cmd\":\"continue\"}"), "{\"ok\":true,\"run\":\"running\"}");
    struct Watched {
        const char* request;
        const char* counter; // never falls from one answer to the next
        double last = 0;
    } watched[] = {
        {"{\"cmd\":\"audio_samples\",\"max\":512}", "samples_generated"},
        {"{\"cmd\":\"audio_cap\",\"count\":256}", "head"},
        {"{\"cmd\":\"irq_cap\",\"count\":16}", "total"},
    };
    for (int round = 0; round < 20; ++round) {
        for (Watched& w : watched) {
            const std::string reply = ask(w.request);
            JsonValue value;
            std::string error;
            ASSERT_TRUE(parse_json_request(reply, value, error))
                << w.request << ": " << error << "\n"
                << reply.substr(0, 200);
            ASSERT_TRUE(has(reply, "{\"ok\":true,")) << w.request << ": " << reply.substr(0, 200);
            const double counter = json_member_number(value, w.counter);
            EXPECT_GE(counter, w.last) << w.request << " round " << round;
            w.last = counter;
        }
    }
    EXPECT_GT(watched[0].last, 0) << "the running demo made no sound samples";
    EXPECT_EQ(ask("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
    const ZethportRun r = finish();
    EXPECT_EQ(r.exit_code, 0) << describe(r);
}

} // namespace
} // namespace halvane::test
