/* A plugin's view: the interface header compiles as C and links. */
#include "gba/mod_audio.h"

static size_t silent(void* user, int16_t* out, size_t frames) {
    (void)user;
    for (size_t i = 0; i < frames; ++i)
        out[i] = 0;
    return frames;
}

int plugin_side_calls(void) {
    int16_t pcm[4] = {1, 2, 3, 4};
    uint32_t clip = gba_mod_audio_register_clip(pcm, 4, GBA_MOD_AUDIO_FORMAT_MONO16_65536);
    if (clip == 0 || !gba_mod_audio_set_clip_enabled(clip, true))
        return 0;
    if (!gba_mod_audio_play_clip(clip, 100, false))
        return 0;
    gba_mod_audio_stop_clip(clip);
    gba_mod_audio_stop_all();
    /* Outside a plugin call no stream opens. */
    return gba_mod_audio_open_stream(silent, 0) == 0;
}
