// Sound: playing runs the bodies of the sound actions; the channel
// functions work on the mixer's channels (a channel number is the mixing
// channel + 2, 1 is the music).
#include "binding/builtins.h"
#include "runtime/events/action_execute.h"
#include "runtime/data/game_state.h"
#include "runtime/events/sound.h"
#include "runtime/world/actor.h"
#include <SDL_mixer.h>

namespace {

// Asked first by the functions that work on the mixer directly: outside game mode or with audio
// not open they return 0 and touch no channel.
bool audioReady()
{
    return inGameMode() && gameSound.audioOpen;
}

// Script channel 2 is mixing channel 0 and 5 is 3. A number below 2 gives -1, which SDL_mixer
// takes as all channels when it sets a volume or halts, so callers must sort out the music (1)
// before they come here.
int mixChannel(int32_t channel)
{
    return channel >= 2 ? channel - 2 : -1;
}

Value* playSoundBuiltin(Value* r)
{
    if (!inGameMode()) return resultInt(r, 0);
    // The script gives volume before loop, the action body takes loop, pan, volume: argument 3
    // goes ahead of argument 2, and the 0 is the middle pan.
    return resultInt(r, eventServices().actionBodies->PlaySound(argName(1), argInt(3), 0, argDouble(2)));
}

Value* playSound2Builtin(Value* r)
{
    if (!inGameMode()) return resultInt(r, 0);
    return resultInt(
        r, eventServices().actionBodies->PlaySound(argName(1), argInt(3), truncToInt32(argDouble(4) * 255), argDouble(2)));
}

Value* playMusicBuiltin(Value* r)
{
    if (!inGameMode()) return resultInt(r, 0);
    return resultInt(r, eventServices().actionBodies->PlayMusic(argName(1), argInt(3), 0, argDouble(2)));
}

Value* playMusic2Builtin(Value* r)
{
    if (!inGameMode()) return resultInt(r, 0);
    return resultInt(r, eventServices().actionBodies->PlayMusic(argName(1), argInt(3), argInt(4), argDouble(2)));
}

Value* setPanBuiltin(Value* r)
{
    const int32_t channel = argInt(1);
    if (!audioReady() || channel == 1) return resultInt(r, 0);
    double p = argDouble(2) * 255;
    p = p < -255 ? -255 : p > 255 ? 255 : p;
    // Only the side the sound moves away from gets quieter: a pan of 0.5 makes p 127.5, so left is
    // 127 and right stays 255; a pan of -1 gives 255 and 0.
    const int left = p > 0 ? int(255 - p) : 255, right = p < 0 ? int(255 + p) : 255;
    gameSound.SetPanning(mixChannel(channel), Uint8(left), Uint8(right));
    return resultInt(r, 0);
}

Value* setVolumeBuiltin(Value* r)
{
    if (!audioReady()) return resultInt(r, 0);
    const int32_t channel = argInt(1);
    double v = argDouble(2);
    // The lower bound matters, as SDL_mixer takes a negative volume as a question and changes
    // nothing. A volume of 0.5 becomes 64, and 1 becomes 128, the mixer's full volume.
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    const int volume = truncToInt32(v * 128);
    if (channel == 1)
        Mix_VolumeMusic(volume);
    else
        Mix_Volume(mixChannel(channel), volume);
    return resultInt(r, 0);
}

Value* stopSoundBuiltin(Value* r)
{
    if (!audioReady()) return resultInt(r, 0);
    const int32_t channel = argInt(1);
    if (channel == 1)
        Mix_HaltMusic();
    else
        Mix_HaltChannel(mixChannel(channel));
    return resultInt(r, 0);
}

// The order of the parameters in a prototype fixes the indexes, counted from 1, that its function
// reads its arguments by, so the two must change together.
const stBuiltinRow kRows[] = {
    {"PlaySound", "int PlaySound(char *soundPath, double volume, int loop);", playSoundBuiltin},
    {"PlaySound2", "int PlaySound2(char *soundPath, double volume, int loop, double pan);", playSound2Builtin},
    {"PlayMusic", "int PlayMusic(char *soundPath, double volume, int loop);", playMusicBuiltin},
    {"PlayMusic2", "int PlayMusic2(char *soundPath, double volume, int loop, int priority);", playMusic2Builtin},
    {"setPan", "void setPan(int channel, double pan);", setPanBuiltin},
    {"setVolume", "void setVolume(int channel, double volume);", setVolumeBuiltin},
    {"stopSound", "void stopSound(int channel);", stopSoundBuiltin},
};

}  // namespace

void registerSoundBuiltins()
{
    registerRows(kRows);
}
