/*
 * Offers a request line to the game's hook, which appends its answer piece by piece to a local
 * string; that string replaces `reply` only when the hook returns nonzero.
 */
#include "remote/tcp_game_command.hpp"

namespace halvane {

void append_reply_text(std::string* ctx, const char* text, std::size_t len) {
    if (ctx != nullptr && text != nullptr)
        ctx->append(text, len);
}

bool tcp_game_command(TcpGameCommandHook hook, const std::string& line, std::string& reply) {
    if (hook == nullptr)
        return false;
    std::string ctx;
    if (hook(line.c_str(), append_reply_text, &ctx) == 0)
        return false;
    reply = std::move(ctx);
    return true;
}

} // namespace halvane
