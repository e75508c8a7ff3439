// Sound effects and music, and how a sound's pan becomes the volumes of the
// two sides.
//
// Sounds are decoded once and cached by the name the caller gives. Music
// replaces the current music, at once or, at medium and low priority, on a
// loader thread of its own. Every replacement of the current music, on any
// thread, happens under the music mutex.
#pragma once
#include "core/containers.h"
#include "core/string.h"
#include <SDL.h>
#include <SDL_mixer.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

// Music priorities of PlaySound.
enum { HIGH_PRIORITY_MUSIC = 0, MEDIUM_PRIORITY_MUSIC = 1, LOW_PRIORITY_MUSIC = 2 };

class Sound {
public:
    // A sound gives its channel + 2, music 1, failure 0.
    int PlaySound(uint8_t isMusic, const vekString& name, int32_t volume, int32_t loops, int16_t pan, int32_t priority);
    // Waits for every music loader thread that is still running.
    void WaitForMusicLoaders();
    // Pans a channel of the mixer, or every one for -1 (others are left
    // alone); one panned off the middle is noted for ResetChannels.
    void SetPanning(int channel, Uint8 left, Uint8 right);
    bool Panned(int channel) const { return pannedChannels.count(channel) != 0; }
    // Every mixing channel back to volume 128 and to the middle; only the
    // channels noted as panned are panned back, however many there are.
    void ResetChannels();
    // Frees the cached sounds and the current music, once the loaders ended.
    void FreeSoundsAndMusic();

    uint8_t audioOpen = 0;  // Mix_OpenAudio succeeded
    GlMap<vekString, Mix_Chunk*, GlStringHash> soundCache;
    Mix_Music* currentMusic = nullptr;

private:
    // A loader thread and whether it has ended, so that an ended one gives
    // back its thread before the next starts, not only when the game ends.
    struct MusicLoader {
        SDL_Thread* thread = nullptr;
        std::atomic<bool> ended{false};
    };
    void JoinEndedMusicLoaders();
    std::vector<std::unique_ptr<MusicLoader>> musicLoaders;
    std::set<int> pannedChannels;  // channels panned off the middle
};

extern Sound gameSound;

// The rate the audio device opens at for a game's stored rate. A rate
// below 4,000 Hz is no sound a game plays, and some drivers wait a block's
// length, seconds or minutes at such rates, before they close: the mixer's
// default rate stands in for it.
int audioOpenFrequency(uint16_t stored);

// Pan runs from -255 (left only) through 0 (both) to 255 (right only);
// values beyond either end are held there.
void soundPanning(int32_t pan, Uint8& left, Uint8& right);
