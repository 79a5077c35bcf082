// The inline work-RAM accesses, access cycles and prefetch model of
// translated code against the bus functions they stand in for: the same
// value, memory, counters, exec context and prefetch head afterwards.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/abi/ram_view.h"
#include "runtime/catchup/catch_up.hpp"
#include "veto_all.hpp"

namespace {

struct Machine {
    std::uint64_t io_accesses;
    std::uint32_t cpu_pc;
    std::uint8_t cpu_thumb, bios_readable;
    std::uint32_t prefetch_head;
};

class RamView : public ::testing::Test {
public:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        bus = std::make_unique<gba::GbaBus>();
        for (std::uint32_t i = 0; i < gba::kEwramSize; ++i)
            bus->ewram[i] = static_cast<std::uint8_t>(i * 7 + 3);
        for (std::uint32_t i = 0; i < gba::kIwramSize; ++i)
            bus->iwram[i] = static_cast<std::uint8_t>(i * 11 + 5);
        runtime_attach_bus(bus.get());
        ASSERT_NE(g_runtime_ram.ewram, nullptr) << "fast forms are on in this test";
        // An instruction in BIOS left the bus's context there.
        bus->set_exec_context(0x100, false);
        g_cpu.R[15] = 0x08000120;
        g_cpu.cpsr |= CPSR_T_BIT;
    }
    void TearDown() override {
        runtime_attach_bus(nullptr);
        halvane::runtime_reset_for_tests();
    }

    Machine machine() const {
        return {g_runtime_io_accesses, bus->cpu_pc, bus->cpu_thumb, bus->bios_readable,
                g_runtime_waits.prefetch_head};
    }
    void expect_same(const Machine& a, const Machine& b, std::uint32_t addr) const {
        EXPECT_EQ(a.io_accesses, b.io_accesses) << std::hex << addr;
        EXPECT_EQ(a.cpu_pc, b.cpu_pc) << std::hex << addr;
        EXPECT_EQ(a.cpu_thumb, b.cpu_thumb) << std::hex << addr;
        EXPECT_EQ(a.bios_readable, b.bios_readable) << std::hex << addr;
        EXPECT_EQ(a.prefetch_head, b.prefetch_head) << std::hex << addr;
    }

    std::unique_ptr<gba::GbaBus> bus;
};

// Mirrors, the last word of each memory, unaligned and run-past-end accesses
// (which the bus wraps), and regions the inline path leaves to the call.
constexpr std::array<std::uint32_t, 12> kAddresses = {
    0x02000000, 0x02FFFFFC, 0x0203FFFE, 0x0203FFFF, 0x02000001, 0x03007FFC,
    0x03FF8003, 0x03007FFF, 0x00000100, 0x05000002, 0x06010000, 0x0E000001};

std::uint32_t load(bool inline_form, std::uint32_t addr, unsigned width) {
    if (inline_form)
        return width == 4   ? runtime_ram_load_u32(addr)
               : width == 2 ? runtime_ram_load_u16(addr)
                            : runtime_ram_load_u8(addr);
    return width == 4 ? bus_read_u32(addr) : width == 2 ? bus_read_u16(addr) : bus_read_u8(addr);
}

// The bus function, the inline store, or (a fast run's, after
// runtime_ram_fast_ok) the direct one at the place runtime_ram_at finds.
enum class StoreForm { Bus, Inline, Direct };

void store(StoreForm form, std::uint32_t addr, unsigned width, std::uint32_t v) {
    if (form == StoreForm::Inline) {
        if (width == 4)
            runtime_ram_store_u32(addr, v);
        else if (width == 2)
            runtime_ram_store_u16(addr, static_cast<std::uint16_t>(v));
        else
            runtime_ram_store_u8(addr, static_cast<std::uint8_t>(v));
    } else if (form == StoreForm::Direct) {
        const std::uint32_t at = runtime_ram_at(addr & ~(width - 1u), width);
        if (width == 4)
            runtime_ram_at_store_u32(at, v);
        else if (width == 2)
            runtime_ram_at_store_u16(at, static_cast<std::uint16_t>(v));
        else
            runtime_ram_at_store_u8(at, static_cast<std::uint8_t>(v));
    } else if (width == 4) {
        bus_write_u32(addr, v);
    } else if (width == 2) {
        bus_write_u16(addr, static_cast<std::uint16_t>(v));
    } else {
        bus_write_u8(addr, static_cast<std::uint8_t>(v));
    }
}

TEST_F(RamView, LoadsMatchTheBusFunctions) {
    for (std::uint32_t addr : kAddresses)
        for (unsigned width : {1u, 2u, 4u}) {
            bus->set_exec_context(0x100, false);
            g_runtime_io_accesses = 0;
            const std::uint32_t want = load(false, addr, width);
            const Machine after_call = machine();
            bus->set_exec_context(0x100, false);
            g_runtime_io_accesses = 0;
            EXPECT_EQ(load(true, addr, width), want) << std::hex << addr << " width " << width;
            expect_same(machine(), after_call, addr);
        }
}

// The store in form leaves the memory and counters the bus function leaves.
void expect_store_like_the_bus(RamView& t, StoreForm form, std::uint32_t addr, unsigned width) {
    static std::uint8_t ewram_call[gba::kEwramSize], iwram_call[gba::kIwramSize];
    const std::uint32_t v = 0xA1B2C3D4u ^ addr;
    g_runtime_io_accesses = 0;
    store(StoreForm::Bus, addr, width, v);
    const Machine after_call = t.machine();
    std::memcpy(ewram_call, t.bus->ewram, sizeof ewram_call);
    std::memcpy(iwram_call, t.bus->iwram, sizeof iwram_call);
    store(StoreForm::Bus, addr, width, ~v);
    g_runtime_io_accesses = 0;
    store(form, addr, width, v); // over a different value: the store lands
    t.expect_same(t.machine(), after_call, addr);
    EXPECT_EQ(std::memcmp(ewram_call, t.bus->ewram, sizeof ewram_call), 0)
        << std::hex << addr << " width " << width;
    EXPECT_EQ(std::memcmp(iwram_call, t.bus->iwram, sizeof iwram_call), 0)
        << std::hex << addr << " width " << width;
}

TEST_F(RamView, StoresMatchTheBusFunctions) {
    for (std::uint32_t addr : kAddresses)
        for (unsigned width : {1u, 2u, 4u})
            expect_store_like_the_bus(*this, StoreForm::Inline, addr, width);
}

int replace_with_five(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                      std::uint32_t* out) {
    *out = 5;
    return 1;
}

// Installed at any time, without telling the runtime: the inline path sees them.
TEST_F(RamView, ReadHookAndObserverTakeTheCall) {
    g_runtime_read_hook = replace_with_five;
    EXPECT_EQ(runtime_ram_load_u32(0x02000000), 5u);
    EXPECT_EQ(runtime_ram_load_u8(0x03000001), 5u);
    g_runtime_read_hook = nullptr;

    VetoAll veto;
    bus->observer = &veto;
    const std::uint32_t before = runtime_ram_load_u32(0x03000010);
    runtime_ram_store_u32(0x03000010, ~before);
    runtime_ram_store_u8(0x02000003, 0);
    bus->observer = nullptr;
    EXPECT_EQ(veto.vetoed, 2);
    EXPECT_EQ(runtime_ram_load_u32(0x03000010), before);
}

TEST_F(RamView, CyclesAndPrefetchMatchTheTables) {
    bus->write16(0x04000204, 0x4317); // WAITCNT with prefetch on
    ASSERT_EQ(g_runtime_waits.prefetch_enabled, 1u);
    for (std::uint32_t addr : {0x02000000u, 0x03000000u, 0x05000000u, 0x08000000u, 0x0D000000u,
                               0x0E000000u, 0x10000000u})
        for (unsigned width : {1u, 2u, 4u})
            for (unsigned seq : {0u, 1u})
                EXPECT_EQ(runtime_mem_cycles_inline(addr, width, seq),
                          runtime_mem_cycles(addr, width, seq))
                    << std::hex << addr << " " << width << " " << seq;

    // The same sequence of corrections from the same head, through the call
    // and inline: equal corrections and heads at every step.
    const std::uint32_t steps[][3] = {{3, 0x08000100, 0},  {1, 0x08000104, 0}, {9, 0x08000108, 1},
                                      {30, 0x0800010A, 1}, {2, 0x08000300, 0}, {6, 0x03000000, 0}};
    for (std::uint32_t data : {0x02000000u, 0x08000000u}) {
        g_runtime_waits.prefetch_head = 0x08000100;
        std::uint32_t call[6], head[6];
        for (int i = 0; i < 6; ++i) {
            call[i] = runtime_prefetch_adjust(steps[i][0], data, steps[i][1], steps[i][2]);
            head[i] = g_runtime_waits.prefetch_head;
        }
        g_runtime_waits.prefetch_head = 0x08000100;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(runtime_prefetch_adjust_inline(steps[i][0], data, steps[i][1], steps[i][2]),
                      call[i])
                << i;
            EXPECT_EQ(g_runtime_waits.prefetch_head, head[i]) << i;
        }
    }
    // A probe's corrections leave the head alone on both paths.
    g_runtime_speculative = 1;
    g_runtime_waits.prefetch_head = 0x08000100;
    runtime_prefetch_adjust_inline(3, 0x02000000, 0x08000100, 0);
    EXPECT_EQ(g_runtime_waits.prefetch_head, 0x08000100u);
    g_runtime_speculative = 0;
}

// The prefetch model as a search over the halfwords, the form the closed
// one in runtime_waits.h stands for.
std::uint32_t prefetch_by_search(RuntimeWaitTable& t, std::uint32_t c, std::uint32_t pc,
                                 std::uint32_t thumb) {
    const std::uint32_t r = pc >> 24;
    if (r < 8u || r > 13u || t.prefetch_enabled == 0u)
        return c;
    const std::uint32_t pos = pc + (thumb ? 4u : 8u);
    const std::uint32_t d = t.prefetch_head - pos;
    std::uint32_t buffered = 0u, room = 8u;
    if (d <= 15u) {
        buffered = d >> 1;
        room = 8u - buffered;
    }
    const std::uint32_t s = t.s16[r], n = t.n16[r];
    std::uint32_t k = room;
    for (std::uint32_t j = 1u; j <= room; ++j)
        if (c <= j * s + 1u) {
            k = j;
            break;
        }
    const std::uint32_t tt = k * s + 1u;
    t.prefetch_head = pos + 2u * (buffered + k - 1u);
    return (c > tt ? c : tt) - tt - (n - s);
}

TEST(PrefetchModel, ClosedFormMatchesTheSearch) {
    const std::uint32_t cs[] = {
        0,   1,   2,   3,    4,    5,    6,           7,           8,           9,          10, 11,
        12,  13,  16,  17,   18,   19,   25,          31,          33,          40,         64, 65,
        100, 255, 256, 1000, 2041, 2042, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    const std::uint32_t waits[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 255};
    const std::uint32_t pcs[] = {0x08000100, 0x09FFFFFE, 0x0A000102, 0x0C000200,
                                 0x0D0000F0, 0x07FFFFFE, 0x0E000000, 0x03000100};
    // Heads around the fetch position: buffered 0 to 7, odd, behind it, far away.
    const std::int32_t heads[] = {-2, -1, 0, 1, 2, 3, 4, 6, 8, 10, 12, 14, 15, 16, 17, 18, 40};
    std::uint64_t compared = 0;
    for (std::uint32_t enabled : {0u, 1u})
        for (std::uint32_t pc : pcs)
            for (std::uint32_t thumb : {0u, 1u})
                for (std::uint32_t s : waits)
                    for (std::uint32_t n : {0u, 2u, 4u, 8u, 255u})
                        for (std::int32_t h : heads)
                            for (std::uint32_t c : cs) {
                                RuntimeWaitTable want{}, got{};
                                want.prefetch_enabled = got.prefetch_enabled = enabled;
                                const std::uint32_t r = (pc >> 24) & 15u;
                                want.s16[r] = got.s16[r] = static_cast<std::uint8_t>(s);
                                want.n16[r] = got.n16[r] = static_cast<std::uint8_t>(n);
                                want.prefetch_head = got.prefetch_head =
                                    pc + (thumb ? 4u : 8u) + static_cast<std::uint32_t>(h);
                                const std::uint32_t w = prefetch_by_search(want, c, pc, thumb);
                                const std::uint32_t g =
                                    runtime_waits_prefetch_adjust(&got, c, pc, thumb);
                                ASSERT_EQ(g, w)
                                    << std::hex << "c " << c << " s " << s << " n " << n << " head "
                                    << h << " pc " << pc << " thumb " << thumb << " on " << enabled;
                                ASSERT_EQ(got.prefetch_head, want.prefetch_head)
                                    << std::hex << "c " << c << " s " << s << " head " << h
                                    << " pc " << pc << " thumb " << thumb;
                                ++compared;
                            }
    EXPECT_GT(compared, 0u);
}

// A fast run's access to RAM, on its copies of the wait entries: the cycles
// and prefetch correction of the bound tables' functions.
TEST_F(RamView, FastRunCopiesGiveTheTablesCycles) {
    for (std::uint16_t waitcnt : {std::uint16_t{0x4317}, std::uint16_t{0x0014},
                                  std::uint16_t{0x4014}, std::uint16_t{0x5B5B}}) {
        bus->write16(0x04000204, waitcnt);
        const RuntimeWaitTable& w = g_runtime_waits;
        for (std::uint32_t pc : {0x08000120u, 0x0A000F00u, 0x0C000002u})
            for (std::uint32_t c : {1u, 2u, 3u, 6u, 7u, 12u, 30u}) {
                const std::uint32_t r = pc >> 24;
                g_runtime_waits.prefetch_head = pc + 6u;
                const std::uint32_t want = runtime_prefetch_adjust(c, 0x02000000, pc, 1u);
                const std::uint32_t want_head = g_runtime_waits.prefetch_head;
                g_runtime_waits.prefetch_head = pc + 6u;
                EXPECT_EQ(
                    runtime_prefetch_adjust_ram(c, pc, 1u, w.prefetch_enabled, w.s16[r], w.n16[r]),
                    want)
                    << std::hex << waitcnt << " " << pc << " " << c;
                EXPECT_EQ(g_runtime_waits.prefetch_head, want_head) << std::hex << waitcnt;
            }
        EXPECT_EQ(g_runtime_ram_word_max, runtime_ram_cycles_max());
    }
}

// Where runtime_ram_fast_ok lets a store inline, the direct store leaves what
// the bus function leaves; stores over code that has run, with an observer
// or outside one array, stay with the bus.
TEST_F(RamView, FastOkStoresMatchTheBusFunctions) {
    // Code has run in EWRAM's second page and IWRAM's third.
    const std::uint32_t marked[] = {0x40u >> 6, (gba::kEwramSize + 0x80u) >> 6};
    for (std::uint32_t page : marked)
        bus->mark_code_page(page);
    struct Case {
        std::uint32_t addr, width;
        bool load, ok;
    };
    const Case cases[] = {
        {0x0200003C, 4, false, true},   {0x02000040, 4, false, false},
        {0x0200007E, 2, false, false},  {0x02000080, 1, false, true},
        {0x02000030, 20, false, false}, {0x02000000, 64, false, true},
        {0x02000044, 60, false, false}, {0x02000040, 4, true, true},
        {0x0203FFFC, 4, false, true},   {0x0203FFF8, 12, false, false},
        {0x02FC0010, 4, false, true},   {0x0300007C, 4, false, true},
        {0x03000080, 4, false, false},  {0x030000BC, 4, false, false},
        {0x030000C0, 8, false, true},   {0x03FF80BE, 2, false, false},
        {0x03007FFC, 4, false, true},   {0x03007FF8, 16, false, false},
        {0x05000000, 4, false, false},  {0x06000000, 4, true, false},
        {0x08000000, 4, true, false},   {0x01000000, 4, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runtime_ram_fast_ok(c.addr, c.width, c.load ? 1u : 0u) != 0, c.ok)
            << std::hex << c.addr << " width " << c.width << " load " << c.load;

    std::uint32_t inline_stores = 0;
    for (std::uint32_t addr : {0x02000000u, 0x0200003Eu, 0x02000041u, 0x0203FFFFu, 0x02FC1003u,
                               0x03000000u, 0x03000081u, 0x03007FFEu, 0x03FF8005u})
        for (unsigned width : {1u, 2u, 4u})
            if (runtime_ram_fast_ok(addr & ~(width - 1u), width, 0u) != 0) {
                ++inline_stores;
                expect_store_like_the_bus(*this, StoreForm::Direct, addr, width);
            }
    EXPECT_GT(inline_stores, 10u);

    VetoAll veto;
    bus->observer = &veto;
    EXPECT_EQ(runtime_ram_fast_ok(0x02000000, 4, 0), 0);
    EXPECT_EQ(runtime_ram_fast_ok(0x02000000, 4, 1), 1) << "an observer sees stores only";
    bus->observer = nullptr;
    g_runtime_read_hook = replace_with_five;
    EXPECT_EQ(runtime_ram_fast_ok(0x02000000, 4, 1), 0);
    EXPECT_EQ(runtime_ram_fast_ok(0x02000000, 4, 0), 1);
    g_runtime_read_hook = nullptr;
}

// A fast run tests the run-wide half of the RAM test once (runtime_ram_run_ok)
// and the region, bounds and code pages per access: together what
// runtime_ram_fast_ok answers, with a read hook, an observer or both.
TEST_F(RamView, RunWideTestAndPerAccessTestMakeTheWholeOne) {
    bus->mark_code_page(0); // code has run in EWRAM's first 64 bytes
    VetoAll veto;
    const std::uint32_t addrs[] = {0x02000000, 0x02000040, 0x0203FFFC, 0x03007FFC,
                                   0x03008000, 0x05000000, 0x08000000};
    for (int installed = 0; installed < 4; ++installed) {
        g_runtime_read_hook = (installed & 1) != 0 ? replace_with_five : nullptr;
        bus->observer = (installed & 2) != 0 ? &veto : nullptr;
        const std::uint32_t run_ok = runtime_ram_run_ok();
        // Stores: the IWRAM bit too, as no code has run there.
        EXPECT_EQ(run_ok, ((installed & 1) == 0 ? 1u : 0u) | ((installed & 2) == 0 ? 10u : 0u));
        for (std::uint32_t addr : addrs)
            for (std::uint32_t width : {1u, 2u, 4u, 8u})
                for (std::uint32_t ld : {0u, 1u})
                    EXPECT_EQ(runtime_ram_fast_in(addr, width, ld, run_ok),
                              runtime_ram_fast_ok(addr, width, ld))
                        << std::hex << addr << " width " << width << " load " << ld << " installed "
                        << installed;
    }
    g_runtime_read_hook = nullptr;
    bus->observer = nullptr;
    runtime_attach_bus(nullptr);
    EXPECT_EQ(runtime_ram_run_ok(), 0u) << "no bus: every access takes the call";
    runtime_attach_bus(bus.get());
}

// The region bits beside the pages, for a page at each edge of both arrays
// and of video memory: the mark lands in its own region's bit, a store over
// the page stays with the bus while one beside it (the other array too) may
// go inline, and with an observer no region lets a store go inline.
TEST_F(RamView, RegionBitsOfPagesAtTheEdges) {
    struct Case {
        const char* name;
        std::uint32_t page_at;      // an address in the marked page
        std::uint32_t regions;      // the bus's summary afterwards
        std::uint32_t over, beside; // a word store over the page and beside it
        std::uint32_t block;        // a 64-byte block store over the page's edge
    };
    const Case cases[] = {
        {"first EWRAM page", 0x02000000, 1u, 0x02000000, 0x02000040, 0x02000020},
        {"last EWRAM page", 0x0203FFC0, 1u, 0x0203FFFC, 0x0203FFBC, 0x0203FFA0},
        {"first IWRAM page", 0x03000000, 2u, 0x03000000, 0x03000040, 0x03000020},
        {"last IWRAM page", 0x03007FC0, 2u, 0x03FFFFFC, 0x03007FBC, 0x03007FA0},
        {"first VRAM page (its stores read the pages)", 0x06000000, 0u, 0x02000000, 0x03000000,
         0x02000020},
    };
    VetoAll veto;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus->clear_code_pages();
        EXPECT_EQ(bus->code_regions, 0u);
        bus->mark_code_page(gba::GbaBus::code_page_of(c.page_at));
        EXPECT_EQ(bus->code_regions, c.regions);
        std::uint32_t run_ok = runtime_ram_run_ok();
        EXPECT_EQ(runtime_ram_fast_in(c.over, 4u, 0u, run_ok) != 0, c.regions == 0u);
        EXPECT_NE(runtime_ram_fast_in(c.beside, 4u, 0u, run_ok), 0);
        EXPECT_EQ(runtime_ram_fast_in(c.block, 64u, 0u, run_ok) != 0, c.regions == 0u);
        // The other array.
        const std::uint32_t other = (c.over >> 24) == 2u ? 0x03000100u : 0x02000100u;
        EXPECT_NE(runtime_ram_fast_in(other, 4u, 0u, run_ok), 0);
        bus->observer = &veto;
        run_ok = runtime_ram_run_ok();
        for (std::uint32_t addr : {c.beside, other})
            EXPECT_EQ(runtime_ram_fast_in(addr, 4u, 0u, run_ok), 0) << std::hex << addr;
        bus->observer = nullptr;
    }
}

// A fast run's copy of the prefetch flag folds in the probe mode: its memo
// step gives the plain step's correction and head with prefetch on or off, in
// a probe or not.
TEST_F(RamView, RunFlagCarriesTheProbeMode) {
    for (std::uint16_t waitcnt : {std::uint16_t{0x4317}, std::uint16_t{0x0317}})
        for (std::uint32_t probe : {0u, 1u}) {
            bus->write16(0x04000204, waitcnt);
            g_runtime_speculative = probe;
            const RuntimeWaitTable& w = g_runtime_waits;
            const std::uint32_t pc = 0x08000130, s = w.s16[8], n = w.n16[8];
            g_runtime_waits.prefetch_head = 0x08000100;
            std::uint32_t want[3], want_head[3];
            for (int pass = 0; pass < 3; ++pass) {
                want[pass] = runtime_prefetch_adjust_ram(3, pc, 1u, w.prefetch_enabled, s, n);
                want_head[pass] = g_runtime_waits.prefetch_head;
            }
            g_runtime_waits.prefetch_head = 0x08000100;
            const std::uint32_t wpf = runtime_prefetch_run_flag();
            std::uint32_t _pm_c = 0u, _pm_h = 0u, _pm_o = 0u, _pm_r = 0u;
            for (int pass = 0; pass < 3; ++pass) {
                std::uint32_t got = 0;
                RUNTIME_PREFETCH_RAM_MEMO(got, 3u, pc, 1u, wpf, s, n, _pm);
                EXPECT_EQ(got, want[pass]) << std::hex << waitcnt << " probe " << probe;
                EXPECT_EQ(g_runtime_waits.prefetch_head, want_head[pass])
                    << std::hex << waitcnt << " probe " << probe;
            }
        }
    g_runtime_speculative = 0;
}

// A fast run's loads: the whole exec context at its first, the pc alone at the
// others (runtime_ram_run_context), leave what the bus function leaves after
// each, whatever the context was before the run.
TEST_F(RamView, RunLoadsLeaveTheBusFunctionsContext) {
    const std::uint32_t pcs[] = {0x08000120, 0x08000124, 0x0800012A, 0x08000124};
    for (std::uint32_t thumb : {0u, 1u}) {
        g_cpu.cpsr = thumb != 0 ? (g_cpu.cpsr | CPSR_T_BIT) : (g_cpu.cpsr & ~CPSR_T_BIT);
        for (std::uint32_t addr : {0x02000010u, 0x03000101u}) {
            bus->set_exec_context(0x100, thumb == 0);
            std::uint32_t want[4];
            Machine after_call[4];
            for (int i = 0; i < 4; ++i) {
                g_cpu.R[15] = pcs[i];
                want[i] = bus_read_u32(addr & ~3u) ^ bus_read_u16(addr & ~1u) ^ bus_read_u8(addr);
                after_call[i] = machine();
            }
            bus->set_exec_context(0x100, thumb == 0);
            std::uint32_t whole = 1u;
            for (int i = 0; i < 4; ++i) {
                g_cpu.R[15] = pcs[i];
                runtime_ram_run_context(pcs[i], whole);
                whole = 0u;
                EXPECT_EQ(runtime_ram_at_u32(runtime_ram_at(addr & ~3u, 4u)) ^
                              runtime_ram_at_u16(runtime_ram_at(addr & ~1u, 2u)) ^
                              runtime_ram_at_u8(runtime_ram_at(addr, 1u)),
                          want[i]);
                expect_same(machine(), after_call[i], pcs[i]);
            }
        }
    }
}

// A loop's access site with its prefetch memo against the plain step, pass by
// pass, for several wait settings: the site alone (the memo settles), with a
// second site that moves the head between passes, with costs that alternate
// (EWRAM and IWRAM), and across a wait change in the loop after which the run
// clears the memo as it reloads its copies.
TEST_F(RamView, PrefetchMemoMatchesThePlainStepPassByPass) {
    struct Loop {
        const char* name;
        std::uint32_t other_pc; // 0: no second site
        std::uint32_t c_even, c_odd;
        int change_at; // pass of a WAITCNT change, -1 none
    };
    const Loop loops[] = {
        {"alone", 0, 3, 3, -1},
        {"second site", 0x08000140, 3, 3, -1},
        {"alternating cost", 0, 3, 1, -1},
        {"wait change", 0, 7, 7, 5},
        {"wait change, second site", 0x0800013C, 2, 9, 4},
    };
    for (std::uint16_t waitcnt :
         {std::uint16_t{0x4317}, std::uint16_t{0x4014}, std::uint16_t{0x4000},
          std::uint16_t{0x5B5B}, std::uint16_t{0x0014}})
        for (const Loop& loop : loops) {
            const std::uint32_t pc = 0x08000130;
            const std::uint32_t start_head = 0x08000100;
            // Plain: the step as a run without the memo makes it.
            bus->write16(0x04000204, waitcnt);
            g_runtime_waits.prefetch_head = start_head;
            std::uint32_t want[12], want_head[12];
            for (int pass = 0; pass < 12; ++pass) {
                if (pass == loop.change_at)
                    bus->write16(0x04000204, static_cast<std::uint16_t>(waitcnt ^ 0x0018));
                const RuntimeWaitTable& w = g_runtime_waits;
                const std::uint32_t c = (pass & 1) != 0 ? loop.c_odd : loop.c_even;
                want[pass] =
                    runtime_prefetch_adjust_ram(c, pc, 1u, w.prefetch_enabled, w.s16[8], w.n16[8]);
                if (loop.other_pc != 0)
                    runtime_prefetch_adjust_ram(2, loop.other_pc, 1u, w.prefetch_enabled, w.s16[8],
                                                w.n16[8]);
                want_head[pass] = g_runtime_waits.prefetch_head;
            }
            // With the memo, on copies that are loaded at the head and again
            // (with the memo cleared) after the change.
            bus->write16(0x04000204, waitcnt);
            g_runtime_waits.prefetch_head = start_head;
            std::uint32_t wpf = g_runtime_waits.prefetch_enabled, s = g_runtime_waits.s16[8],
                          n = g_runtime_waits.n16[8];
            std::uint32_t _pm_c = 0u, _pm_h = 0u, _pm_o = 0u, _pm_r = 0u;
            for (int pass = 0; pass < 12; ++pass) {
                if (pass == loop.change_at) {
                    bus->write16(0x04000204, static_cast<std::uint16_t>(waitcnt ^ 0x0018));
                    wpf = g_runtime_waits.prefetch_enabled;
                    s = g_runtime_waits.s16[8];
                    n = g_runtime_waits.n16[8];
                    _pm_c = 0u;
                }
                const std::uint32_t c = (pass & 1) != 0 ? loop.c_odd : loop.c_even;
                std::uint32_t got = 0;
                RUNTIME_PREFETCH_RAM_MEMO(got, c, pc, 1u, wpf, s, n, _pm);
                if (loop.other_pc != 0)
                    runtime_prefetch_adjust_ram(2, loop.other_pc, 1u, wpf, s, n);
                EXPECT_EQ(got, want[pass])
                    << loop.name << " waitcnt " << std::hex << waitcnt << " pass " << pass;
                EXPECT_EQ(g_runtime_waits.prefetch_head, want_head[pass])
                    << loop.name << " waitcnt " << std::hex << waitcnt << " pass " << pass;
            }
        }
}

} // namespace
