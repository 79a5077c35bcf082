// The shadow renders inside the block mixer: once built it allocates nothing,
// through syncs, window evaluations and a loss of trust with its message.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "driver_image.hpp"
#include "gba/apu/mp2k/shadow_mixer.hpp"
#include "support/alloc_counter.hpp"

namespace {

TEST(Mp2kShadowAlloc, RenderingAllocatesNothing) {
    gba::test::DriverImage img;
    img.driver();
    img.put8(gba::test::kInfo + 5, 40); // reverb on
    std::vector<std::uint8_t> data(200);
    for (std::size_t k = 0; k < data.size(); ++k)
        data[k] = static_cast<std::uint8_t>(k * 5);
    img.wave(0x08000100, 200, 0, true, data);
    img.wave(0x08001000, 200, 0, true, data);
    img.channel(0, 0x80, 0x00, 0x08000100, 0);
    img.channel(1, 0x80, 0x20, 0x08001000, 0); // DPCM
    const gba::Mp2kGuestMemory memory = img.memory();
    auto m = std::make_unique<gba::Mp2kShadowMixer>();
    m->set_candidates({{0, gba::test::kInfo}});
    // Trusted with two strikes: the first bad window loses trust.
    m->verifier.trusted = 1;
    m->verifier.strikes = 2;

    const long before = halvane::test::allocation_count();
    bool lost = false;
    for (std::uint32_t t = 0; t < 3 * 65536; ++t) {
        if (t % 1092 == 0)
            m->sync(memory, t, gba::test::kInfo);
        m->render_sample(memory, t % 2 ? 100 : -100, 0);
        lost = lost || !m->reason.empty();
    }
    EXPECT_EQ(halvane::test::allocation_count(), before);
    EXPECT_TRUE(lost);
    EXPECT_EQ(m->verifier.trusted, 0);
}

} // namespace
