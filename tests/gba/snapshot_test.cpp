// The bounded payload reader and the little-endian writer.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "gba/snapshot.hpp"

namespace gba {
namespace {

// Runs the put functions and the bounded get functions against each other and against short input.
// Integers and blocks behave differently at the end: a short integer uses the bytes that are
// there, while a short block uses none. The reader borrows the vector, which must outlive it.
SnapshotReader over(const std::vector<std::uint8_t>& bytes) {
    return {bytes.data(), bytes.data() + bytes.size(), true};
}

TEST(Snapshot, WriterRoundTrip) {
    std::vector<std::uint8_t> out;
    put_u8(out, 0xAB);
    put_u16(out, 0x1234);
    put_u32(out, 0xDEADBEEF);
    put_u64(out, 0x0102030405060708ull);
    const std::uint8_t block[3] = {9, 8, 7};
    put_bytes(out, block, sizeof block);
    // Spelled out by hand, so the same byte-order mistake in writer and reader cannot cancel out.
    const std::vector<std::uint8_t> expected = {0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 8, 7,
                                                6,    5,    4,    3,    2,    1,    9,    8, 7};
    EXPECT_EQ(out, expected);

    SnapshotReader in = over(out);
    EXPECT_EQ(get_u8(in), 0xAB);
    EXPECT_EQ(get_u16(in), 0x1234);
    EXPECT_EQ(get_u32(in), 0xDEADBEEFu);
    EXPECT_EQ(get_u64(in), 0x0102030405060708ull);
    std::uint8_t back[3] = {};
    EXPECT_TRUE(get_bytes(in, back, sizeof back));
    EXPECT_EQ(std::memcmp(back, block, 3), 0);
    EXPECT_TRUE(in.ok);
    EXPECT_EQ(in.cur, in.end);
}

TEST(Snapshot, ShortIntegerReadsZerosAndStopsAtTheEnd) {
    const std::vector<std::uint8_t> bytes = {0x11, 0x22};
    SnapshotReader in = over(bytes);
    EXPECT_EQ(get_u32(in), 0x2211u) << "present bytes count, missing ones are 0";
    EXPECT_FALSE(in.ok);
    EXPECT_EQ(in.cur, in.end);
    EXPECT_EQ(get_u64(in), 0u);
    EXPECT_EQ(get_u8(in), 0u);
    // Further reads at the end return 0 and leave the position alone.
    EXPECT_EQ(in.cur, in.end) << "never past the end";
}

TEST(Snapshot, BlocksAreAllOrNothing) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
    SnapshotReader in = over(bytes);
    std::uint8_t dst[8];
    std::memset(dst, 0xEE, sizeof dst);
    EXPECT_FALSE(get_bytes(in, dst, 8));
    for (std::uint8_t b : dst)
        EXPECT_EQ(b, 0) << "a short block reads as zeros";
    EXPECT_FALSE(in.ok);
    EXPECT_EQ(in.cur, bytes.data()) << "and consumes nothing";
    // The return value speaks for this call alone: it is true here although the earlier failure
    // has already cleared `ok`.
    EXPECT_TRUE(get_bytes(in, dst, 5)) << "what fits still reads";
    EXPECT_EQ(dst[4], 5);
    EXPECT_EQ(in.cur, in.end);
    EXPECT_TRUE(get_bytes(in, dst, 0));
}

TEST(Snapshot, AbsentSectionIsEmpty) {
    // Null pointers and `ok` false stand for a section that is absent. Reads must give zeros
    // without touching memory, and the position must stay null.
    SnapshotReader in{};
    EXPECT_EQ(get_u32(in), 0u);
    EXPECT_FALSE(in.ok);
    std::uint8_t dst[2] = {7, 7};
    EXPECT_FALSE(get_bytes(in, dst, 2));
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(in.cur, nullptr);
}

} // namespace
} // namespace gba
