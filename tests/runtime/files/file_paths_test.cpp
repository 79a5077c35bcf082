#include "runtime/files/file_paths.hpp"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace halvane {
namespace {

std::string cwd() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

TEST(FilePaths, ParentDirAndJoin) {
    const std::string here = cwd();
    struct Row {
        std::string path, parent;
    } rows[] = {
        {"", "."},
        {"halvane", "."},
        {"/opt/game/halvane", "/opt/game"},
        {"/halvane", "/"},
        {"bin/halvane", here + "/bin"},
        {"./halvane", here},
        {"/opt/game/../g2/halvane", "/opt/g2"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(parent_dir(row.path), row.parent) << "parent_dir(\"" << row.path << "\")";

    EXPECT_EQ(join_dir_file("/opt/game", "rom.cfg"), "/opt/game/rom.cfg");
    EXPECT_EQ(join_dir_file("/", "rom.cfg"), "/rom.cfg");
    EXPECT_EQ(join_dir_file(".", "rom.cfg"), "./rom.cfg");
    EXPECT_EQ(config_path_beside("/opt/game/halvane", "bios.cfg"), "/opt/game/bios.cfg");
    EXPECT_EQ(config_path_beside("halvane", "bios.cfg"), "./bios.cfg");
    EXPECT_EQ(path_to_utf8(std::filesystem::path()), "");
    EXPECT_EQ(path_to_utf8(std::filesystem::path("/a/\xC3\xA9.gba")), "/a/\xC3\xA9.gba");
}

TEST(RememberedPath, FirstLineWithoutLineEnds) {
    test::TempDir dir;
    const std::string cfg = dir.file("rom.cfg");
    struct Row {
        const char* what;
        std::string text, path;
    } rows[] = {
        {"LF", "/g/a.gba\n", "/g/a.gba"},
        {"CRLF", "/g/a.gba\r\n", "/g/a.gba"},
        {"several CRs", "/g/a.gba\r\r\n", "/g/a.gba"},
        {"no line end", "/g/a.gba", "/g/a.gba"},
        {"later lines ignored", "/g/a.gba\n/g/b.gba\n", "/g/a.gba"},
        {"spaces kept", " /g/a b.gba \n", " /g/a b.gba "},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        test::write_file(cfg, std::vector<std::uint8_t>(row.text.begin(), row.text.end()));
        EXPECT_EQ(read_remembered_path(cfg), row.path) << row.what;
    }
}

TEST(RememberedPath, UnreadableCountsAsEmpty) {
    test::TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    for (const std::string& p : {dir.file("missing"), dir.file("folder"), dir.file("fifo")})
        EXPECT_EQ(read_remembered_path(p), "") << p;
}

TEST(RememberedPath, WriteReplacesTheFile) {
    test::TempDir dir;
    const std::string cfg = dir.file("bios.cfg");
    test::write_file(cfg, std::vector<std::uint8_t>(100, 'x'));
    remember_file_path(cfg, "/g/gba_bios.bin");
    auto bytes = test::read_file(cfg);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "/g/gba_bios.bin\n");
    EXPECT_EQ(read_remembered_path(cfg), "/g/gba_bios.bin");

    // A folder that does not exist: skipped, nothing thrown, nothing left behind.
    remember_file_path(dir.file("none/bios.cfg"), "/g/gba_bios.bin");
    EXPECT_FALSE(test::file_exists(dir.file("none")));
}

} // namespace
} // namespace halvane
