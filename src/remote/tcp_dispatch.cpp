/*
 * Turns one request line into a reply and tells the connection loop whether to go on. Lines that
 * look like HTTP are dropped before any command code sees them; then the optional hook may claim
 * the line, and only what it declines reaches the table. Rows are found by plain substring search,
 * without parsing the JSON, so the order of `kRows` is part of the behaviour. `tcp_match_command`
 * uses the same search, which keeps its answer in step with what the dispatcher runs.
 */
#include "remote/tcp_dispatch.hpp"

#include "remote/tcp_commands.hpp"
#include "remote/tcp_inspect_commands.hpp"
#include "remote/tcp_request.hpp"

namespace halvane {

namespace {

namespace cmd = tcp_commands;

// One row of the command table. Tokens carry their quotes; a null handler is
// a command this build does not have (the row keeps the matching order).
struct Row {
    const char* name;
    // The quotes make the search exact: `"step"` is not found inside `"step_inst"`, because the
    // closing quote is missing there.
    const char* token;
    const char* other_token; // also selects the row, or null
    const char* unless;      // the row is skipped when the line holds this, or null
    cmd::Handler handler;
    bool guest = false; // reads or sets guest state: the guest's thread runs it
};

// The first matching row wins: a line holding both `"pause"` and `"quit"` selects `pause` and does
// not quit. The `frame` row passes over lines that hold `"emu_`, leaving them to later rows.
constexpr Row kRows[] = {
    {"ping", "\"ping\"", nullptr, nullptr, cmd::ping},
    {"run_frames", "\"run_frames\"", nullptr, nullptr, cmd::run_frames},
    {"frame", "\"frame\"", nullptr, "\"emu_", cmd::frame},
    {"step_inst", "\"step_inst\"", nullptr, nullptr, cmd::step_inst},
    {"step", "\"step\"", "\"step_to_vblank\"", nullptr, cmd::step},
    {"continue", "\"continue\"", "\"resume\"", nullptr, cmd::resume},
    {"pause", "\"pause\"", nullptr, nullptr, cmd::pause},
    {"run_status", "\"run_status\"", nullptr, nullptr, cmd::run_status},
    {"read_oam", "\"read_oam\"", nullptr, nullptr, cmd::read_oam, true},
    {"read_pal", "\"read_pal\"", nullptr, nullptr, cmd::read_pal, true},
    {"read_vram", "\"read_vram\"", nullptr, nullptr, cmd::read_vram, true},
    {"read_iwram", "\"read_iwram\"", nullptr, nullptr, cmd::read_iwram, true},
    {"read_ewram", "\"read_ewram\"", nullptr, nullptr, cmd::read_ewram, true},
    {"read_io", "\"read_io\"", nullptr, nullptr, cmd::read_io, true},
    {"matrix_state", "\"matrix_state\"", nullptr, nullptr, cmd::matrix_state, true},
    {"m4a_dump", "\"m4a_dump\"", nullptr, nullptr, cmd::m4a_dump, true},
    {"m4a_detect", "\"m4a_detect\"", nullptr, nullptr, cmd::m4a_detect, true},
    {"set_keyinput", "\"set_keyinput\"", nullptr, nullptr, cmd::set_keyinput, true},
    {"set_break_pc", "\"set_break_pc\"", nullptr, nullptr, cmd::set_break_pc, true},
    {"symbol", "\"symbol\"", nullptr, nullptr, cmd::symbol, true},
    {"ppu_state", "\"ppu_state\"", nullptr, nullptr, cmd::ppu_state, true},
    {"screenshot", "\"screenshot\"", nullptr, nullptr, cmd::screenshot, true},
    {"audio_samples", "\"audio_samples\"", nullptr, nullptr, cmd::audio_samples, true},
    {"audio_cap", "\"audio_cap\"", nullptr, nullptr, cmd::audio_cap, true},
    {"audio_state", "\"audio_state\"", nullptr, nullptr, cmd::audio_state, true},
    {"audio_trace", "\"audio_trace\"", nullptr, nullptr, cmd::audio_trace, true},
    {"runtime_trace", "\"runtime_trace\"", nullptr, nullptr, cmd::runtime_trace, true},
    {"cyc_anchor", "\"cyc_anchor\"", nullptr, nullptr, cmd::cyc_anchor, true},
    {"irq_cap", "\"irq_cap\"", nullptr, nullptr, cmd::irq_cap, true},
    {"mmio_cap", "\"mmio_cap\"", nullptr, nullptr, cmd::mmio_cap, true},
    {"state_hash", "\"state_hash\"", nullptr, nullptr, cmd::state_hash, true},
    {"registers", "\"registers\"", nullptr, nullptr, cmd::registers, true},
    {"counters", "\"counters\"", nullptr, nullptr, cmd::counters, true},
    {"misses", "\"misses\"", nullptr, nullptr, cmd::misses},
    {"savestate_save", "\"savestate_save\"", nullptr, nullptr, cmd::savestate_save},
    {"fp_save", "\"fp_save\"", nullptr, nullptr, cmd::fp_save},
    {"savestate_load", "\"savestate_load\"", nullptr, nullptr, cmd::savestate_load},
    {"quit", "\"quit\"", nullptr, nullptr, cmd::quit},
};
// Fails the build when a row is added or removed without changing this count.
static_assert(sizeof kRows / sizeof kRows[0] == 38);

// A null token counts as not held, so a row without `other_token` gains no match from it and a row
// without `unless` is never skipped.
bool holds(std::string_view line, const char* token) {
    return token != nullptr && line.find(token) != std::string_view::npos;
}

bool row_matches(const Row& row, std::string_view line) {
    return (holds(line, row.token) || holds(line, row.other_token)) && !holds(line, row.unless);
}

const Row* find_row(std::string_view line) {
    // The shortest tokens, such as `"ping"` with its quotes, are six characters long, so no
    // shorter line can match.
    if (line.size() <= 5)
        return nullptr;
    for (const Row& row : kRows)
        if (row_matches(row, line))
            return &row;
    return nullptr;
}

} // namespace

TcpCommandMatch tcp_match_command(std::string_view line) {
    const Row* row = find_row(line);
    if (row == nullptr)
        return {};
    return {row->name, row->handler, row->guest};
}

bool tcp_line_is_http(std::string_view line) {
    static constexpr std::string_view kMethods[] = {
        "GET ", "POST ", "PUT ", "DELETE ", "HEAD ", "OPTIONS ", "PATCH ", "TRACE ", "CONNECT "};
    // A line shorter than the prefix compares unequal, as `substr` stops at the line's end; `GET`
    // without the space is not a match.
    for (std::string_view method : kMethods)
        if (line.substr(0, method.size()) == method)
            return true;
    return line.find(" HTTP/1.") != std::string_view::npos;
}

TcpLineOutcome tcp_dispatch_line(std::string_view line, const TcpDebugCallbacks& callbacks,
                                 std::string& reply) {
    reply.clear();
    // An HTTP request line comes before its headers and body, so dropping it here ends the
    // connection before a command in the body is read.
    if (tcp_line_is_http(line))
        return TcpLineOutcome::kDrop;
    if (callbacks.command_hook && callbacks.command_hook(std::string(line), reply))
        return TcpLineOutcome::kReply;
    // The hook may have written to `reply` before declining.
    reply.clear();
    if (line.size() <= 5) {
        // The unquoted word is too short for the table and is answered here.
        if (line == "ping")
            cmd::ping(line, callbacks, reply);
        else
            tcp_error_reply(reply, "unknown command");
        return TcpLineOutcome::kReply;
    }
    const Row* row = find_row(line);
    if (row == nullptr) {
        tcp_error_reply(reply, "unknown command");
        return TcpLineOutcome::kReply;
    }
    if (row->handler == nullptr) {
        tcp_error_reply(reply, std::string(row->name) + " is not available in this build");
        return TcpLineOutcome::kReply;
    }
    row->handler(line, callbacks, reply);
    // Quit is recognised by its handler; the reply it wrote is still to be sent before the server
    // ends.
    return row->handler == cmd::quit ? TcpLineOutcome::kQuit : TcpLineOutcome::kReply;
}

} // namespace halvane
