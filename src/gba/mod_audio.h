/* Sound that native plugins add to the game's own: clips on a few voices and
 * one streamed source. Every call runs on the guest thread; ids are clip ids
 * 1..64 and the 64-bit stream id; 1 means done, 0 refused. */
#ifndef HALVANE_GBA_MOD_AUDIO_H
#define HALVANE_GBA_MOD_AUDIO_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/* Clips and the stream: signed 16-bit mono at 65,536 Hz. */
#define GBA_MOD_AUDIO_FORMAT_MONO16_65536 0x10000

#ifdef __cplusplus
extern "C" {
#endif

/* Fills out with up to frames samples and answers how many it wrote. */
typedef size_t (*HostMixerStreamFn)(void* user, int16_t* out, size_t frames);

uint32_t gba_mod_audio_register_clip(const int16_t* pcm, uint32_t frames, int32_t format);
int gba_mod_audio_set_clip_enabled(uint32_t clip, bool on);
int gba_mod_audio_play_clip(uint32_t clip, int32_t volume, bool loop);
void gba_mod_audio_stop_clip(uint32_t clip);
void gba_mod_audio_stop_all(void);

uint64_t gba_mod_audio_open_stream(HostMixerStreamFn callback, void* user);
int gba_mod_audio_set_stream_enabled(uint64_t id, bool on);
int gba_mod_audio_set_stream_volume(uint64_t id, int32_t volume);
int gba_mod_audio_stop_stream(uint64_t id);
int gba_mod_audio_set_game_volume(uint64_t id, uint32_t volume);

#ifdef __cplusplus
}
#endif

#endif
