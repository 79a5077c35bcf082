// The mod state sidecar: slot keys, the directory rule, the file layout, the
// fall-back to the backup, rotation and failures at every write step.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mods/sidecar/mod_sidecar.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace halvane;
using Bytes = std::vector<std::uint8_t>;
using halvane::test::file_exists;
using halvane::test::read_file;
using halvane::test::write_file;

TEST(ModSidecar, SlotKeyRule) {
    const struct {
        std::string key;
        const char* want; // null: refused
        const char* error;
    } cases[] = {
        {"Slot_1", "slot_1", ""},
        {"9x", "9x", ""},
        {std::string(48, 'K'), nullptr, ""},
        {"a.b", nullptr, "mod state: slot key contains unsafe characters"},
        {"a/b", nullptr, "mod state: slot key contains unsafe characters"},
        {"a\\b", nullptr, "mod state: slot key contains unsafe characters"},
        {"", nullptr, "mod state: invalid slot key"},
        {std::string(49, 'a'), nullptr, "mod state: invalid slot key"},
        {"_x", nullptr, "mod state: slot key must start alphanumeric"},
        {"-x", nullptr, "mod state: slot key must start alphanumeric"},
    };
    for (const auto& c : cases) {
        // Given a value beforehand so that a refusal that writes to the output is noticed.
        std::string out = "unchanged";
        std::string error;
        const bool ok = mod_state_slot_key(c.key, &out, &error);
        // The longest legal key is checked here and skips the general comparison, where its null
        // want would read as a refusal. 48 capitals come back as 48 small letters, while 49 bytes
        // are refused.
        if (c.key.size() == 48) {
            EXPECT_TRUE(ok) << "48 bytes";
            EXPECT_EQ(out, std::string(48, 'k'));
            continue;
        }
        EXPECT_EQ(ok, c.want != nullptr) << "key '" << c.key << "'";
        EXPECT_EQ(out, c.want ? c.want : "unchanged") << "key '" << c.key << "'";
        // On success the message must still be empty, since error is fresh in each pass.
        EXPECT_EQ(error, c.error) << "key '" << c.key << "'";
    }
    std::string error;
    // The key is fine here; a missing output is reported with the same message as a bad key.
    EXPECT_FALSE(mod_state_slot_key("ok", nullptr, &error));
    EXPECT_EQ(error, "mod state: invalid slot key");
}

TEST(ModSidecar, DirectoryRule) {
    // Drive-relative means a letter and a colon with no slash or backslash straight after. "C:"
    // and "C:mods" qualify, "C:/mods" does not; "1:x" has no letter in front, and in "/tmp/C:" the
    // colon is not the second character.
    const struct {
        const char* dir;
        bool drive_relative;
    } cases[] = {
        {"C:", true},       {"C:mods", true},    {"D:saves", true},  {"z:x", true},
        {"C:/mods", false}, {"C:\\mods", false}, {"mods", false},    {"", false},
        {"1:x", false},     {"C", false},        {"/tmp/C:", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_is_drive_relative(c.dir), c.drive_relative) << "'" << c.dir << "'";

    std::string error;
    Bytes out;
    // Key, identity and payload are all acceptable, so the directory alone causes the refusal.
    // Where "D:saves" is an ordinary file name the write could have succeeded, hence the check
    // that nothing of that name was made.
    EXPECT_FALSE(gba_mod_write_sidecar("D:saves", "k", "id", {}, &error));
    EXPECT_EQ(error, "mod state: drive-relative sidecar directory rejected");
    EXPECT_FALSE(gba_mod_read_sidecar("D:saves", "k", "id", &out, &error));
    EXPECT_EQ(error, "mod state: drive-relative sidecar directory rejected");
    EXPECT_FALSE(file_exists("D:saves"));
    EXPECT_FALSE(gba_mod_read_sidecar("mods", "k", "id", nullptr, &error));
    EXPECT_EQ(error, "mod state: null payload output");
}

// Works on one slot in a private directory: slot.mods is the current file, slot.bak the backup and
// slot.tmp the staging file. Writes use the key "Slot" and reads use "slot", so every round trip
// also relies on the key being folded to lower case.
class Sidecar : public testing::Test {
protected:
    halvane::test::TempDir tmp;
    // Only a path at this point. The writer has to make both levels, and SizeLimits depends on
    // "sub" not existing before the first accepted write.
    std::string dir = tmp.file("sub/dir");

    std::string slot(const char* suffix) const { return dir + "/slot" + suffix; }

    // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test
    // carries on.
    void write(const std::string& identity, const Bytes& payload) {
        std::string error;
        ASSERT_TRUE(gba_mod_write_sidecar(dir, "Slot", identity, payload, &error)) << error;
    }
    // The payload the reader hands out, or the message it gives.
    std::string read(const std::string& identity = "id") const {
        // Starts with a stray byte, so a reader that appended instead of replacing would give a
        // wrong string.
        Bytes out = {0xEE};
        std::string error;
        // Payload and message share the return value, so a test payload must not look like a
        // message.
        if (!gba_mod_read_sidecar(dir, "slot", identity, &out, &error))
            return error;
        return std::string(out.begin(), out.end());
    }
    static Bytes text(const std::string& s) { return {s.begin(), s.end()}; }
};

TEST_F(Sidecar, SizeLimits) {
    std::string error;
    // One byte over the identity limit of 256, then one byte over the payload limit, each with the
    // other part acceptable.
    EXPECT_FALSE(gba_mod_write_sidecar(dir, "k", std::string(257, 'i'), {}, &error));
    EXPECT_EQ(error, "mod state: sidecar identity or payload too large");
    EXPECT_FALSE(gba_mod_write_sidecar(dir, "k", "id", Bytes(kSidecarMaxPayloadBytes + 1), &error));
    EXPECT_EQ(error, "mod state: sidecar identity or payload too large");
    EXPECT_FALSE(file_exists(tmp.file("sub"))) << "refused before the directory is made";

    const std::string identity(256, 'i');
    Bytes payload(kSidecarMaxPayloadBytes);
    // The i * 7 term repeats every 256 bytes, and i >> 12 adds one more for each 4096. Byte 0 is 0
    // and byte 4096 is 1, so blocks that were dropped or swapped would not compare equal.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
    ASSERT_TRUE(gba_mod_write_sidecar(dir, "k", identity, payload, &error)) << error;
    Bytes back;
    ASSERT_TRUE(gba_mod_read_sidecar(dir, "k", identity, &back, &error)) << error;
    EXPECT_TRUE(back == payload);
    // 24 bytes of header, then identity and payload with no padding.
    EXPECT_EQ(read_file(dir + "/k.mods").size(), 24 + 256 + kSidecarMaxPayloadBytes);
}

TEST_F(Sidecar, GoldenBytes) {
    write("", {});
    // The smallest file is the header alone: 8 bytes of signature, a 1, the identity length, the
    // payload length and the checksum, each of the last four being 4 bytes with the lowest first.
    const Bytes empty = {'G', 'B', 'A', 'M', 'O', 'D', 'S', '1', 1,    0,    0,    0,
                         0,   0,   0,   0,   0,   0,   0,   0,   0x2c, 0x78, 0x9c, 0x5e};
    EXPECT_EQ(read_file(slot(".mods")), empty);
    EXPECT_EQ(read(""), "");

    write("me", {0xA0, 0xA1, 0xA2});
    const Bytes got = read_file(slot(".mods"));
    Bytes want = {'G', 'B', 'A', 'M', 'O', 'D', 'S', '1', 1, 0,   0,   0,    2,    0,   0,
                  0,   3,   0,   0,   0,   0,   0,   0,   0, 'm', 'e', 0xA0, 0xA1, 0xA2};
    // The checksum covers the whole file with its own field, bytes 20 to 23, still zero. It is
    // computed before the loop stores it there; the other order would give a different value.
    const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0L, want.data(), want.size()));
    for (int i = 0; i < 4; ++i)
        want[20 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    EXPECT_EQ(got, want);
    EXPECT_EQ(read_file(slot(".bak")), empty) << "the first version became the backup";
    EXPECT_FALSE(file_exists(slot(".tmp")));
}

TEST_F(Sidecar, DamagedCurrentFallsBackToBackup) {
    write("id", text("old"));
    write("id", text("new!"));
    const Bytes good = read_file(slot(".mods"));
    ASSERT_EQ(read(), "new!");

    std::vector<std::pair<std::string, Bytes>> damaged;
    // The file is 24 + 2 + 4 = 30 bytes, so there are 30 copies with one bit changed, reaching
    // signature, lengths, checksum, identity and payload alike.
    for (std::size_t i = 0; i < good.size(); ++i) {
        Bytes b = good;
        b[i] ^= 0x01;
        damaged.push_back({"byte " + std::to_string(i) + " flipped", b});
    }
    damaged.push_back({"one byte short", Bytes(good.begin(), good.end() - 1)});
    // The lengths in the header must account for the whole file, so an extra byte is as bad as a
    // missing one.
    Bytes longer = good;
    longer.push_back(0);
    damaged.push_back({"one trailing byte", longer});
    damaged.push_back({"empty", {}});

    // Kept because each pass deletes the backup to see the reader with nothing left, then puts it
    // back for the next.
    const Bytes backup = read_file(slot(".bak"));
    for (const auto& [what, bytes] : damaged) {
        write_file(slot(".mods"), bytes);
        // A flipped identity byte must give this answer too and not "other identity", so the
        // checksum has to be judged before the identity is compared.
        EXPECT_EQ(mod_sidecar_read_slot(slot(".mods"), "id", nullptr), kSidecarSlotInvalid) << what;
        EXPECT_EQ(read(), "old") << what;
        std::remove(slot(".bak").c_str());
        EXPECT_EQ(read(), "mod state: no valid sidecar slot") << what;
        write_file(slot(".bak"), backup);
    }
    std::remove(slot(".mods").c_str());
    EXPECT_EQ(read(), "old") << "no current file";
}

TEST_F(Sidecar, IdentityMismatch) {
    write("id", text("mine"));
    write("other", text("theirs"));
    // The current file is intact but belongs to "other". The backup still holds "mine", yet only a
    // damaged or absent current file sends the reader there.
    EXPECT_EQ(read(), "mod state: sidecar identity mismatch") << "the backup is not consulted";
    EXPECT_EQ(read("other"), "theirs");
    // "othe" is a prefix of the stored "other": identities must agree in length as well.
    EXPECT_EQ(mod_sidecar_read_slot(slot(".mods"), "othe", nullptr), kSidecarSlotOtherIdentity);

    write("id", text("mine again")); // backup: "other"
    write_file(slot(".mods"), text("garbage"));
    // With the current file unreadable the backup is consulted, and its identity is checked as
    // well, with a message of its own.
    EXPECT_EQ(read(), "mod state: backup identity mismatch");
}

TEST_F(Sidecar, ReadSlotAnswers) {
    Bytes out = {9};
    // Nothing has been written yet, so even the directory is absent; that counts as no file and
    // not as a damaged one.
    EXPECT_EQ(mod_sidecar_read_slot(slot(".mods"), "id", &out), kSidecarSlotAbsent);
    write("id", text("p"));
    EXPECT_EQ(mod_sidecar_read_slot(slot(".mods"), "id", &out), kSidecarSlotValid);
    EXPECT_EQ(out, text("p"));
    EXPECT_EQ(mod_sidecar_read_slot(dir, "id", &out), kSidecarSlotInvalid) << "a directory";
    EXPECT_EQ(out, text("p")) << "untouched unless valid";
}

TEST_F(Sidecar, Rotation) {
    write("id", text("1"));
    write("id", text("2"));
    write("id", text("3"));
    EXPECT_EQ(mod_sidecar_read_slot(slot(".mods"), "id", nullptr), kSidecarSlotValid);
    Bytes v;
    mod_sidecar_read_slot(slot(".bak"), "id", &v);
    // Only one older version is kept: the third write moved "2" into the backup and "1" was lost.
    EXPECT_EQ(v, text("2"));
    EXPECT_EQ(read(), "3");

    // A damaged current file must not replace the good backup.
    write_file(slot(".mods"), text("damaged"));
    write("id", text("4"));
    EXPECT_EQ(read(), "4");
    mod_sidecar_read_slot(slot(".bak"), "id", &v);
    // Had the damaged file been rotated in, no good older version would be left. "4" replaced it
    // directly and "2" stayed.
    EXPECT_EQ(v, text("2"));
}

// The hook is handed only the step it has reached, so the step to fail is passed to it through
// this variable.
SidecarWriteStep g_fail_step;

bool fail_at(SidecarWriteStep step) {
    return step == g_fail_step;
}

// Arms the fault for one scope. The step is stored before the hook goes in, and the destructor
// takes the hook out even if an ASSERT leaves the test early.
struct FaultGuard {
    explicit FaultGuard(SidecarWriteStep step) {
        g_fail_step = step;
        set_sidecar_write_fault_for_tests(fail_at);
    }
    ~FaultGuard() { set_sidecar_write_fault_for_tests(nullptr); }
};

TEST_F(Sidecar, FailedStepsKeepThePreviousPayload) {
    const struct {
        SidecarWriteStep step;
        const char* error;
        // Whether slot.tmp remains after the failure. It stays when the write, the close or the
        // last rename fails, and is removed when the flush or the backup rename fails.
        bool staging_left;
    } cases[] = {
        {SidecarWriteStep::kWrite, "mod state: temporary sidecar write failed", true},
        {SidecarWriteStep::kClose, "mod state: temporary sidecar write failed", true},
        {SidecarWriteStep::kFlush, "mod state: temporary sidecar flush failed", false},
        {SidecarWriteStep::kBackupRename, "mod state: cannot make sidecar backup", false},
        {SidecarWriteStep::kFinalRename,
         "mod state: atomic sidecar replacement failed (backup retained)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        write("id", text("before"));
        write("id", text("previous"));
        // An earlier case may have left its staging file; removing it makes the check below speak
        // for this case alone.
        std::remove(slot(".tmp").c_str());
        {
            FaultGuard fault(c.step);
            std::string error;
            EXPECT_FALSE(gba_mod_write_sidecar(dir, "slot", "id", text("lost"), &error));
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(file_exists(slot(".tmp")), c.staging_left);
        // It does not matter which file supplies it: if the current file had already moved to the
        // backup, the fall-back must still find "previous".
        EXPECT_EQ(read(), "previous");
    }
}

TEST_F(Sidecar, FailedFinalRenameAfterDamageKeepsTheBackup) {
    write("id", text("1"));
    write("id", text("2"));
    write_file(slot(".mods"), text("damaged"));
    {
        FaultGuard fault(SidecarWriteStep::kFinalRename);
        std::string error;
        EXPECT_FALSE(gba_mod_write_sidecar(dir, "slot", "id", text("3"), &error));
    }
    // The damaged file stays where it was, and "1" is still the backup. Rotating the damage before
    // the failed rename would have lost the last good payload.
    EXPECT_EQ(read_file(slot(".mods")), text("damaged"));
    EXPECT_EQ(read(), "1");
}

} // namespace
