/*
 * Reads a settings file whole into memory, splits it into lines and replaces it with newly
 * composed text. rewrite_ini_file ties the steps together: it reads through read_ini_file, passes
 * the old text to the caller's function and writes the result durably. The read result keeps a
 * missing file apart from an unreadable one, because only the first may be written over.
 */
#include "host/ini/ini_file.hpp"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "platform/durable_file.hpp"
#include "runtime/files/file_read.hpp"

namespace halvane {

// `text` is cleared first and filled only on kRead, so a caller never sees stale content. `reason`
// may be null and is set only for kUnreadable.
IniFileRead read_ini_file(const std::string& path, std::string& text, std::string* reason) {
    text.clear();
    auto refuse = [&](std::string why) {
        if (reason)
            *reason = std::move(why);
        return IniFileRead::kUnreadable;
    };
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return IniFileRead::kMissing;
        return refuse(std::strerror(errno));
    }
    // Checked before opening, because opening a pipe, for instance, could block.
    if (!S_ISREG(st.st_mode))
        return refuse("not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > kMaxIniFileBytes)
        return refuse("larger than 1 MiB");
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
    switch (read_regular_file(path, 0, bytes, &size)) {
    case FileReadStatus::kOk:
        break;
    case FileReadStatus::kOpenFailed:
        return refuse("cannot be opened for reading");
    default:
        return refuse("cannot be read");
    }
    // It may have grown since the check above.
    if (size > kMaxIniFileBytes)
        return refuse("larger than 1 MiB");
    text.assign(bytes.begin(), bytes.end());
    return IniFileRead::kRead;
}

std::vector<std::string> split_ini_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a line feed. It needs its own case, since npos + 1 wraps to 0 and
        // the loop would never end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
    }
    return lines;
}

void drop_trailing_empty_lines(std::vector<std::string>& lines) {
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
}

bool rewrite_ini_file(const std::string& path,
                      const std::function<std::string(std::string_view old_text)>& compose) {
    std::string old_text;
    std::string reason;
    // A missing file passes too, and `compose` then gets an empty text. On kUnreadable it is not
    // called at all.
    if (read_ini_file(path, old_text, &reason) != IniFileRead::kUnreadable) {
        const std::string text = compose(old_text);
        if (platform::write_file_durable(path, text.data(), text.size(), &reason))
            return true;
    }
    std::fprintf(stderr, "settings: could not update %s: %s\n", path.c_str(), reason.c_str());
    return false;
}

std::string format_ini_float(float value) {
    char text[32];
    // Six digits hide the noise of widening to double: 0.1f gives "0.1", and 1000000 gives
    // "1e+06". The longest results, such as "-1.17549e-38", fit easily in 32 characters.
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                      std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

} // namespace halvane
