/*
 * Stores one payload per slot key as a checksummed file and reads it back, with a backup copy to
 * fall back on. A write builds the whole image in memory, stages and flushes it under a temporary
 * name, then renames current to backup and staging to current, so an existing valid version stays
 * readable under one of the two names until the new one is in place. Reading and writing normalise
 * the key the same way and share one private file check, which also decides whether the current
 * file may become the backup. A file-wide test hook can make write steps fail.
 */
#include "mods/sidecar/mod_sidecar.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "gba/digest/crc32.hpp"

namespace halvane {
namespace {

constexpr char kMagic[8] = {'G', 'B', 'A', 'M', 'O', 'D', 'S', '1'};
constexpr std::uint32_t kVersion = 1;
// The header is little-endian: magic at 0, version at 8, identity length at 12, payload length at
// 16, CRC at 20. The identity starts at byte 24 and the payload follows it directly.
constexpr std::size_t kCrcOffset = 20;
// 24 + 256 + 16777216 = 16777496 bytes. The size is held against this before the read buffer is
// allocated, so an oversized file costs no memory.
constexpr std::uint64_t kMaxFileBytes =
    kSidecarHeaderBytes + kSidecarMaxIdentityBytes + kSidecarMaxPayloadBytes;

SidecarWriteFault g_fault = nullptr;

bool injected(SidecarWriteStep step) {
    return g_fault && g_fault(step);
}

// Always false, so a failing function can report and return in one statement; a null `error` drops
// the message.
bool set_error(std::string* error, const char* message) {
    if (error)
        *error = message;
    return false;
}

std::uint32_t get_le32(const std::uint8_t* p) {
    // Each byte is widened before its shift: as a promoted int, a top byte of 0x80 or more would
    // not fit after << 24. Bytes 01 02 00 00 give 0x0201 = 513.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put_le32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Repeats ::read or ::write until every byte moved; EINTR is retried.
template <typename Io, typename Byte> bool transfer_all(Io io, int fd, Byte* p, std::size_t size) {
    while (size > 0) {
        const ssize_t n = io(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero from read means the file ended before `size` bytes came, so it fails here instead
        // of looping forever.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int fsync_retry(int fd) {
    int r;
    do
        r = ::fsync(fd);
    while (r != 0 && errno == EINTR);
    return r;
}

// Closes the descriptor on every return path; the negative result of a failed open is skipped.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// The checks of reading; `identity` null accepts any owner.
int read_sidecar(const std::filesystem::path& file, const std::string* identity,
                 std::vector<std::uint8_t>* payload) {
    // Any failure of stat counts as absent, not only a missing name. A file that can be seen but
    // not opened is invalid instead.
    struct stat st;
    if (::stat(file.c_str(), &st) != 0)
        return kSidecarSlotAbsent;
    // O_NONBLOCK: a FIFO in the slot's place must not hang the open.
    Fd f{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    // fstat overwrites the earlier result, so the type and size checked belong to the file really
    // opened, even if the name was replaced in between.
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return kSidecarSlotInvalid;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size < kSidecarHeaderBytes || size > kMaxFileBytes)
        return kSidecarSlotInvalid;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!transfer_all(::read, f.fd, bytes.data(), bytes.size()))
        return kSidecarSlotInvalid;
    const std::uint8_t* b = bytes.data();
    const std::uint64_t id_len = get_le32(b + 12);
    const std::uint64_t payload_len = get_le32(b + 16);
    // The lengths must account for the file exactly: identity 5 and payload 100 need 24 + 5 + 100
    // = 129 bytes, so a cut or extended file is refused. The 64-bit sum cannot wrap.
    if (std::memcmp(b, kMagic, sizeof kMagic) != 0 || get_le32(b + 8) != kVersion ||
        id_len > kSidecarMaxIdentityBytes || payload_len > kSidecarMaxPayloadBytes ||
        kSidecarHeaderBytes + id_len + payload_len != size)
        return kSidecarSlotInvalid;
    const std::uint32_t stored = get_le32(b + kCrcOffset);
    // The CRC was computed with its own field as zero, so the field is cleared in the buffer
    // before the sum is repeated.
    put_le32(bytes.data() + kCrcOffset, 0);
    if (gba::crc32_compute(bytes.data(), bytes.size()) != stored)
        return kSidecarSlotInvalid;
    const std::uint8_t* id = b + kSidecarHeaderBytes;
    // Compared only after the CRC has matched, so a damaged identity is reported as invalid and
    // not as another owner's, which would stop the fallback to the backup.
    if (identity && (identity->size() != id_len || std::memcmp(id, identity->data(), id_len) != 0))
        return kSidecarSlotOtherIdentity;
    if (payload)
        payload->assign(id + id_len, b + bytes.size());
    return kSidecarSlotValid;
}

std::vector<std::uint8_t> sidecar_image(const std::string& identity,
                                        const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> image(kSidecarHeaderBytes + identity.size() + payload.size());
    std::uint8_t* p = image.data();
    std::memcpy(p, kMagic, sizeof kMagic);
    put_le32(p + 8, kVersion);
    put_le32(p + 12, static_cast<std::uint32_t>(identity.size()));
    put_le32(p + 16, static_cast<std::uint32_t>(payload.size()));
    std::memcpy(p + kSidecarHeaderBytes, identity.data(), identity.size());
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!payload.empty())
        std::memcpy(p + kSidecarHeaderBytes + identity.size(), payload.data(), payload.size());
    // Has to be the last store: the sum covers all other bytes, and the vector's zero fill
    // supplies the empty CRC field.
    put_le32(p + kCrcOffset, gba::crc32_compute(image.data(), image.size()));
    return image;
}

// Renames are durable once the directory's entries are on disk.
void sync_directory(const std::filesystem::path& directory) {
    const std::filesystem::path dir = directory.empty() ? "." : directory;
    Fd d{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // Best effort: the renames have already happened, so a failure here is not reported.
    if (d.fd >= 0)
        fsync_retry(d.fd);
}

// The staging file, written and closed; a short or unclosed file is a failure.
bool write_staging(const std::filesystem::path& tmp, const std::vector<std::uint8_t>& image) {
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = !injected(SidecarWriteStep::kWrite) &&
                         transfer_all(::write, fd, image.data(), image.size());
    // close stands first in the condition so that the descriptor is released even when the write
    // failed or a fault is injected.
    const bool closed = ::close(fd) == 0 && !injected(SidecarWriteStep::kClose);
    return written && closed;
}

bool flush_staging(const std::filesystem::path& tmp) {
    // fsync works on the file and not on one descriptor, so a fresh one also flushes what
    // write_staging wrote.
    const int fd = ::open(tmp.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = !injected(SidecarWriteStep::kFlush) && fsync_retry(fd) == 0;
    const bool closed = ::close(fd) == 0;
    return synced && closed;
}

bool check_slot(const std::filesystem::path& directory, const std::string& slot_key,
                std::string* key, std::string* error) {
    if (!mod_state_slot_key(slot_key, key, error))
        return false;
    if (path_is_drive_relative(directory))
        return set_error(error, "mod state: drive-relative sidecar directory rejected");
    return true;
}

} // namespace

void set_sidecar_write_fault_for_tests(SidecarWriteFault fault) {
    g_fault = fault;
}

bool mod_state_slot_key(const std::string& key, std::string* normalised, std::string* error) {
    if (!normalised || key.empty() || key.size() > 48)
        return set_error(error, "mod state: invalid slot key");
    std::string out = key;
    for (char& ch : out) {
        // Keys that differ only in case share one slot: "Save-01" becomes "save-01". Dots and
        // slashes are refused, so a key cannot lead out of the directory.
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
        else if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_'))
            return set_error(error, "mod state: slot key contains unsafe characters");
    }
    if (out[0] == '-' || out[0] == '_')
        return set_error(error, "mod state: slot key must start alphanumeric");
    *normalised = std::move(out);
    return true;
}

bool path_is_drive_relative(const std::filesystem::path& directory) {
    const std::string& text = directory.native();
    if (text.size() < 2)
        return false;
    const char first = text[0];
    const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    // "C:" and "C:mods" match; "C:/mods" does not, because a separator after the colon makes it
    // absolute.
    return letter && text[1] == ':' && (text.size() == 2 || (text[2] != '/' && text[2] != '\\'));
}

std::string mod_sidecar_path(const std::string& key, const std::string& suffix) {
    return key + suffix;
}

int mod_sidecar_read_slot(const std::filesystem::path& file, const std::string& identity,
                          std::vector<std::uint8_t>* payload) {
    return read_sidecar(file, &identity, payload);
}

bool gba_mod_write_sidecar(const std::filesystem::path& directory, const std::string& slot_key,
                           const std::string& identity, const std::vector<std::uint8_t>& payload,
                           std::string* error) {
    std::string key;
    if (!check_slot(directory, slot_key, &key, error))
        return false;
    if (identity.size() > kSidecarMaxIdentityBytes || payload.size() > kSidecarMaxPayloadBytes)
        return set_error(error, "mod state: sidecar identity or payload too large");
    std::error_code ec;
    if (!directory.empty())
        std::filesystem::create_directories(directory, ec);
    if (ec || (!directory.empty() && !std::filesystem::is_directory(directory, ec)))
        return set_error(error, "mod state: cannot create sidecar directory");

    const std::filesystem::path current = directory / mod_sidecar_path(key, ".mods");
    const std::filesystem::path tmp = directory / mod_sidecar_path(key, ".tmp");
    const std::filesystem::path backup = directory / mod_sidecar_path(key, ".bak");
    if (!write_staging(tmp, sidecar_image(identity, payload)))
        return set_error(error, "mod state: temporary sidecar write failed");
    // The data must reach the disk before the renames; otherwise a crash could leave the new name
    // on a file whose content was never stored.
    if (!flush_staging(tmp)) {
        ::unlink(tmp.c_str());
        return set_error(error, "mod state: temporary sidecar flush failed");
    }
    // Only a readable version becomes the backup: a damaged current file must
    // not push out the good one kept there. rename replaces the old backup in
    // one step, so it is never deleted first.
    bool moved = false;
    // The null identity accepts any owner, so a valid file of another identity is kept as the
    // backup too.
    if (read_sidecar(current, nullptr, nullptr) == kSidecarSlotValid) {
        if (injected(SidecarWriteStep::kBackupRename) ||
            ::rename(current.c_str(), backup.c_str()) != 0) {
            ::unlink(tmp.c_str());
            return set_error(error, "mod state: cannot make sidecar backup");
        }
        moved = true;
    }
    if (injected(SidecarWriteStep::kFinalRename) || ::rename(tmp.c_str(), current.c_str()) != 0) {
        // The current file now exists only as the backup, so that rename is made durable before
        // failing; a later read finds it there.
        if (moved)
            sync_directory(directory);
        return set_error(error, "mod state: atomic sidecar replacement failed (backup retained)");
    }
    sync_directory(directory);
    return true;
}

bool gba_mod_read_sidecar(const std::filesystem::path& directory, const std::string& slot_key,
                          const std::string& identity, std::vector<std::uint8_t>* payload,
                          std::string* error) {
    if (!payload)
        return set_error(error, "mod state: null payload output");
    std::string key;
    if (!check_slot(directory, slot_key, &key, error))
        return false;
    // Only an absent or invalid current file leads on to the backup. An intact file of another
    // identity ends the read at once, so an older backup cannot hide the mismatch.
    switch (mod_sidecar_read_slot(directory / mod_sidecar_path(key, ".mods"), identity, payload)) {
    case kSidecarSlotValid:
        return true;
    case kSidecarSlotOtherIdentity:
        return set_error(error, "mod state: sidecar identity mismatch");
    default:
        break;
    }
    switch (mod_sidecar_read_slot(directory / mod_sidecar_path(key, ".bak"), identity, payload)) {
    case kSidecarSlotValid:
        return true;
    case kSidecarSlotOtherIdentity:
        return set_error(error, "mod state: backup identity mismatch");
    default:
        return set_error(error, "mod state: no valid sidecar slot");
    }
}

} // namespace halvane
