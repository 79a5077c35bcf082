// Finding the owner of a socket in the kernel's connection tables.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdint>
#include <string>

#include "platform/loopback_tcp.hpp"

namespace {

using halvane::platform::tcp_table_endpoint_v4;
using halvane::platform::tcp_table_endpoint_v6_mapped;
using halvane::platform::tcp_table_find_uid;

TEST(LoopbackTcp, EndpointTextsAsTheTablesPrintThem) {
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(tcp_table_endpoint_v4(loopback, 0x1F90), "0100007F:1F90");
    EXPECT_EQ(tcp_table_endpoint_v6_mapped(loopback, 43210),
              "0000000000000000FFFF00000100007F:A8CA");
}

TEST(LoopbackTcp, FindsTheRowOfThePeerSocket) {
    // Our accepted socket (uid 1000) and the peer's (uid 1001): the same two
    // endpoints, swapped.
    const std::string v4 =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 "
        "       0 11 1 0000000000000000 100 0 0 10 0\n"
        "   1: 0100007F:1F90 0100007F:A8CA 01 00000000:00000000 00:00000000 00000000  1000 "
        "       0 12 1 0000000000000000 20 4 30 10 -1\n"
        "   2: 0100007F:A8CA 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1001 "
        "       0 13 1 0000000000000000 20 4 30 10 -1\n";
    // A value found in no row, so a write to it shows.
    std::uint32_t uid = 7;
    // The first endpoint is matched against the local column and the second against the remote
    // one. Row 2 fits, while row 1 holds the same pair swapped and belongs to uid 1000.
    ASSERT_TRUE(tcp_table_find_uid(v4, "0100007F:A8CA", "0100007F:1F90", &uid));
    EXPECT_EQ(uid, 1001u);
    // Lower-case hex digits must match the table's upper-case ones. Row 0 has the same local
    // endpoint but no peer, so it must be passed over.
    ASSERT_TRUE(tcp_table_find_uid(v4, "0100007f:1f90", "0100007F:A8CA", &uid));
    EXPECT_EQ(uid, 1000u);
    uid = 7;
    // One port off matches no row, and a failed search leaves the output untouched.
    EXPECT_FALSE(tcp_table_find_uid(v4, "0100007F:A8CB", "0100007F:1F90", &uid));
    EXPECT_EQ(uid, 7u);

    const std::string v6 =
        "  sl  local_address                         remote_address                        st "
        "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0000000000000000FFFF00000100007F:A8CA 0000000000000000FFFF00000100007F:1F90 01 "
        "00000000:00000000 00:00000000 00000000    65534        0 14 1 0 20 4 30 10 -1\n";
    // The same search serves the IPv6 table, whose endpoints are longer and whose columns have
    // other widths.
    ASSERT_TRUE(tcp_table_find_uid(v6, "0000000000000000FFFF00000100007F:A8CA",
                                   "0000000000000000FFFF00000100007F:1F90", &uid));
    EXPECT_EQ(uid, 65534u);

    // Short, empty or garbled tables find nothing.
    for (const char* table : {"", "heading only", "heading\n   0: 0100007F:A8CA\n",
                              "h\n 0: 0100007F:A8CA 0100007F:1F90 01 a b c x1001 0\n",
                              "h\n 0: 0100007F:A8CA 0100007F:1F90 01 a b c 99999999999 0\n"})
        EXPECT_FALSE(tcp_table_find_uid(table, "0100007F:A8CA", "0100007F:1F90", &uid)) << table;
}

} // namespace
