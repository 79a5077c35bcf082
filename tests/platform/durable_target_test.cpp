// Durable writes where the target is not a plain file, or is shared: links
// written through, devices and pipes written in place, other kinds refused,
// temporaries of their own per writer, and what dead writers left removed.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/durable_file.hpp"
#include "platform/file_lock.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

using platform::DurableFileWriter;
using platform::FileLock;
using platform::write_file_durable;

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Uses lstat, so a symbolic link is reported as a link and not as what it points to. A path that
// cannot be examined gives 0, which matches no kind.
mode_t kind_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

TEST(DurableTarget, EachWriterStagesInATemporaryOfItsOwn) {
    TempDir dir;
    const std::string target = dir.file("g.sav");
    std::string err;
    DurableFileWriter a(target);
    DurableFileWriter b(target);
    ASSERT_TRUE(a.open(&err)) << err;
    ASSERT_TRUE(b.open(&err)) << err;
    // Both writers share the target and the process id, so the part after the id has to tell them
    // apart. With one common name they would write into each other's bytes.
    EXPECT_NE(a.temp_path(), b.temp_path());
    const std::string stem = target + "." + std::to_string(::getpid()) + ".";
    for (const std::string& tmp : {a.temp_path(), b.temp_path()}) {
        EXPECT_EQ(tmp.rfind(stem, 0), 0u) << tmp;
        EXPECT_TRUE(tmp.ends_with(".tmp")) << tmp;
    }
    ASSERT_TRUE(a.append("first", 5, &err) && b.append("second", 6, &err)) << err;
    // Commits do not merge: each replaces the whole target, so the later one decides what it
    // holds.
    ASSERT_TRUE(a.commit(&err)) << err;
    ASSERT_TRUE(b.commit(&err)) << err;
    EXPECT_EQ(read_file(target), bytes("second"));
    EXPECT_TRUE(temporaries_of(target).empty());
}

// The link stays a link; the file it names gets the bytes, staged beside it.
TEST(DurableTarget, SymbolicLinksAreWrittenThrough) {
    struct Case {
        const char* what;
        std::string link;  // written to
        std::string named; // the file the bytes must reach
        bool via;          // with a caller-named temporary
    };
    TempDir dir;
    std::filesystem::create_directory(dir.file("real"));
    write_file(dir.file("real/old.sav"), bytes("old"));
    // A relative link is resolved from the directory the link is in, not from the working
    // directory of the process.
    ASSERT_EQ(::symlink("real/old.sav", dir.file("rel.sav").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("real/new.sav").c_str(), dir.file("dangling.sav").c_str()), 0);
    ASSERT_EQ(::symlink("rel.sav", dir.file("chain.sav").c_str()), 0);
    const std::vector<Case> cases = {
        {"relative link to a file", dir.file("rel.sav"), dir.file("real/old.sav"), false},
        {"link to a file not made yet", dir.file("dangling.sav"), dir.file("real/new.sav"), false},
        {"link to a link", dir.file("chain.sav"), dir.file("real/old.sav"), false},
        {"caller-named temporary", dir.file("rel.sav"), dir.file("real/old.sav"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string err;
        const bool ok =
            c.via ? platform::write_file_durable_via(c.link, c.link + ".77.tmp", "fresh", 5, &err)
                  : write_file_durable(c.link, "fresh", 5, &err);
        ASSERT_TRUE(ok) << err;
        // Renaming a temporary over the link itself would turn it into a regular file and leave
        // the named file with its old bytes.
        EXPECT_EQ(kind_of(c.link), S_IFLNK);
        EXPECT_EQ(read_file(c.named), bytes("fresh"));
        EXPECT_TRUE(temporaries_of(c.link).empty());
        EXPECT_TRUE(temporaries_of(c.named).empty());
        // The caller's temporary name was given next to the link; this looks beside the named file
        // for a leftover with the same last part.
        EXPECT_FALSE(file_exists(dir.file("real/rel.sav.77.tmp")));
        // Three of the cases end in the same file. Without the reset, a later one could pass on
        // the "fresh" that an earlier one wrote.
        write_file(c.named, bytes("old"));
    }
}

TEST(DurableTarget, DevicesAreWrittenInPlaceAndNeverReplaced) {
    std::string err;
    EXPECT_TRUE(write_file_durable("/dev/null", "abc", 3, &err)) << err;
    // Still a character device: staging and renaming would have put a regular file in its place.
    EXPECT_EQ(kind_of("/dev/null"), S_IFCHR);

    // This device refuses each write for lack of space, which shows that an error while writing in
    // place reaches the caller with the system's reason.
    EXPECT_FALSE(write_file_durable("/dev/full", "abc", 3, &err));
    EXPECT_EQ(err, "cannot write /dev/full: No space left on device");
    EXPECT_EQ(kind_of("/dev/full"), S_IFCHR);
    EXPECT_TRUE(temporaries_of("/dev/full").empty());
}

TEST(DurableTarget, APipeIsWrittenInPlace) {
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    // Opening a pipe for writing waits until someone opens it for reading, so the reader needs a
    // thread of its own. It reads to the end, which comes when the writer closes the pipe.
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    std::string err;
    // EXPECT and not ASSERT: leaving here with the thread not yet joined would end the whole
    // program. The join must also come before got is read.
    EXPECT_TRUE(write_file_durable(fifo, "through the pipe", 16, &err)) << err;
    reader.join();
    EXPECT_EQ(got, "through the pipe");
    EXPECT_EQ(kind_of(fifo), S_IFIFO);
    EXPECT_TRUE(temporaries_of(fifo).empty());
}

TEST(DurableTarget, OtherKindsAreRefusedAndLeftAlone) {
    TempDir dir;
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    const std::string sock = dir.file("sock");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address holds the path in a small fixed array. Strictly less leaves room for the closing
    // zero, which addr{} has already put there.
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::copy(sock.begin(), sock.end(), addr.sun_path);
    // Binding is what creates the socket file in the directory.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    for (const auto& [path, kind] : {std::pair{folder, S_IFDIR}, std::pair{sock, S_IFSOCK}}) {
        SCOPED_TRACE(path);
        std::string err;
        DurableFileWriter out(path);
        EXPECT_FALSE(out.open(&err));
        EXPECT_EQ(err, path + ": not a regular file");
        // No name was chosen, so the refusal came before anything was staged.
        EXPECT_EQ(out.temp_path(), "");
        EXPECT_EQ(kind_of(path), kind);
        EXPECT_TRUE(temporaries_of(path).empty());
    }
    ::close(fd);
}

// Gives the id of a process that has ended. The wait matters: until the parent collects it, an
// ended child still occupies its id and would look alive. _exit keeps the child from running the
// test program's exit handlers.
pid_t a_dead_pid() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST(DurableTarget, OnlyTheTemporariesOfDeadWritersAreRemoved) {
    TempDir dir;
    const std::string dead = std::to_string(a_dead_pid());
    const std::string mine = std::to_string(::getpid());
    std::filesystem::create_directory(dir.file("real"));
    // The clean-up below is given the link, yet the leftovers lie beside the file it names, so it
    // has to follow the link first.
    ASSERT_EQ(::symlink("real/g.sav", dir.file("link.sav").c_str()), 0);
    // A name qualifies as target, process id, number and ".tmp". The true rows fit that and name a
    // dead process; each of the others misses one condition, such as "x" for the number or a
    // different target in front.
    const std::vector<std::pair<std::string, bool>> files = {
        {"real/g.sav." + dead + ".0.tmp", true},
        {"real/g.sav." + dead + ".12.tmp", true},
        {"real/g.sav." + mine + ".0.tmp", false}, // this process may still write it
        {"real/g.sav.1.0.tmp", false},            // a live process
        {"real/g.sav.tmp", false},                // not a writer's own name
        {"real/g.sav." + dead + ".x.tmp", false},
        {"real/other.sav." + dead + ".0.tmp", false},
        {"real/g.sav", false},
    };
    for (const auto& [name, gone] : files)
        write_file(dir.file(name), bytes("x"));
    // Written long before process 1 started: its number was another's then.
    write_file(dir.file("real/g.sav.1.5.tmp"), bytes("x"));
    // Access and modification time, both set to 1000 seconds after the start of 1970. A live
    // process 1 cannot have written a file older than itself, so the live id does not protect this
    // one, unlike the fresh "1.0" file in the table.
    const timeval long_ago[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimes(dir.file("real/g.sav.1.5.tmp").c_str(), long_ago), 0);
    platform::remove_dead_temporaries(dir.file("link.sav"));
    for (const auto& [name, gone] : files)
        EXPECT_EQ(file_exists(dir.file(name)), !gone) << name;
    EXPECT_FALSE(file_exists(dir.file("real/g.sav.1.5.tmp")));
}

TEST(DurableTarget, AFileLockHasOneHolderAtATime) {
    TempDir dir;
    const std::string path = dir.file("g.sav.lock");
    std::string err;
    // Two objects in the same process must exclude each other too, so the lock belongs to the
    // object and not to the process.
    FileLock first;
    FileLock second;
    EXPECT_EQ(first.acquire(path, &err), FileLock::Result::kHeld) << err;
    EXPECT_EQ(second.acquire(path, &err), FileLock::Result::kTaken);
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_EQ(second.acquire(path, &err), FileLock::Result::kHeld) << err;
    FileLock nowhere;
    // A lock file that cannot be opened is a different answer from one held by somebody else, and
    // here the reason is in err. The missing directory is not created.
    EXPECT_EQ(nowhere.acquire(dir.file("no/such/g.sav.lock"), &err),
              FileLock::Result::kUnavailable);
    EXPECT_EQ(err, "cannot open " + dir.file("no/such/g.sav.lock") + ": No such file or directory");
}

} // namespace
} // namespace halvane::test
