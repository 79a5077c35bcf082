// The per-sample channel step with every PSG channel sounding at its fastest
// clock, at the lowest and the highest sample rate.
#include <benchmark/benchmark.h>

#include "gba/apu/apu.hpp"

namespace {

void step_all(benchmark::State& state, std::uint8_t bias_high) {
    gba::GbaApu apu;
    apu.write8(0x84, 0x80);
    apu.write8(0x89, bias_high);
    apu.write8(0x63, 0xF1);
    apu.write8(0x64, 0xFF);
    apu.write8(0x65, 0x87);
    apu.write8(0x69, 0xF1);
    apu.write8(0x6D, 0x87);
    apu.write8(0x70, 0xA0);
    apu.write8(0x73, 0x20);
    apu.write8(0x75, 0x87);
    apu.write8(0x79, 0xF1);
    apu.write8(0x7C, 0x00); // a shift-register clock every 32 cycles
    apu.write8(0x7D, 0x80);
    for (auto _ : state)
        benchmark::DoNotOptimize(apu.step_channels());
}

void BM_StepChannels512(benchmark::State& s) {
    step_all(s, 0x00);
}
void BM_StepChannels64(benchmark::State& s) {
    step_all(s, 0xC0);
}

} // namespace

BENCHMARK(BM_StepChannels512);
BENCHMARK(BM_StepChannels64);
BENCHMARK_MAIN();
