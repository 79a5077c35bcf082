// The touch model's JSON writers: windows over the rings, and output that the
// JSON reader accepts whatever the rings hold.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "remote/json_reader.hpp"
#include "remote/touch/touch_auto_fixture.hpp"
#include "remote/touch/touch_commands.hpp"

namespace halvane::test {
namespace {

// The whole text as one value. Depth 1: the reader's length bound is one of
// request lines, and the dump is far longer than any request.
JsonValue parsed(const std::string& text) {
    JsonValue v;
    JsonParser p{text};
    EXPECT_TRUE(parse_json_value(p, v, 1)) << p.error << " in " << text.substr(0, 200);
    EXPECT_EQ(p.pos, text.size()) << "text after the value";
    return v;
}

const std::vector<JsonValue>& items(const JsonValue& v, const char* key) {
    static const std::vector<JsonValue> none;
    const JsonValue* m = json_find_member(v, key);
    return m != nullptr && m->kind == kJsonArray ? m->items : none;
}

// Moves of a pointer that is not down: recorded, never a gesture.
void record_moves(TouchState& touch, int n, float x) {
    for (int i = 0; i < n; ++i)
        touch.push_pointer_event(
            touch_event(TouchPhase::move, static_cast<std::uint32_t>(i), 1, x, 10));
}

TEST_F(TouchModelTest, EmptyHistoriesGiveTheHeaderAndTheEnd) {
    EXPECT_EQ(touch.events_json(0, 0),
              R"({"ok":true,"total":0,"oldest":0,"newest":0,"events":[]})");
    EXPECT_EQ(touch.gestures_json(5, 1),
              R"({"ok":true,"total":0,"oldest":0,"newest":0,"gestures":[]})");
    EXPECT_EQ(touch.key_synth_json(0, 0), R"({"ok":true,"total":0,"samples":[]})");
}

TEST_F(TouchModelTest, EventsWindowStartsAtTheOldestTheRingHolds) {
    record_moves(touch, 9000, 40);
    const JsonValue v = parsed(touch.events_json(0, 0));
    EXPECT_EQ(json_member_int(v, "total", -1), 9000);
    EXPECT_EQ(json_member_int(v, "oldest", -1), 809);
    EXPECT_EQ(json_member_int(v, "newest", -1), 9000);
    const std::vector<JsonValue>& events = items(v, "events");
    ASSERT_EQ(events.size(), 512u);
    EXPECT_EQ(json_member_int(events.front(), "seq", -1), 809);
    EXPECT_EQ(json_member_int(events.back(), "seq", -1), 1320);

    // Since and limit: after 8,990 the ten newest; a small limit cuts from the end.
    EXPECT_EQ(items(parsed(touch.events_json(8990, 0)), "events").size(), 10u);
    const std::vector<JsonValue> two = items(parsed(touch.events_json(8000, 2)), "events");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(json_member_int(two[1], "seq", -1), 8002);
    // A wrapping since + 1 starts at the oldest.
    EXPECT_EQ(json_member_int(items(parsed(touch.events_json(~0ull, 1)), "events")[0], "seq", -1),
              809);
}

TEST_F(TouchModelTest, KeySamplesFilteredByFrame) {
    for (std::uint64_t f = 1; f <= 10; ++f)
        touch.push_key_sample({f, 0x3FF, static_cast<std::uint16_t>(0x3F0 | f), 0x3F0});
    EXPECT_EQ(touch.key_synth_json(11, 0), R"({"ok":true,"total":10,"samples":[]})");
    EXPECT_EQ(touch.key_synth_json(9, 0),
              R"({"ok":true,"total":10,"samples":[{"frame":9,"host":1023,"synth":1017,)"
              R"("composed":1008},{"frame":10,"host":1023,"synth":1018,"composed":1008}]})");
    EXPECT_EQ(items(parsed(touch.key_synth_json(2, 3)), "samples").size(), 3u);
}

// Long numbers are never cut and a non-finite one is written as 0, so every
// writer stays JSON.
TEST_F(TouchModelTest, EveryWriterParsesWhateverTheRingsHold) {
    record_moves(touch, 9000, 999999.99f);
    TouchGesture wide;
    wide.kind = TouchGestureKind::swipe;
    wide.x = wide.start_x = -FLT_MAX;
    wide.velocity_x = FLT_MAX;
    wide.y = INFINITY;
    wide.start_y = NAN;
    touch.push_gesture(wide);
    touch.push_key_sample({3, 0x3FF, 0x3FE, 0x3FE});
    TouchLayout l;
    l.px_per_mm = FLT_MAX;
    touch.set_layout(l);

    const JsonValue status = parsed(touch.status_json());
    EXPECT_EQ(json_member_int(status, "events", -1), 9000);
    const JsonValue gestures = parsed(touch.gestures_json(0, 0));
    ASSERT_EQ(items(gestures, "gestures").size(), 1u);
    const JsonValue& g = items(gestures, "gestures")[0];
    EXPECT_EQ(json_member_string(g, "kind", ""), "swipe");
    EXPECT_DOUBLE_EQ(json_member_number(g, "x"), -static_cast<double>(FLT_MAX));
    EXPECT_EQ(json_member_number(g, "y"), 0.0);
    EXPECT_EQ(json_member_number(g, "start_y"), 0.0);
    parsed(touch.events_json(0, 0));
    parsed(touch.key_synth_json(0, 0));

    const JsonValue dump = parsed(touch.dump_json());
    const JsonValue* events = json_find_member(dump, "events");
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(items(*events, "events").size(), 8192u);
    EXPECT_DOUBLE_EQ(json_member_number(items(*events, "events")[0], "dx"), 1000000.0);
    ASSERT_NE(json_find_member(dump, "status"), nullptr);
    ASSERT_NE(json_find_member(dump, "gestures"), nullptr);
    const JsonValue* keys = json_find_member(dump, "key_synth");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(items(*keys, "samples").size(), 1u);
}

TEST(TouchReplies, QueuedStepsReply) {
    std::string reply = "old";
    touch_queued_steps_reply(reply, 12);
    EXPECT_EQ(reply, R"({"ok":true,"queued_steps":12})");
}

} // namespace
} // namespace halvane::test
