// The bus's summary of its code pages, which lets a fast run's store skip the
// pages where a region holds no code that has run, against the pages
// themselves as dispatch marks and clears them.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "gba/bus/bus.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/abi/ram_view.h"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/state/snapshot.hpp"

namespace {

// An ARM function in EWRAM two pages long and one in IWRAM.
const std::vector<DispatchEntry> kGame = {
    {0x02000100, 0, 0, 32, fx_other},
    {0x03000100, 0, 0, 4, fx_ram},
    {0x08000450, 0, 0, 0, fx_arm_450},
};

// Whether a store of width bytes at addr may stay inline, from the pages
// alone: in one array, no observer, no marked page under any byte.
bool store_allowed_by_pages(const gba::GbaBus& bus, std::uint32_t addr, std::uint32_t width) {
    const std::uint32_t region = addr >> 24;
    const std::uint32_t off = addr & (region == 2 ? gba::kEwramSize - 1 : gba::kIwramSize - 1);
    const std::uint32_t size = region == 2 ? gba::kEwramSize : gba::kIwramSize;
    if ((region != 2 && region != 3) || off + width > size || bus.observer != nullptr)
        return false;
    for (std::uint32_t i = 0; i < width; ++i)
        if (bus.code_page_marked(gba::GbaBus::code_page_of(addr + i)))
            return false;
    return true;
}

// Bit 0 when any EWRAM page is marked, bit 1 when any IWRAM page is.
std::uint32_t regions_by_pages(const gba::GbaBus& bus) {
    std::uint32_t r = 0;
    for (std::uint32_t a = 0; a < gba::kEwramSize; a += 64)
        r |= bus.code_page_marked(gba::GbaBus::code_page_of(0x02000000 + a)) ? 1u : 0u;
    for (std::uint32_t a = 0; a < gba::kIwramSize; a += 64)
        r |= bus.code_page_marked(gba::GbaBus::code_page_of(0x03000000 + a)) ? 2u : 0u;
    return r;
}

// Stores by the functions, beside them, at the ends of both arrays and over
// a page edge, in every width a fast run tests.
void expect_store_test_follows_the_pages(const gba::GbaBus& bus) {
    const std::uint32_t run_ok = runtime_ram_run_ok();
    for (std::uint32_t addr :
         {0x02000000u, 0x020000C0u, 0x02000100u, 0x0200013Cu, 0x0200017Cu, 0x02000180u, 0x020000FCu,
          0x0203FFC0u, 0x02040100u, 0x03000000u, 0x030000FCu, 0x03000100u, 0x0300013Cu, 0x03000140u,
          0x03007FC0u, 0x03FF8100u})
        for (std::uint32_t width : {1u, 2u, 4u, 8u, 64u})
            EXPECT_EQ(runtime_ram_fast_in(addr, width, 0u, run_ok) != 0,
                      store_allowed_by_pages(bus, addr, width))
                << std::hex << addr << " width " << std::dec << width;
}

class CodeRegions : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        runtime_set_dispatch_tables_for_test(kGame.data(), static_cast<std::uint32_t>(kGame.size()),
                                             nullptr, 0);
        bus = std::make_unique<gba::GbaBus>();
        other = std::make_unique<gba::GbaBus>();
        runtime_attach_bus(bus.get());
        ASSERT_NE(g_runtime_ram.ewram, nullptr) << "fast forms are on in this test";
        g_cpu.cpsr = 0x1F;
    }
    void TearDown() override {
        runtime_attach_bus(nullptr);
        runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0);
        halvane::runtime_reset_for_tests();
    }
    std::unique_ptr<gba::GbaBus> bus, other;
};

// Each step changes the pages through dispatch, the only writer of them, and
// the summary and the store test the run takes afterwards must follow: a
// region bit left clear after a mark lets a store over running code slip by
// the bus; one left set costs only the look at the pages.
TEST_F(CodeRegions, FollowEveryMarkAndClearOfThePages) {
    struct Step {
        const char* name;
        std::function<void()> change;
        std::uint32_t regions;
    };
    const std::vector<Step> steps = {
        {"nothing has run", [] {}, 0u},
        {"the cartridge's code runs (not watched)", [] { runtime_has_native_entry(0x08000450, 0); },
         0u},
        {"the EWRAM function runs", [] { runtime_has_native_entry(0x02000100, 0); }, 1u},
        {"the IWRAM function runs", [] { runtime_has_native_entry(0x03000100, 0); }, 3u},
        {"a state loaded: every page unseen again, then the IWRAM function runs",
         [] {
             ++g_runtime_state_epoch;
             runtime_has_native_entry(0x03000100, 0);
         },
         2u},
        {"the EWRAM function again", [] { runtime_has_native_entry(0x02000100, 0); }, 3u},
        {"another bus attached, then the EWRAM function runs on it",
         [&] {
             runtime_attach_bus(other.get());
             runtime_has_native_entry(0x02000100, 0);
         },
         1u},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        const gba::GbaBus& attached = *runtime_current_bus();
        EXPECT_EQ(attached.code_regions, regions_by_pages(attached));
        EXPECT_EQ(attached.code_regions, s.regions);
        expect_store_test_follows_the_pages(attached);
    }
    EXPECT_EQ(bus->code_regions, regions_by_pages(*bus)) << "the bus left behind";
}

} // namespace
