/*
 * Picks single arguments out of a raw request line by text search and builds parts of the reply
 * text. Both argument readers begin with the same key-and-colon search and then scan forward byte
 * by byte, so the line as a whole is never checked for form. The error helper replaces the reply
 * while the hex helper extends it, which matters when a caller mixes them.
 */
#include "remote/tcp_request.hpp"

#include "gba/ppu/ppu.hpp"
#include "remote/json_reader.hpp"

namespace halvane {

namespace {

// Where the value after `key`'s colon starts, or npos.
std::size_t after_key_colon(std::string_view line, std::string_view key) {
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos)
        return at;
    const std::size_t colon = line.find(':', at);
    return colon == std::string_view::npos ? colon : colon + 1;
}

int digit_value(char c, unsigned base) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool tcp_arg_u64(std::string_view line, std::string_view key, std::uint64_t& out) {
    std::size_t at = after_key_colon(line, key);
    if (at == std::string_view::npos)
        return false;
    // Quotes are skipped with the spaces, so "n":"12" and "n":12 read the same.
    while (at < line.size() && (line[at] == ' ' || line[at] == '"'))
        ++at;
    if (at >= line.size())
        return false;
    unsigned base = 10;
    // A bare "0x" passes this test but leaves no digits, so the result is false.
    if (line[at] == '0' && at + 1 < line.size() && (line[at + 1] == 'x' || line[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    std::uint64_t value = 0;
    bool any = false;
    for (; at < line.size(); ++at) {
        const int d = digit_value(line[at], base);
        if (d < 0)
            break;
        // For 0x1F the value goes 1, then 1 * 16 + 15 = 31.
        value = value * base + static_cast<std::uint64_t>(d);
        any = true;
    }
    if (any)
        out = value;
    return any;
}

bool tcp_arg_string(std::string_view line, std::string& out) {
    std::size_t at = after_key_colon(line, "\"path\"");
    if (at == std::string_view::npos)
        return false;
    while (at < line.size() && line[at] == ' ')
        ++at;
    if (at >= line.size() || line[at] != '"')
        return false;
    // From here on a false return leaves partial text in `out`, so callers must not use it then.
    out.clear();
    for (++at; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"')
            return true;
        if (c == '\\') {
            if (++at >= line.size())
                return false;
            c = line[at];
        }
        out.push_back(c);
    }
    return false;
}

void tcp_error_reply(std::string& reply, std::string_view message) {
    reply = json_error_reply(message);
}

void tcp_append_hex(std::string& reply, const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const std::size_t start = reply.size();
    // Sized once for both quotes and all digits: two bytes 0x0A 0xFF need 2 + 4 = 6 characters,
    // "0aff" with its quotes.
    reply.resize(start + 2 + 2 * count);
    char* out = reply.data() + start;
    *out++ = '"';
    for (std::size_t i = 0; i < count; ++i) {
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 15];
    }
    *out = '"';
}

std::uint64_t tcp_current_frame(const TcpDebugCallbacks& callbacks) {
    if (callbacks.sync_frames != nullptr)
        return *callbacks.sync_frames;
    if (callbacks.ppu != nullptr)
        return callbacks.ppu->frame_count;
    return 0;
}

} // namespace halvane
