// What the touch automation tests share: the pending script and the frames a
// pump hands over, written as short text lines so a failure shows the whole
// sequence.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "remote/touch/touch_fixture.hpp"
#include "remote/touch/touch_pump.hpp"

namespace halvane::test {

// "<frame> <phase> p<pointer> <x>,<y> <view|draw>" per pending step.
inline std::vector<std::string> pending_steps() {
    TouchState& s = TouchState::instance();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<std::string> out;
    for (const TouchScriptStep& st : s.script) {
        char line[128];
        std::snprintf(line, sizeof line, "%u %s p%d %g,%g %s", st.frame,
                      touch_phase_name(static_cast<std::uint8_t>(st.phase)), st.pointer,
                      static_cast<double>(st.x), static_cast<double>(st.y),
                      st.drawable ? "draw" : "view");
        out.emplace_back(line);
    }
    return out;
}

// "<frame> ev <phase> p<pointer> @<t>" and "<frame> gs <kind> @<t>".
inline void append_frame(std::vector<std::string>& out, const TouchFrame& f) {
    char line[128];
    for (const TouchEvent& e : f.events) {
        std::snprintf(line, sizeof line, "%llu ev %s p%d @%u",
                      static_cast<unsigned long long>(e.frame),
                      touch_phase_name(static_cast<std::uint8_t>(e.phase)), e.pointer, e.t_ms);
        out.emplace_back(line);
    }
    for (const TouchGesture& g : f.gestures) {
        std::snprintf(line, sizeof line, "%llu gs %s @%u", static_cast<unsigned long long>(g.frame),
                      gesture_kind_name(static_cast<std::uint8_t>(g.kind)), g.t_ms);
        out.emplace_back(line);
    }
}

} // namespace halvane::test
