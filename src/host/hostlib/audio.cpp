// Audio streams, one SDL2 device each, opened at exactly the stream's rate and
// format. Every change to what the device thread reads is made under SDL's
// device lock, which SDL also holds around each callback.
#include "host/hostlib/context.hpp"
#include "host/hostlib/hostlib.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace hostlib {

// State shared by the caller's thread and SDL's device thread, which receives its address as user
// data. It must therefore outlive the device.
struct AudioStreamState {
    SDL_AudioDeviceID device = 0;
    unsigned frame_bytes = 0;
    unsigned char silence = 0;
    bool playing = false;
    AudioCallback callback = nullptr;
    // Frames queued by UpdateAudioStream, for streams without a callback.
    std::vector<unsigned char> ring;
    // Byte offset of the oldest queued data and the number of bytes queued. The write position is
    // derived from both, and keeping a count tells a full ring from an empty one.
    size_t ring_read = 0, ring_used = 0;
};

namespace {

bool g_audio_ready = false;
int g_buffer_frames = 4096;
// Streams loaded and not yet unloaded. Handles are looked up here before their pointer is
// followed.
std::vector<AudioStreamState*> g_streams;

void report_unavailable() {
    std::fprintf(stderr, "hostlib: audio device unavailable: %s\n", SDL_GetError());
}

// Runs on the device thread and must fill all `length` bytes, since SDL2 does not clear the buffer
// beforehand.
void SDLCALL on_audio(void* user, Uint8* out, int length) {
    auto* s = static_cast<AudioStreamState*>(user);
    const size_t bytes = static_cast<size_t>(length);
    if (!s->playing) {
        std::memset(out, s->silence, bytes);
        return;
    }
    if (s->callback) {
        // User callbacks count frames, not bytes: 4096 bytes of 16-bit stereo, at 4 bytes a frame,
        // are 1024 frames.
        s->callback(out, static_cast<unsigned>(bytes / s->frame_bytes));
        return;
    }
    size_t done = 0;
    const size_t cap = s->ring.size();
    while (done < bytes && s->ring_used > 0) {
        // A run ends at the request, at the queued data or at the ring's end. With a capacity of
        // 100, read offset 90, 30 bytes queued and 25 wanted, it copies 10, wraps to 0, then
        // copies 15 and leaves 5 queued.
        const size_t run = std::min({bytes - done, s->ring_used, cap - s->ring_read});
        std::memcpy(out + done, s->ring.data() + s->ring_read, run);
        s->ring_read = (s->ring_read + run) % cap;
        s->ring_used -= run;
        done += run;
    }
    // An underrun is padded with the format's silence value, which is not zero for unsigned 8-bit
    // samples.
    std::memset(out + done, s->silence, bytes - done);
}

AudioStreamState* live(AudioStream stream) {
    auto it = std::find(g_streams.begin(), g_streams.end(), stream.buffer);
    return (stream.buffer && it != g_streams.end()) ? *it : nullptr;
}

// After this no callback of `s` runs, and none reaches the user's code.
void halt(AudioStreamState* s) {
    if (!s->device) {
        return;
    }
    // Taking the lock waits for a callback already in progress to finish.
    SDL_LockAudioDevice(s->device);
    s->playing = false;
    SDL_UnlockAudioDevice(s->device);
    SDL_PauseAudioDevice(s->device, 1);
}

void close_device(AudioStreamState* s) {
    halt(s);
    if (s->device) {
        SDL_CloseAudioDevice(s->device);
        // Zero marks the stream as deviceless, so later play and update calls return early and a
        // second close does nothing.
        s->device = 0;
    }
}

} // namespace

using detail::note_call;

void InitAudioDevice() {
    note_call();
    if (g_audio_ready) {
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        report_unavailable();
        return;
    }
    // Some drivers start without any device behind them: try one.
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    SDL_AudioDeviceID probe = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (probe == 0) {
        report_unavailable();
        // Undoes the successful init above, so a later call can start over.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_CloseAudioDevice(probe);
    g_audio_ready = true;
}

void CloseAudioDevice() {
    note_call();
    if (!g_audio_ready) {
        return;
    }
    // Only the devices go; the states stay registered until UnloadAudioStream frees them. A later
    // InitAudioDevice does not reopen their devices.
    for (AudioStreamState* s : g_streams) {
        close_device(s);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_audio_ready = false;
}

bool IsAudioDeviceReady() {
    note_call();
    return g_audio_ready;
}

void SetAudioStreamBufferSizeDefault(int frames) {
    note_call();
    // Applies to streams loaded from now on; zero or a negative count restores 4096.
    g_buffer_frames = frames > 0 ? frames : 4096;
}

AudioStream LoadAudioStream(unsigned int rate, unsigned int bits, unsigned int channels) {
    note_call();
    AudioStream stream{nullptr, 0, 0, 0};
    SDL_AudioFormat format = 0;
    switch (bits) {
    case 8:
        format = AUDIO_U8;
        break;
    case 16:
        format = AUDIO_S16SYS;
        break;
    case 32:
        format = AUDIO_F32SYS;
        break;
    default:
        return stream;
    }
    if (!g_audio_ready || rate == 0 || rate > 384000 || channels < 1 || channels > 8) {
        return stream;
    }
    auto* s = new AudioStreamState;
    s->frame_bytes = bits / 8 * channels;
    // Room for four device buffers: 4096 frames of 16-bit stereo make 4096 * 4 * 4 = 65536 bytes.
    s->ring.resize(static_cast<size_t>(g_buffer_frames) * 4 * s->frame_bytes);
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = format;
    want.channels = static_cast<Uint8>(channels);
    // The field is 16 bits wide, and 32768 is the largest power of two it holds.
    want.samples = static_cast<Uint16>(std::min(g_buffer_frames, 32768));
    want.callback = on_audio;
    want.userdata = s;
    SDL_AudioSpec got{};
    // With no changes allowed, SDL converts to the hardware's format itself, so the callback sees
    // the requested format and frame_bytes stays right.
    s->device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (s->device == 0) {
        report_unavailable();
        delete s;
        return stream;
    }
    // Can be set after opening because SDL opens devices paused: no callback runs before
    // PlayAudioStream.
    s->silence = got.silence;
    g_streams.push_back(s);
    return AudioStream{s, rate, bits, channels};
}

void UnloadAudioStream(AudioStream stream) {
    note_call();
    AudioStreamState* s = live(stream);
    if (!s) {
        return;
    }
    // The device closes before the state is freed, as its callback uses that state.
    close_device(s);
    g_streams.erase(std::find(g_streams.begin(), g_streams.end(), s));
    delete s;
}

bool IsAudioStreamValid(AudioStream stream) {
    note_call();
    return stream.buffer != nullptr && stream.sampleRate > 0 && stream.sampleSize > 0 &&
           stream.channels > 0;
}

void UpdateAudioStream(AudioStream stream, const void* data, int frames) {
    note_call();
    AudioStreamState* s = live(stream);
    if (!s || !s->device || !data || frames <= 0) {
        return;
    }
    const auto* in = static_cast<const unsigned char*>(data);
    const size_t cap = s->ring.size();
    SDL_LockAudioDevice(s->device);
    // What does not fit is dropped, not waited for: with 80 of 100 bytes queued, 20 of 30 new ones
    // are kept. The space is measured under the lock because the callback drains the ring.
    size_t bytes = std::min(static_cast<size_t>(frames) * s->frame_bytes, cap - s->ring_used);
    size_t at = (s->ring_read + s->ring_used) % cap;
    s->ring_used += bytes;
    while (bytes > 0) {
        const size_t run = std::min(bytes, cap - at);
        std::memcpy(s->ring.data() + at, in, run);
        in += run;
        bytes -= run;
        at = (at + run) % cap;
    }
    SDL_UnlockAudioDevice(s->device);
}

void PlayAudioStream(AudioStream stream) {
    note_call();
    AudioStreamState* s = live(stream);
    if (!s || !s->device) {
        return;
    }
    SDL_LockAudioDevice(s->device);
    // Set before the device is unpaused, so the first callback already delivers sound.
    s->playing = true;
    SDL_UnlockAudioDevice(s->device);
    SDL_PauseAudioDevice(s->device, 0);
}

void StopAudioStream(AudioStream stream) {
    note_call();
    if (AudioStreamState* s = live(stream)) {
        // Queued frames stay in the ring, and playing again continues with them.
        halt(s);
    }
}

void SetAudioStreamCallback(AudioStream stream, AudioCallback callback) {
    note_call();
    AudioStreamState* s = live(stream);
    if (!s || !s->device) {
        return;
    }
    SDL_LockAudioDevice(s->device);
    // Under the lock the pointer cannot change between the device thread's test and its call. Null
    // returns the stream to its ring.
    s->callback = callback;
    SDL_UnlockAudioDevice(s->device);
}

} // namespace hostlib
