// The game's own commands of the TCP server and the append callback they
// (and the game's diagnostics writer) write their text through.
#pragma once

#include <cstddef>
#include <string>

namespace halvane {

using ReplyAppendFn = void (*)(std::string* ctx, const char* text, std::size_t len);
// Nonzero: the line was the game's, its reply appended through `append`.
using TcpGameCommandHook = int (*)(const char* line, ReplyAppendFn append, std::string* ctx);

// Appends len bytes of text to *ctx.
void append_reply_text(std::string* ctx, const char* text, std::size_t len);

// The game's hook with a fresh string; true (the reply moved in) when it took
// the line. False without a hook.
bool tcp_game_command(TcpGameCommandHook hook, const std::string& line, std::string& reply);

} // namespace halvane
