// Plugin clips and the plugin stream, mixed into the game's samples.
#include "gba/host_mixer.hpp"

#include <algorithm>
#include <new>
#include <random>

namespace gba {
namespace {

// Clip samples are freed by this object's destructor at process exit.
constinit HostMixer g_mixer;

HostMixerDrawFn g_test_draw = nullptr;
void* g_test_draw_user = nullptr;
bool g_test_draw_fail = false;

constexpr std::size_t kChunk = 1024;
// Holds a held frame in front of up to kChunk pulled ones.
std::int16_t g_scratch[kChunk + 1];

constexpr HostMixerVoice kFreeVoice{};

void free_voices() {
    for (auto& v : g_mixer.voices)
        v = kFreeVoice;
    g_mixer.steal_index = 0;
}

// The stream stays open and enabled with its volume. Phase 0 also makes mix_stream ignore the held
// frame, so a restart begins with a fresh one.
void stop_stream_playback() {
    g_mixer.stream_playing = 0;
    g_mixer.stream_phase = 0;
}

// Skips 0 on wrapping, because 0 is what host_mixer_reset leaves in stream_epoch.
void advance_epoch() {
    g_mixer.epoch = g_mixer.epoch == 0xFFFFFFFFu ? 1 : g_mixer.epoch + 1;
}

// Clip ids are slot numbers plus one, which keeps 0 free to mean failure.
bool clip_usable(std::uint32_t id) {
    return id >= 1 && id <= kHostMixerClips && !g_mixer.clips[id - 1].samples.empty();
}

bool stream_id_matches(std::uint64_t id) {
    return id != 0 && id == g_mixer.stream_id && g_mixer.stream_callback != nullptr;
}

std::uint32_t clamp_volume(std::int32_t volume) {
    return static_cast<std::uint32_t>(std::clamp<std::int32_t>(volume, 0, 200));
}

// Refusing the open id and the remembered closed ones keeps an old handle from matching a new
// stream. Unused entries of closed_ids hold 0, which the first test already refuses.
bool id_acceptable(std::uint64_t id) {
    if (id <= 0xFFFF || id == g_mixer.stream_id)
        return false;
    for (std::uint64_t closed : g_mixer.closed_ids)
        if (closed == id)
            return false;
    return true;
}

// Quarter samples of the source per output sample.
std::uint32_t phase_step(std::uint32_t rate_hz) {
    // Sources run at 65,536 Hz, so 4 quarters advance one source sample per output. At 32,768 Hz
    // each output skips ahead two; at 262,144 Hz four outputs share one.
    switch (rate_hz) {
    case 32768:
        return 8;
    case 131072:
        return 2;
    case 262144:
        return 1;
    default:
        return 4;
    }
}

void mix_voice(HostMixerVoice& v, std::int32_t* acc, std::size_t c, std::uint32_t step) {
    if (v.clip < 1 || v.clip > kHostMixerClips) {
        v = kFreeVoice;
        return;
    }
    const HostMixerClip& clip = g_mixer.clips[v.clip - 1];
    const std::size_t len = clip.samples.size();
    // The clip may have been disabled since the voice started, so this is checked again for each
    // chunk.
    if (len == 0 || !clip.enabled || v.position >= len) {
        v = kFreeVoice;
        return;
    }
    const std::int16_t* pcm = clip.samples.data();
    const std::int32_t volume = static_cast<std::int32_t>(v.volume);
    std::size_t pos = v.position;
    std::uint32_t phase = v.phase;
    for (std::size_t i = 0; i < c; ++i) {
        acc[i] += volume * pcm[pos] / 100;
        phase += step;
        // Whole samples move the position and the remainder stays in phase: with step 1 the phase
        // runs 1, 2, 3, then wraps to 0 as pos moves by one.
        pos += phase >> 2;
        phase &= 3;
        if (pos >= len) {
            if (!v.loop) {
                v = kFreeVoice;
                return;
            }
            // A remainder rather than one subtraction, since a step can pass the end of a short
            // loop more than once: length 1 at step 8 reaches 2 and must return to 0.
            pos %= len;
        }
    }
    v.position = static_cast<std::uint32_t>(pos);
    v.phase = static_cast<std::uint8_t>(phase);
}

// Pulls the frames this chunk consumes and adds them; the last frame of a
// chunk that ends inside it is held for the next one.
void mix_stream(std::int32_t* acc, std::size_t c, std::uint32_t step) {
    HostMixer& m = g_mixer;
    if (!m.stream_playing || !m.stream_enabled || m.stream_callback == nullptr)
        return;
    // For 3 outputs at step 2 from phase 0, span is 6 and 2 frames are pulled; outputs use frames
    // 0, 0, 1 and phase ends at 2. The next 3 start with the held frame, pull 1 more and end at
    // phase 0. When the held frame covers the whole chunk, wanted is 0 and the callback is still
    // called.
    const std::uint32_t start = m.stream_phase;
    const std::size_t held = start > 0 ? 1 : 0;
    const std::size_t span = start + c * step;
    const std::size_t wanted = (span + 3) / 4 - held;
    // Cleared first, so a callback that reports frames it did not write adds silence instead of
    // older sound.
    std::fill(g_scratch, g_scratch + kChunk + 1, std::int16_t{0});
    g_scratch[0] = m.stream_hold;
    std::int16_t* out = g_scratch + held;
    const std::size_t got = m.stream_callback(m.stream_user, out, wanted);
    // A count above the request cannot be used as a length, so the stream stops and adds nothing
    // for this chunk.
    if (got > wanted) {
        stop_stream_playback();
        return;
    }
    const std::size_t valid = held + got;
    const std::int32_t volume = static_cast<std::int32_t>(m.stream_volume);
    for (std::size_t i = 0; i < c; ++i) {
        const std::size_t frame = (start + i * step) >> 2;
        if (frame >= valid)
            break;
        acc[i] += volume * g_scratch[frame] / 100;
    }
    // A short answer ends playback after the frames that did arrive are mixed. The stream stays
    // open, and setting its volume starts it again.
    if (got < wanted) {
        stop_stream_playback();
        return;
    }
    m.stream_phase = static_cast<std::uint8_t>(span & 3);
    // A phase above 0 means the last frame is only partly used, and the callback will not deliver
    // it again.
    if (m.stream_phase > 0)
        m.stream_hold = g_scratch[valid - 1];
}

void mix_chunk(std::int16_t* samples, std::size_t c, std::uint32_t step) {
    // Sums stay in 32 bits and are clamped once at the end, so loud parts that cancel do not clip
    // early. The game at 100 percent plus eight voices and the stream at 200 reach at most 19 x
    // 32,768 = 622,592.
    std::int32_t acc[kChunk];
    const std::int32_t game = static_cast<std::int32_t>(g_mixer.game_volume);
    for (std::size_t i = 0; i < c; ++i)
        acc[i] = game * samples[i] / 100;
    for (auto& v : g_mixer.voices)
        if (v.clip != 0)
            mix_voice(v, acc, c, step);
    mix_stream(acc, c, step);
    for (std::size_t i = 0; i < c; ++i)
        samples[i] = static_cast<std::int16_t>(std::clamp(acc[i], -32768, 32767));
}

} // namespace

void host_mixer_mix(std::int16_t* samples, std::size_t count, std::uint32_t rate_hz) {
    if (samples == nullptr || count == 0)
        return;
    const std::uint32_t step = phase_step(rate_hz);
    // The stream is never asked for more frames than the scratch holds.
    const std::size_t chunk = step > 4 ? kChunk * 4 / step : kChunk;
    // Voices and the stream carry position and phase across chunks, so the split does not change
    // the sound. At step 8 a chunk is 512 samples, which takes up to 1,024 new stream frames.
    for (std::size_t done = 0; done < count;) {
        const std::size_t c = std::min(chunk, count - done);
        mix_chunk(samples + done, c, step);
        done += c;
    }
}

// Calls may nest; only the outermost starts a new epoch, so a stream opened in an inner call can
// still be reopened before the outer one ends.
void host_mixer_begin_plugin_call() {
    if (g_mixer.plugin_call_depth++ == 0)
        advance_epoch();
}

void host_mixer_end_plugin_call() {
    // host_mixer_reset may have cleared the depth inside a call, and the late end must not wrap it
    // below 0.
    if (g_mixer.plugin_call_depth > 0)
        --g_mixer.plugin_call_depth;
}

void host_mixer_reset_voices() {
    free_voices();
    stop_stream_playback();
    g_mixer.game_volume = 100;
}

void host_mixer_reset() {
    HostMixer& m = g_mixer;
    free_voices();
    for (auto& clip : m.clips)
        clip.enabled = 0;
    // The closed id goes into a ring of 64, so the 65th closing overwrites the oldest entry.
    if (m.stream_id != 0) {
        m.closed_ids[m.closed_index % kHostMixerClosedIds] = m.stream_id;
        m.closed_index = (m.closed_index + 1) % kHostMixerClosedIds;
    }
    m.stream_id = 0;
    m.stream_callback = nullptr;
    m.stream_user = nullptr;
    m.stream_epoch = 0;
    m.stream_volume = 100;
    m.stream_enabled = 0;
    stop_stream_playback();
    m.game_volume = 100;
    // With the depth at 0, opening a stream is refused until the next plugin call begins.
    m.plugin_call_depth = 0;
    advance_epoch();
}

// The random device can throw when created or read; that ends in 0, as do 32 unacceptable draws in
// a row.
std::uint64_t host_mixer_new_session_id() {
    try {
        if (g_test_draw_fail)
            return 0;
        std::random_device device("default");
        auto draw = [&]() -> std::uint64_t {
            return g_test_draw != nullptr ? g_test_draw(g_test_draw_user)
                                          : static_cast<std::uint32_t>(device());
        };
        for (int attempt = 0; attempt < 32; ++attempt) {
            // Drawn in its own statement to fix the order: draws of 1 and then 2 give 0x100000002.
            const std::uint64_t high = draw();
            const std::uint64_t id = high << 32 | draw();
            if (id_acceptable(id))
                return id;
        }
    } catch (...) {
    }
    return 0;
}

const HostMixer& host_mixer_state() {
    return g_mixer;
}

void host_mixer_reset_for_tests() {
    // Rebuilding in place frees the clip samples and keeps the object at the address
    // host_mixer_state hands out.
    g_mixer.~HostMixer();
    new (&g_mixer) HostMixer{};
    g_test_draw = nullptr;
    g_test_draw_user = nullptr;
    g_test_draw_fail = false;
}

void host_mixer_set_draws_for_tests(HostMixerDrawFn draw, void* user, bool fail) {
    g_test_draw = draw;
    g_test_draw_user = user;
    g_test_draw_fail = fail;
}

} // namespace gba

// The plugin interface. Nothing here throws into a plugin.
extern "C" {

uint32_t gba_mod_audio_register_clip(const int16_t* pcm, uint32_t frames, int32_t format) {
    using namespace gba;
    if (pcm == nullptr || frames == 0 || format != GBA_MOD_AUDIO_FORMAT_MONO16_65536)
        return 0;
    // A slot is taken once it holds samples, and disabling or host_mixer_reset does not empty it,
    // so repeated registrations use up the 64 slots.
    for (std::uint32_t k = 0; k < kHostMixerClips; ++k) {
        HostMixerClip& clip = g_mixer.clips[k];
        if (!clip.samples.empty())
            continue;
        try {
            // The samples are copied, so the caller may release its buffer afterwards. If memory
            // runs out, the slot stays free.
            clip.samples.assign(pcm, pcm + frames);
        } catch (...) {
            clip.samples.clear();
            return 0;
        }
        // A new clip cannot be played until it is enabled.
        clip.enabled = 0;
        return k + 1;
    }
    return 0;
}

int gba_mod_audio_set_clip_enabled(uint32_t clip, bool on) {
    using namespace gba;
    if (!clip_usable(clip))
        return 0;
    g_mixer.clips[clip - 1].enabled = on ? 1 : 0;
    if (!on)
        gba_mod_audio_stop_clip(clip);
    return 1;
}

int gba_mod_audio_play_clip(uint32_t clip, int32_t volume, bool loop) {
    using namespace gba;
    if (!clip_usable(clip) || !g_mixer.clips[clip - 1].enabled)
        return 0;
    HostMixerVoice* voice = nullptr;
    for (auto& v : g_mixer.voices)
        if (v.clip == 0) {
            voice = &v;
            break;
        }
    // With all voices busy they are replaced in turn, not by age or volume: from index 0 the next
    // sound takes voice 0 and the one after it voice 1.
    if (voice == nullptr) {
        voice = &g_mixer.voices[g_mixer.steal_index];
        g_mixer.steal_index = (g_mixer.steal_index + 1) % kHostMixerVoices;
    }
    *voice =
        HostMixerVoice{clip, 0, clamp_volume(volume), static_cast<std::uint8_t>(loop ? 1 : 0), 0};
    return 1;
}

void gba_mod_audio_stop_clip(uint32_t clip) {
    using namespace gba;
    for (auto& v : g_mixer.voices)
        if (v.clip == clip && clip != 0)
            v = kFreeVoice;
}

void gba_mod_audio_stop_all(void) {
    using namespace gba;
    free_voices();
    stop_stream_playback();
}

uint64_t gba_mod_audio_open_stream(HostMixerStreamFn callback, void* user) {
    using namespace gba;
    HostMixer& m = g_mixer;
    if (callback == nullptr || m.plugin_call_depth == 0)
        return 0;
    if (m.stream_id != 0) {
        // Within the epoch that opened it, a second open swaps the callback and keeps the id; from
        // a later plugin call it is refused.
        if (m.stream_epoch != m.epoch)
            return 0;
        m.stream_callback = callback;
        m.stream_user = user;
        m.stream_enabled = 0;
        stop_stream_playback();
        m.stream_volume = 100;
        return m.stream_id;
    }
    // Defaults are restored before the id is drawn, so a failed draw leaves the stream closed with
    // nothing playing.
    m.stream_callback = nullptr;
    m.stream_user = nullptr;
    m.stream_volume = 100;
    m.stream_enabled = 0;
    stop_stream_playback();
    m.game_volume = 100;
    const std::uint64_t id = host_mixer_new_session_id();
    if (id == 0)
        return 0;
    m.stream_id = id;
    m.stream_epoch = m.epoch;
    m.stream_callback = callback;
    m.stream_user = user;
    return id;
}

int gba_mod_audio_set_stream_enabled(uint64_t id, bool on) {
    using namespace gba;
    if (!stream_id_matches(id))
        return 0;
    // Enabling alone plays nothing; playback begins with gba_mod_audio_set_stream_volume.
    g_mixer.stream_enabled = on ? 1 : 0;
    if (!on)
        stop_stream_playback();
    return 1;
}

int gba_mod_audio_set_stream_volume(uint64_t id, int32_t volume) {
    using namespace gba;
    if (!stream_id_matches(id) || !g_mixer.stream_enabled)
        return 0;
    g_mixer.stream_volume = clamp_volume(volume);
    // Setting the volume also starts or resumes playback, even at volume 0, where frames are still
    // pulled.
    g_mixer.stream_playing = 1;
    return 1;
}

int gba_mod_audio_stop_stream(uint64_t id) {
    using namespace gba;
    if (!stream_id_matches(id))
        return 0;
    stop_stream_playback();
    return 1;
}

int gba_mod_audio_set_game_volume(uint64_t id, uint32_t volume) {
    using namespace gba;
    // Values above 100 are refused, not clamped as clip and stream volumes are, and an open
    // stream's id is needed.
    if (!stream_id_matches(id) || volume > 100)
        return 0;
    g_mixer.game_volume = volume;
    return 1;
}

} // extern "C"
