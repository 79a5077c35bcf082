// The bus's count of stores into palette, VRAM and OAM, which the picture
// chip's line reuse trusts: every store path there moves it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "gba/bus/bus.hpp"
#include "gba/snapshot.hpp"

namespace gba {
namespace {

// Each row runs one store on a bus of its own and compares video_writes before and after, so a row
// can't borrow movement from the row above it. The second test covers the two other ways a
// remembered count could go stale, namely a different bus and a loaded state.
TEST(BusVideoWrites, EveryStoreIntoVideoMemoryMovesTheCount) {
    struct Store {
        const char* what;
        std::function<void(GbaBus&)> store;
        bool moves;
    };
    const Store stores[] = {
        {"palette byte", [](GbaBus& b) { b.write8(0x05000010, 1); }, true},
        {"palette half", [](GbaBus& b) { b.write16(0x05000010, 1); }, true},
        {"palette word, mirror", [](GbaBus& b) { b.write32(0x05FFFC00, 1); }, true},
        {"VRAM byte", [](GbaBus& b) { b.write8(0x06000001, 1); }, true},
        {"VRAM half, upper mirror", [](GbaBus& b) { b.write16(0x06018000, 1); }, true},
        {"VRAM word", [](GbaBus& b) { b.write32(0x06017FFC, 1); }, true},
        {"OBJ VRAM byte (lost)", [](GbaBus& b) { b.write8(0x06014000, 1); }, true},
        {"OAM half", [](GbaBus& b) { b.write16(0x07000000, 1); }, true},
        {"OAM word", [](GbaBus& b) { b.write32(0x070003FC, 1); }, true},
        {"by hand", [](GbaBus& b) { b.note_video_write(); }, true},
        {"EWRAM", [](GbaBus& b) { b.write32(0x02000000, 1); }, false},
        {"IWRAM", [](GbaBus& b) { b.write16(0x03000000, 1); }, false},
    };
    for (const Store& s : stores) {
        auto bus = std::make_unique<GbaBus>();
        const std::uint64_t before = bus->video_writes;
        s.store(*bus);
        // Only a difference is asked for, so one store may move the count by any amount. The rows
        // marked false keep it from being a plain count of all writes: stores to EWRAM and IWRAM
        // must leave it alone.
        EXPECT_EQ(bus->video_writes != before, s.moves) << s.what;
    }
}

TEST(BusVideoWrites, StateLoadsAndNewBusesMoveTheCount) {
    auto a = std::make_unique<GbaBus>();
    auto b = std::make_unique<GbaBus>();
    // If two new buses began at the same count, lines remembered from one could pass as current on
    // the other.
    EXPECT_NE(a->video_writes, b->video_writes) << "each bus starts apart";
    std::vector<std::uint8_t> bytes;
    a->save_state(bytes);
    const std::uint64_t before = b->video_writes;
    SnapshotReader in{bytes.data(), bytes.data() + bytes.size()};
    b->load_state(in);
    EXPECT_NE(b->video_writes, before);
}

} // namespace
} // namespace gba
