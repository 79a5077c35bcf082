// The touch model's JSON objects. Entries are formatted whole into the reply,
// however long a number prints, so a reply is always complete JSON.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "remote/touch/touch_state.hpp"

namespace halvane {

namespace {

// Declared apart from the definition to carry the format attribute, which lets the compiler check
// each format string against its arguments.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formats into a stack buffer and appends from there; a text of 256 characters or more is
// formatted a second time, straight into `out`. An empty result or a formatting error appends
// nothing.
void appendf(std::string& out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up `args`, so the second pass needs a copy made beforehand.
    va_copy(again, args);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof line) {
        out.append(line, static_cast<std::size_t>(n));
    } else if (n > 0) {
        const std::size_t at = out.size();
        // The extra byte takes the terminating null that vsnprintf writes, and the last resize
        // cuts it off again. For n = 300 the string grows by 301 and ends 300 longer.
        out.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, again);
        out.resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
}

// "inf" and "nan" are not JSON.
double num(float v) {
    // A non-finite value prints as 0, which keeps the reply parseable.
    return std::isfinite(v) ? static_cast<double>(v) : 0.0;
}

// std::uint64_t is unsigned long on some platforms, and %llu needs unsigned long long.
unsigned long long ull(std::uint64_t v) {
    return static_cast<unsigned long long>(v);
}

const char* yes_no(bool v) {
    return v ? "true" : "false";
}

// A history object: the header, then the entries for the sequence numbers
// from the larger of since + 1 and the oldest the ring can hold, up to the
// newest, at most `limit` of them (0 counts as 512).
template <typename Ring, typename Entry>
std::string history_json(const char* list, std::uint64_t total, std::uint64_t next_seq,
                         const Ring& ring, std::uint64_t since, std::uint64_t limit, Entry entry) {
    const std::uint64_t newest = next_seq - 1;
    // Taking the larger value first keeps the subtraction from going below zero while the ring is
    // filling. With a ring of 8, newest 5 gives 8 - 7 = 1, and newest 20 gives 20 - 7 = 13, so
    // entries 13 to 20 remain.
    const std::uint64_t base = std::max<std::uint64_t>(newest, ring.size()) - (ring.size() - 1);
    if (limit == 0)
        limit = 512;
    std::string out;
    // Sequence numbers start at 1, so an empty history reports 0 for both oldest and newest.
    appendf(out, "{\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"newest\":%llu,\"%s\":[", ull(total),
            ull(newest == 0 ? 0 : base), ull(newest), list);
    std::uint64_t written = 0;
    // Entries run oldest first, so a caller can page by passing the last sequence number it got as
    // `since`. Entry seq sits in slot seq - 1, the same mapping that stamp_frames uses.
    for (std::uint64_t seq = std::max(since + 1, base); seq <= newest && written < limit;
         ++seq, ++written)
        entry(out, written == 0 ? "" : ",", ring[seq - 1]);
    out += "]}";
    return out;
}

} // namespace

// One lock covers all the values, so they describe a single moment. The caller must not hold the
// mutex, which is not recursive.
std::string TouchState::status_json() const {
    std::lock_guard<std::mutex> lock(mutex);
    const TouchLayout& l = layout_;
    std::string out;
    appendf(out,
            "{\"ok\":true,\"claims\":%u,\"active_pointers\":%zu,\"script_pending\":%zu,"
            "\"script_clock\":%s,\"events\":%llu,\"gestures\":%llu,\"synth_frames\":%llu,"
            "\"drawable\":[%d,%d],\"layout\":[%d,%d,%d,%d],\"view\":[%d,%d],"
            "\"margins\":[%u,%u,%u,%u],\"px_per_mm\":%.3f,\"insets\":[%d,%d,%d,%d]}",
            claims_, static_cast<std::size_t>(recognizer.active_count()), script.size(),
            yes_no(script_clock), ull(events_total), ull(gestures_total), ull(key_samples_total),
            l.drawable_w, l.drawable_h, l.layout_x, l.layout_y, l.layout_w, l.layout_h, l.view_w,
            l.view_h, l.margins[0], l.margins[1], l.margins[2], l.margins[3], num(l.px_per_mm),
            l.insets[0], l.insets[1], l.insets[2], l.insets[3]);
    return out;
}

std::string TouchState::events_json(std::uint64_t since, std::uint64_t limit) const {
    std::lock_guard<std::mutex> lock(mutex);
    return history_json(
        "events", events_total, next_event_seq, event_ring, since, limit,
        [](std::string& out, const char* sep, const TouchEvent& e) {
            appendf(out,
                    "%s{\"seq\":%llu,\"t_ms\":%u,\"frame\":%llu,\"pointer\":%d,\"phase\":\"%s\","
                    "\"source\":\"%s\",\"dx\":%.1f,\"dy\":%.1f,\"vx\":%.2f,\"vy\":%.2f,"
                    "\"in_view\":%s}",
                    sep, ull(e.seq), e.t_ms, ull(e.frame), e.pointer,
                    touch_phase_name(static_cast<std::uint8_t>(e.phase)),
                    touch_source_name(static_cast<std::uint8_t>(e.source)), num(e.dx), num(e.dy),
                    num(e.vx), num(e.vy), yes_no(e.in_view));
        });
}

std::string TouchState::gestures_json(std::uint64_t since, std::uint64_t limit) const {
    std::lock_guard<std::mutex> lock(mutex);
    return history_json(
        "gestures", gestures_total, next_gesture_seq, gesture_ring, since, limit,
        [](std::string& out, const char* sep, const TouchGesture& g) {
            appendf(out,
                    "%s{\"seq\":%llu,\"kind\":\"%s\",\"t_ms\":%u,\"frame\":%llu,\"pointer\":%d,"
                    "\"x\":%.2f,\"y\":%.2f,\"start_x\":%.2f,\"start_y\":%.2f,\"velocity_x\":%.1f,"
                    "\"velocity_y\":%.1f,\"duration_ms\":%u,\"swipe\":\"%s\",\"fingers\":%u,"
                    "\"start_in_view\":%s,\"source\":\"%s\"}",
                    sep, ull(g.seq), gesture_kind_name(static_cast<std::uint8_t>(g.kind)), g.t_ms,
                    ull(g.frame), g.pointer, num(g.x), num(g.y), num(g.start_x), num(g.start_y),
                    num(g.velocity_x), num(g.velocity_y), g.duration_ms,
                    touch_swipe_name(static_cast<std::uint8_t>(g.swipe)),
                    static_cast<unsigned>(g.fingers), yes_no(g.start_in_view),
                    touch_source_name(static_cast<std::uint8_t>(g.source)));
        });
}

// Samples carry no sequence number, so they are selected by frame. `since_frame` is inclusive,
// unlike `since` in the two histories, which excludes the entry named.
std::string TouchState::key_synth_json(std::uint64_t since_frame, std::uint64_t limit) const {
    std::lock_guard<std::mutex> lock(mutex);
    if (limit == 0)
        limit = 1024;
    std::string out;
    appendf(out, "{\"ok\":true,\"total\":%llu,\"samples\":[", ull(key_samples_total));
    const std::uint64_t n = key_samples_total;
    std::uint64_t written = 0;
    // i counts samples since the start, beginning at 0 until the ring has filled and at n -
    // kKeyRing afterwards. It therefore runs past the ring size, and the ring has to take it
    // modulo that size.
    for (std::uint64_t i = n - std::min<std::uint64_t>(n, kKeyRing); i < n && written < limit;
         ++i) {
        const KeySynthSample& k = key_ring[i];
        // Skipped samples do not count towards the limit.
        if (k.frame < since_frame)
            continue;
        appendf(out, "%s{\"frame\":%llu,\"host\":%u,\"synth\":%u,\"composed\":%u}",
                written == 0 ? "" : ",", ull(k.frame), static_cast<unsigned>(k.host),
                static_cast<unsigned>(k.synth), static_cast<unsigned>(k.composed));
        ++written;
    }
    out += "]}";
    return out;
}

// Takes no lock itself, because each part locks the same non-recursive mutex. Events recorded
// between two parts can therefore show in the later one only.
std::string TouchState::dump_json() const {
    std::string out = "{\"status\":";
    out += status_json();
    out += ",\"events\":";
    // Passing the ring's size asks for everything it holds; 0 would be read as the default limit.
    out += events_json(0, kEventRing);
    out += ",\"gestures\":";
    out += gestures_json(0, kGestureRing);
    out += ",\"key_synth\":";
    out += key_synth_json(0, kKeyRing);
    out += "}";
    return out;
}

} // namespace halvane
