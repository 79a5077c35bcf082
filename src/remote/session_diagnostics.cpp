/*
 * Assembles one JSON document in memory, writes it to disk in a single call and then thins out the
 * directory. Nothing is read or created until the touch-or-writer test and the environment switch
 * have both let the call through. The file name starts with the time because pruning sorts by name
 * and takes that order for age.
 */
#include "remote/session_diagnostics.hpp"
#include "remote/touch/touch_state.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/durable_file.hpp"

namespace halvane {
namespace {

constexpr std::size_t kKeptSnapshots = 8;

// Only the first character decides: unset, empty and "01" are off, "1" is on.
bool switched_on() {
    const char* value = std::getenv("HALVANE_SESSION_DIAGNOSTICS");
    return value != nullptr && value[0] != '\0' && value[0] != '0';
}

std::string touch_model_json() {
    return TouchState::instance().dump_json();
}

// Prefix and extension must both match, so other files in the directory are neither counted nor
// deleted.
bool is_snapshot(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    return name.size() > 7 && name.starts_with("session-") && path.extension() == ".json";
}

// Oldest by name beyond the newest eight; errors leave the files.
void prune(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec)
        return;
    std::vector<std::filesystem::path> snapshots;
    for (const std::filesystem::directory_entry& entry : it)
        if (is_snapshot(entry.path()))
            snapshots.push_back(entry.path());
    std::sort(snapshots.begin(), snapshots.end());
    // With ten snapshots, i = 0 and 1 pass the test, so two go and eight stay. Adding on the left
    // keeps the unsigned arithmetic from wrapping when there are fewer than eight.
    for (std::size_t i = 0; i + kKeptSnapshots < snapshots.size(); ++i)
        std::filesystem::remove(snapshots[i], ec);
}

} // namespace

void write_session_diagnostics(bool has_touch_handler, const SessionGameWriter& game_writer,
                               const char* reason, std::uint64_t frame) {
    if (!(has_touch_handler || game_writer) || !switched_on())
        return;
    const std::filesystem::path dir = "diagnostics";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);

    // Read once, so the file name and the body carry the same time.
    const long long unix_time = static_cast<long long>(std::time(nullptr));
    const auto frames = static_cast<unsigned long long>(frame);
    char name[96];
    std::snprintf(name, sizeof name, "session-%lld-%llu-%s.json", unix_time, frames, reason);
    const std::string path = (dir / name).string();

    std::string body;
    body.reserve(std::size_t{1} << 20);
    char head[160];
    std::snprintf(head, sizeof head,
                  "{\"reason\":\"%s\",\"unix_time\":%lld,\"frame\":%llu,\"touch\":", reason,
                  unix_time, frames);
    body += head;
    body += touch_model_json();
    body += ",\"game\":";
    // The length before the writer runs shows whether it appended anything. An empty writer, or
    // one that adds nothing, yields null, which keeps the document valid JSON.
    const std::size_t game_at = body.size();
    if (game_writer)
        game_writer(&body);
    if (body.size() == game_at)
        body += "null";
    body += "}\n";

    // The old snapshots stay as they were when this one cannot be written.
    std::string error;
    if (!platform::write_file_durable(path, body.data(), body.size(), &error)) {
        std::fprintf(stderr, "[halvane:runtime] session diagnostics write FAILED: %s\n",
                     path.c_str());
        std::fflush(stderr);
        return;
    }
    prune(dir);
    std::fprintf(stderr, "[halvane:runtime] session diagnostics (%s): %s (%zu bytes)\n", reason,
                 path.c_str(), body.size());
    std::fflush(stderr);
}

} // namespace halvane
