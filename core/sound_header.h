// The check a sound's bytes pass before SDL_mixer sees them.
//
// SDL_mixer and SDL take the headers of a sound file as they stand: a WAV
// without its format chunk makes SDL allocate what the next chunk's length
// claims, a sound of 0 channels or of a rate far from the mixer's overruns
// SDL's table of conversion filters, a VOC block shorter than its own
// header gives a length that wraps around, and a VOC block read after one
// that holds nothing is written past the end of the samples. checkSoundHeader walks the
// headers of every format Mix_LoadWAV_RW accepts (WAV, AIFF and 8SVX, VOC,
// Ogg Vorbis) as the loaders do and refuses what they would trust; it
// refuses FLAC, which that loader cannot load.
#pragma once
#include <SDL.h>
#include <cstdint>

// Bounds a sound must keep to be handed on.
struct SoundLimits {
    // The mixer's rate, or 0 when the mixer is not open.
    uint32_t mixerRate = 0;
    // Sound rates out of this range are refused; so is a rate more than
    // kRateRatio times the mixer's, or less than its 1 / kRateRatio.
    static constexpr uint32_t kLowestRate = 1000;
    static constexpr uint32_t kHighestRate = 200000;
    static constexpr uint32_t kRateRatio = 8;
};

// True when the sound starting at the stream's position may go to
// SDL_mixer; the position is back where it was either way. False with
// SDL's error text saying what is wrong. A sound of a kind Mix_LoadWAV_RW
// does not know passes: SDL_mixer refuses it itself.
bool checkSoundHeader(SDL_RWops* stream, const SoundLimits& limits);
