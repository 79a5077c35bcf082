/*
 * Turns one request line into pointer events, queued script steps, a back gesture or a report.
 * handle_touch_command filters the text, parses it and picks a helper by "cmd". Down, move, up and
 * cancel are recorded at once under the touch state's mutex, while taps, presses, drags and
 * scripts become frame-numbered steps that the frame pump plays later. Those helpers check their
 * whole request before queueing, so a refused one leaves the waiting script alone.
 */
#include "remote/touch/touch_commands.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "remote/json_reader.hpp"
#include "remote/touch/touch_clock.hpp"
#include "remote/touch/touch_pump.hpp"
#include "remote/touch/touch_state.hpp"

namespace halvane {

namespace {

constexpr const char* kCoordError = "touch x/y must be finite, |v| <= 1e6";
constexpr const char* kDragPointsError = "touch_drag needs points:[[x,y],...] (>=2)";
constexpr const char* kDragPointError = "touch_drag point must be [x,y]";
constexpr const char* kScriptError = "touch_script needs steps:[{f,phase,pointer,x,y}]";
constexpr const char* kStepPhaseError = "touch_script step needs phase down|move|up|cancel";

// Narrowing past the float range is undefined and an infinity prints as no
// JSON number, so such a position is refused before anything is recorded.
bool coord_ok(double v) {
    return std::isfinite(v) && std::fabs(v) <= 1e6;
}

// The request's "x" and "y"; false with the error reply set when either is
// out of range.
bool read_xy(const JsonValue& v, double& x, double& y, std::string& reply) {
    x = json_member_number(v, "x");
    y = json_member_number(v, "y");
    if (coord_ok(x) && coord_ok(y))
        return true;
    reply = json_error_reply(kCoordError);
    return false;
}

// What the injecting commands share. It refers to the parsed JSON without owning it, so it must
// not outlive the JsonValue in handle_touch_command.
struct Request {
    const JsonValue& json;
    bool drawable;
    std::int32_t pointer;
};

// Wraps like every 32-bit offset; 0 counts as 1.
std::uint32_t frames_member(const JsonValue& v, const char* key, std::int64_t fallback) {
    // A member of -1 becomes 4294967295 frames.
    const auto n = static_cast<std::uint32_t>(json_member_int(v, key, fallback));
    return n == 0 ? 1 : n;
}

// The narrowing to float happens here, so x and y must already have passed coord_ok.
TouchScriptStep step(std::uint32_t frame, TouchPhase phase, std::int32_t pointer, double x,
                     double y, bool drawable) {
    return TouchScriptStep{frame,   phase, pointer, static_cast<float>(x), static_cast<float>(y),
                           drawable};
}

// Hands the steps to the touch state, which replaces the script still waiting instead of adding to
// it. The count is taken first because the move gives the vector away.
void queue(std::vector<TouchScriptStep> steps, std::string& reply) {
    const std::size_t n = steps.size();
    TouchState::instance().queue_script_steps(std::move(steps));
    touch_queued_steps_reply(reply, n);
}

void immediate_event(const Request& r, TouchPhase phase, std::string& reply) {
    double x = 0, y = 0;
    if (!read_xy(r.json, x, y, reply))
        return;
    const std::uint32_t now = touch_clock_ms();
    TouchState& touch = TouchState::instance();
    {
        // record_event is called with the mutex held, here as in the frame pump. The same lock
        // covers the mapping through layout_, so the pump cannot run between the two.
        std::lock_guard<std::mutex> lock(touch.mutex);
        TouchEvent e =
            touch_event_at(touch.layout_, static_cast<float>(x), static_cast<float>(y), r.drawable);
        e.t_ms = now;
        e.pointer = r.pointer;
        e.phase = phase;
        e.source = TouchSource::tcp;
        touch.record_event(e);
    }
    reply = "{\"ok\":true}";
}

// Queues a down at frame 0 and an up at the same place `hold` frames later. The default of 4
// frames for touch_tap is about 67 ms of script time, and the 40 for touch_long_press about 670
// ms.
void press(const Request& r, std::int64_t default_hold, std::string& reply) {
    double x = 0, y = 0;
    if (!read_xy(r.json, x, y, reply))
        return;
    const std::uint32_t hold = frames_member(r.json, "hold_frames", default_hold);
    queue({step(0, TouchPhase::down, r.pointer, x, y, r.drawable),
           step(hold, TouchPhase::up, r.pointer, x, y, r.drawable)},
          reply);
}

// Puts the fingers down together at frame 0 and lifts them at frame 4, 12 units apart along x.
// They use pointers 100, 101 and so on, not the request's own pointer. Three fingers at x = 50
// land at 50, 62 and 74.
void multi_finger_tap(const Request& r, int fingers, std::string& reply) {
    double x = 0, y = 0;
    if (!read_xy(r.json, x, y, reply))
        return;
    std::vector<TouchScriptStep> steps;
    for (TouchPhase phase : {TouchPhase::down, TouchPhase::up})
        for (int k = 0; k < fingers; ++k)
            steps.push_back(step(phase == TouchPhase::down ? 0 : 4, phase, 100 + k, x + 12.0 * k, y,
                                 r.drawable));
    queue(std::move(steps), reply);
}

void drag(const Request& r, std::string& reply) {
    const JsonValue* points = json_find_member(r.json, "points");
    if (points == nullptr || points->kind != kJsonArray || points->items.size() < 2) {
        reply = json_error_reply(kDragPointsError);
        return;
    }
    // Every point is checked before a step is built, because the second loop reads items[0] and
    // items[1] of each point without looking at their kind or count.
    for (const JsonValue& p : points->items) {
        if (p.kind != kJsonArray || p.items.size() < 2 || p.items[0].kind != kJsonNumber ||
            p.items[1].kind != kJsonNumber) {
            reply = json_error_reply(kDragPointError);
            return;
        }
        if (!coord_ok(p.items[0].number) || !coord_ok(p.items[1].number)) {
            reply = json_error_reply(kCoordError);
            return;
        }
    }
    const std::uint32_t per = frames_member(r.json, "frames_per_point", 2);
    const std::uint32_t hold_end = frames_member(r.json, "hold_end_frames", 1);
    std::vector<TouchScriptStep> steps;
    std::uint32_t i = 0;
    for (const JsonValue& p : points->items) {
        // Point i falls on frame i * per. Three points with the defaults give a down at frame 0,
        // moves at 2 and 4, and the up at 5.
        steps.push_back(step(i * per, i == 0 ? TouchPhase::down : TouchPhase::move, r.pointer,
                             p.items[0].number, p.items[1].number, r.drawable));
        ++i;
    }
    const JsonValue& last = points->items.back();
    // After the loop i is the number of points, so (i - 1) * per is the last point's frame. The
    // lift repeats that point's position, hold_end frames later.
    steps.push_back(step((i - 1) * per + hold_end, TouchPhase::up, r.pointer, last.items[0].number,
                         last.items[1].number, r.drawable));
    queue(std::move(steps), reply);
}

// Compares with the words of touch_phase_name, so a script accepts exactly the phase names that
// events_json prints, in lower case. On failure `phase` keeps its value.
bool phase_named(const JsonValue& item, TouchPhase& phase) {
    const JsonValue* m = json_find_member(item, "phase");
    if (m == nullptr || m->kind != kJsonString)
        return false;
    for (TouchPhase p : {TouchPhase::down, TouchPhase::move, TouchPhase::up, TouchPhase::cancel})
        if (m->string == touch_phase_name(static_cast<std::uint8_t>(p))) {
            phase = p;
            return true;
        }
    return false;
}

// An empty steps array is accepted: it queues nothing, answers a count of 0 and clears the script
// still waiting.
void script(const Request& r, std::string& reply) {
    const JsonValue* items = json_find_member(r.json, "steps");
    if (items == nullptr || items->kind != kJsonArray) {
        reply = json_error_reply(kScriptError);
        return;
    }
    std::vector<TouchScriptStep> steps;
    steps.reserve(items->items.size());
    for (const JsonValue& item : items->items) {
        TouchPhase phase{};
        if (item.kind != kJsonObject || !phase_named(item, phase)) {
            reply = json_error_reply(kStepPhaseError);
            return;
        }
        double x = 0, y = 0;
        if (!read_xy(item, x, y, reply))
            return;
        // Steps may come in any frame order, since queue_script_steps sorts them. The pointer
        // belongs to each step, but the coordinate space is that of the whole request.
        steps.push_back(step(static_cast<std::uint32_t>(json_member_int(item, "f", 0)), phase,
                             static_cast<std::int32_t>(json_member_int(item, "pointer", 0)), x, y,
                             r.drawable));
    }
    queue(std::move(steps), reply);
}

// A negative number wraps to a huge one. A limit of -1 thus leaves only the ring size as the
// bound.
std::uint64_t u64_member(const JsonValue& v, const char* key, std::int64_t fallback) {
    return static_cast<std::uint64_t>(json_member_int(v, key, fallback));
}

// Pushes the gesture directly, with no pointer event and no pass through the recognizer. It is
// stamped from touch_clock_ms even while a script clock runs.
void back(std::string& reply) {
    TouchGesture g;
    g.kind = TouchGestureKind::back;
    g.t_ms = touch_clock_ms();
    g.source = TouchSource::tcp;
    TouchState::instance().push_gesture(g);
    reply = "{\"ok\":true}";
}

} // namespace

void touch_queued_steps_reply(std::string& reply, std::size_t count) {
    char text[96];
    // The fixed text is 27 characters and a 64-bit count has at most 20 digits, so 96 bytes hold
    // the whole reply.
    std::snprintf(text, sizeof text, "{\"ok\":true,\"queued_steps\":%zu}", count);
    reply = text;
}

bool handle_touch_command(std::string_view line, std::string& reply) {
    // A cheap text search spares other lines the JSON parse. It may also hit on a value elsewhere
    // in the line, which the check of "cmd" below sorts out.
    if (line.find("\"touch_") == std::string_view::npos &&
        line.find("\"key_synth\"") == std::string_view::npos)
        return false;
    JsonValue json;
    std::string error;
    // A line that does not parse gets no error reply from here, as it may belong to another
    // handler.
    if (!parse_json_request(line, json, error) || json.kind != kJsonObject)
        return false;
    const JsonValue* cmd_member = json_find_member(json, "cmd");
    std::string_view cmd;
    if (cmd_member != nullptr && cmd_member->kind == kJsonString)
        cmd = cmd_member->string;
    // A missing or non-string "cmd" leaves the view empty and ends here. Past this point the line
    // is claimed, so even an unknown touch_ name is answered with an error and true.
    if (!cmd.starts_with("touch_") && cmd != "key_synth")
        return false;

    TouchState& touch = TouchState::instance();
    // Any "space" other than "drawable" counts as view coordinates.
    const Request r{json, json_member_string(json, "space", "view") == "drawable",
                    static_cast<std::int32_t>(json_member_int(json, "pointer", 0))};
    if (cmd == "touch_status")
        reply = touch.status_json();
    else if (cmd == "touch_events")
        reply = touch.events_json(u64_member(json, "since", 0), u64_member(json, "limit", 512));
    else if (cmd == "touch_gestures")
        reply = touch.gestures_json(u64_member(json, "since", 0), u64_member(json, "limit", 512));
    else if (cmd == "key_synth")
        reply = touch.key_synth_json(u64_member(json, "since_frame", 0),
                                     u64_member(json, "limit", 1024));
    else if (cmd == "touch_back")
        back(reply);
    else if (cmd == "touch_down")
        immediate_event(r, TouchPhase::down, reply);
    else if (cmd == "touch_move")
        immediate_event(r, TouchPhase::move, reply);
    else if (cmd == "touch_up")
        immediate_event(r, TouchPhase::up, reply);
    else if (cmd == "touch_cancel")
        immediate_event(r, TouchPhase::cancel, reply);
    else if (cmd == "touch_tap")
        press(r, 4, reply);
    else if (cmd == "touch_long_press")
        press(r, 40, reply);
    else if (cmd == "touch_two_finger_tap")
        multi_finger_tap(r, 2, reply);
    else if (cmd == "touch_three_finger_tap")
        multi_finger_tap(r, 3, reply);
    else if (cmd == "touch_drag")
        drag(r, reply);
    else if (cmd == "touch_script")
        script(r, reply);
    else
        reply = json_error_reply("unknown touch command");
    return true;
}

} // namespace halvane
