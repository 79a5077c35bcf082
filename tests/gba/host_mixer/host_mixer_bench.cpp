// The per-batch cost of the host mixer: 2,048 samples with every voice busy
// and the stream playing.
#include "gba/host_mixer.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A square wave that changes sign every 64 frames. It answers the full request each time, since a
// short answer would stop the stream and take its cost out of the measurement.
std::size_t tone(void*, std::int16_t* out, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = static_cast<std::int16_t>((i & 64) ? 4000 : -4000);
    return frames;
}

void BM_HostMixerFull(benchmark::State& state) {
    gba::host_mixer_reset_for_tests();
    std::vector<std::int16_t> pcm(4096);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(i * 7);
    const std::uint32_t clip = gba_mod_audio_register_clip(
        pcm.data(), static_cast<std::uint32_t>(pcm.size()), GBA_MOD_AUDIO_FORMAT_MONO16_65536);
    gba_mod_audio_set_clip_enabled(clip, true);
    // Looping keeps all eight voices busy however many batches are run; voices played once would
    // end and be freed.
    for (int v = 0; v < 8; ++v)
        gba_mod_audio_play_clip(clip, 60, true);
    // A stream can be opened only between these two calls, but it plays on after them.
    gba::host_mixer_begin_plugin_call();
    const std::uint64_t id = gba_mod_audio_open_stream(&tone, nullptr);
    gba::host_mixer_end_plugin_call();
    gba_mod_audio_set_stream_enabled(id, true);
    gba_mod_audio_set_stream_volume(id, 100);

    std::vector<std::int16_t> batch(2048, 1000);
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        gba::host_mixer_mix(batch.data(), batch.size(), rate);
        benchmark::DoNotOptimize(batch.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(batch.size()));
    gba::host_mixer_reset_for_tests();
}
// 65,536 takes one source frame per sample, 32,768 takes two, and 262,144 uses each frame for
// four.
BENCHMARK(BM_HostMixerFull)->Arg(65536)->Arg(32768)->Arg(262144);

} // namespace

BENCHMARK_MAIN();
