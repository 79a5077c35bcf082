// Loading overlay objects: the ABI check, the entry lookup, the messages and
// what stays on disk, and the owner and mode checks that come before any of
// the object's code runs.
#include "runtime/selfheal/overlay.hpp"
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using halvane::test::TempDir;

// The entry's export name is made from this PC, func_08001000, so the good fixture has to be built
// for the same address.
constexpr std::uint32_t kPc = 0x08001000;
// The fixture's constructor runs inside this process when the object is loaded, so what it sets is
// visible to getenv here.
constexpr const char* kLoaded = "HALVANE_OVLSRC_LOADED";

// lstat looks at the name itself, so a symlink counts as present whatever it points to.
bool exists_here(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A copy of a fixture object in a fresh folder of this user, mode 0644.
std::string place(const TempDir& dir, const char* fixture, const std::string& name = "f.so") {
    const std::string path = dir.file(name);
    fs::copy_file(fixture, path, fs::copy_options::overwrite_existing);
    // Copying carries over the fixture's own mode, which may be group-writable depending on the
    // build's umask. That alone would get the object refused, so the mode is fixed here.
    fs::permissions(path, fs::perms(0644));
    return path;
}

struct LoadOutcome {
    bool ok = false;
    // No real handle has this value, so a failed load that stores anything here, even null, can be
    // told from one that leaves it alone.
    void* module = reinterpret_cast<void*>(1);
    RuntimeTranslatedFn entry = nullptr;
    std::string error;
};

// Without with_error the loader gets a null error pointer and has to reach the same result without
// a message.
LoadOutcome load(const std::string& path, bool with_error = true) {
    LoadOutcome out;
    out.ok = self_heal_load_overlay(path, kPc, &g_overlay_callbacks, &out.module, &out.entry,
                                    with_error ? &out.error : nullptr);
    return out;
}

class OverlayLoad : public ::testing::Test {
protected:
    // The table must be filled before a load, because the fixture's entry reads the version
    // through it. The variable may still be set by an earlier load in this process.
    void SetUp() override {
        self_heal_fill_overlay_callbacks();
        ::unsetenv(kLoaded);
    }
    static bool constructor_ran() { return std::getenv(kLoaded) != nullptr; }
};

TEST_F(OverlayLoad, GoodObjectLoadsAndItsEntryReadsTheLiveRegisters) {
    TempDir dir;
    const std::string path = place(dir, OVLSRC_FIXTURE_GOOD);
    const LoadOutcome r = load(path);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(constructor_ran());
    ASSERT_NE(r.entry, nullptr);
    EXPECT_NE(r.module, reinterpret_cast<void*>(1));
    // The table points at the runtime's record itself, not at a copy.
    g_cpu.R[15] = 0x08001234;
    r.entry();
    EXPECT_EQ(g_cpu.R[0], 0x08001234u);
    // The table's version is the same 6 that the ABI messages print after "runtime=".
    EXPECT_EQ(g_cpu.R[1], 6u);
    // A second value shows that the entry reads R15 at each call and does not keep what it saw
    // first.
    g_cpu.R[15] = 0x0800ABCC;
    r.entry();
    EXPECT_EQ(g_cpu.R[0], 0x0800ABCCu);
    EXPECT_TRUE(exists_here(path));
}

// "@" in a message stands for the object's path.
std::string with_path(std::string text, const std::string& path) {
    // The text must contain an "@": without one, find gives npos and replace throws.
    text.replace(text.find('@'), 1, path);
    return text;
}

TEST_F(OverlayLoad, RejectedObjectsSayWhyAndOnlyAnotherAbiIsDeleted) {
    struct Case {
        const char* what;
        const char* fixture; // null: no file at all
        std::string message;
        bool prefix_only; // the system's text follows
        bool kept;
    };
    const std::string stale = " runtime=6) \xE2\x80\x94 rejecting + deleting stale cache entry";
    // A missing overlay_abi counts as version 0 and so takes the mismatch path, which deletes the
    // file. An object of the right ABI that lacks its init or its entry is kept. For the missing
    // file, kept is false simply because there was never one on disk.
    const Case cases[] = {
        {"ABI 5", OVLSRC_FIXTURE_ABI5, "ABI mismatch in @ (dll=5" + stale, false, false},
        {"no overlay_abi", OVLSRC_FIXTURE_NO_ABI, "ABI mismatch in @ (dll=0" + stale, false, false},
        {"no overlay_init", OVLSRC_FIXTURE_NO_INIT, "no overlay_init in @", false, true},
        {"another PC's entry", OVLSRC_FIXTURE_OTHER_PC, "no func_08001000 export in @", false,
         true},
        {"missing", nullptr, "dlopen(@) failed: ", true, false},
    };
    for (const Case& c : cases) {
        for (const bool with_error : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (with_error ? "" : ", no error string"));
            // A new folder for each pass, since the first pass of an ABI case deletes its object.
            TempDir dir;
            const std::string path =
                c.fixture != nullptr ? place(dir, c.fixture) : dir.file("missing.so");
            const LoadOutcome r = load(path, with_error);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.module, reinterpret_cast<void*>(1)) << "module set on failure";
            EXPECT_EQ(r.entry, nullptr) << "entry set on failure";
            EXPECT_EQ(exists_here(path), c.kept);
            if (!with_error)
                continue;
            const std::string want = with_path(c.message, path);
            if (c.prefix_only) {
                // The text after the prefix comes from the dynamic loader and differs between
                // systems, so only its presence is checked.
                EXPECT_EQ(r.error.substr(0, want.size()), want) << r.error;
                EXPECT_GT(r.error.size(), want.size()) << "no text of the system's";
            } else {
                EXPECT_EQ(r.error, want);
            }
        }
    }
}

// Each case spoils one property of an otherwise good object, so the reason can only come from that
// property. Constructors run during dlopen, before it returns, so an unset variable shows that the
// refusal came first.
TEST_F(OverlayLoad, ObjectsOthersCouldHavePlacedAreRefusedBeforeTheyRun) {
    struct Case {
        const char* what;
        const char* reason;
        bool needs_root;
        // The object path is the f.so that place uses by default, so cases that only call place
        // can ignore the second argument.
        void (*arrange)(const TempDir& dir, const std::string& object);
    };
    const Case cases[] = {
        {"a symlink", "not a regular file", false,
         [](const TempDir& dir, const std::string& object) {
             place(dir, OVLSRC_FIXTURE_GOOD, "real.so");
             // The target would load by itself; it is the link that gets refused.
             fs::create_symlink(dir.file("real.so"), object);
         }},
        {"a FIFO", "not a regular file", false,
         [](const TempDir&, const std::string& object) {
             // A plain blocking open for reading would wait here for a writer, so a loader that
             // opened the path that way would hang.
             ASSERT_EQ(::mkfifo(object.c_str(), 0600), 0);
         }},
        {"an object writable by others", "writable by others", false,
         [](const TempDir& dir, const std::string&) {
             fs::permissions(place(dir, OVLSRC_FIXTURE_GOOD), fs::perms(0666));
         }},
        {"an object writable by its group", "writable by others", false,
         [](const TempDir& dir, const std::string&) {
             fs::permissions(place(dir, OVLSRC_FIXTURE_GOOD), fs::perms(0664));
         }},
        {"a folder writable by others", "directory writable by others", false,
         [](const TempDir& dir, const std::string&) {
             place(dir, OVLSRC_FIXTURE_GOOD);
             // The object keeps mode 0644, but whoever can write to the folder could put another
             // file in its place.
             fs::permissions(dir.path(), fs::perms(0777));
         }},
        {"an object of another owner", "not owned by this user", true,
         [](const TempDir& dir, const std::string&) {
             ASSERT_EQ(::chown(place(dir, OVLSRC_FIXTURE_GOOD).c_str(), 65534, 65534), 0);
         }},
        {"a folder of another owner", "directory not owned by this user", true,
         [](const TempDir& dir, const std::string&) {
             place(dir, OVLSRC_FIXTURE_GOOD);
             // Only the folder changes hands; the object inside still belongs to this user.
             ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only this case is passed over; skipping the whole test would lose the cases that need no
        // root.
        if (c.needs_root && ::geteuid() != 0) {
            std::printf("skipped \"%s\": changing an owner needs root\n", c.what);
            continue;
        }
        ::unsetenv(kLoaded);
        TempDir dir;
        const std::string object = dir.file("f.so");
        c.arrange(dir, object);
        // A failed ASSERT inside arrange returns from the lambda only, so the test has to stop
        // itself here.
        if (::testing::Test::HasFatalFailure())
            return;
        const LoadOutcome r = load(object);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "overlay " + object + " refused: " + c.reason);
        EXPECT_TRUE(exists_here(object)) << "a refused object was deleted";
        EXPECT_FALSE(constructor_ran()) << "the refused object's constructor ran";
        EXPECT_EQ(r.module, reinterpret_cast<void*>(1));
        // The temporary folder is removed as this user, whoever owns it now.
        fs::permissions(dir.path(), fs::perms(0700));
        (void)::chown(dir.path().c_str(), ::geteuid(), ::getegid());
    }
}

} // namespace
