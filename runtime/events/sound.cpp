/*
 * Plays sound effects on mixer channels and music on the mixer's single music stream. PlaySound
 * looks an effect up by name and loads it on first use, while music replaces the current one on
 * the calling thread or goes as a request to a loader thread. Both music routes meet in
 * replaceMusic under the music mutex, so one waits while the other loads. FreeSoundsAndMusic joins
 * the loaders before it frees anything.
 */
#include "runtime/events/sound.h"

#include "core/globals.h"
#include "platform/files.h"
#include "platform/system.h"
#include "runtime/data/game_data.h"
#include "runtime/data/game_state.h"

Sound gameSound;

namespace {

// Loops of 0 or less play practically for ever.
constexpr int32_t kEndlessLoops = 1000000;

struct MusicRequest {
    vekString name;
    int32_t volume;
    int32_t loops;
    int32_t priority;
    std::atomic<bool>* ended;  // set by the thread as its last step
};

// Frees the current music, loads the named one and starts it. Runs under
// the music mutex.
void replaceMusic(Sound& sound, vekString& name, int32_t volume, int32_t loops)
{
    if (sound.currentMusic) Mix_FreeMusic(sound.currentMusic);
    // The old music is freed before the load, so a file that fails leaves silence and a null
    // currentMusic, which keeps the old pointer from being freed twice.
    sound.currentMusic = loadMusicFile(name.GetCharBuf());
    if (sound.currentMusic) {
        Mix_PlayMusic(sound.currentMusic, loops - 1);
        Mix_VolumeMusic(volume);
    }
}

int musicLoaderThread(void* data)
{
    MusicRequest* request = static_cast<MusicRequest*>(data);
    {
        MuteEx lock(musicMutex());
        if (request->priority == LOW_PRIORITY_MUSIC) setThreadPriority(THREAD_PRIORITY_BELOW_NORMAL);
        replaceMusic(gameSound, request->name, request->volume, request->loops);
        // The volume asked for holds even when the file gave no music.
        if (!gameSound.currentMusic) Mix_VolumeMusic(request->volume);
    }
    // The flag lives in the MusicLoader, not in the request, so its address is taken out before
    // the request is deleted.
    std::atomic<bool>* ended = request->ended;
    delete request;
    ended->store(true);
    return 0;
}

}  // namespace

int audioOpenFrequency(uint16_t stored)
{
    return stored < 4000 ? MIX_DEFAULT_FREQUENCY : stored;
}

void soundPanning(int32_t pan, Uint8& left, Uint8& right)
{
    // Only the side away from the pan is lowered: pan 100 gives left 155 and right 255, and pan
    // -300 is held at -255 and gives left 255 and right 0.
    const int32_t side = pan > 255 ? 255 : pan < -255 ? -255 : pan;
    left = static_cast<Uint8>(side > 0 ? 255 - side : 255);
    right = static_cast<Uint8>(side < 0 ? 255 + side : 255);
}

int Sound::PlaySound(uint8_t isMusic, const vekString& name, int32_t volume, int32_t loops, int16_t pan,
                     int32_t priority)
{
    if (!audioOpen) return 0;
    if (loops <= 0) loops = kEndlessLoops;

    if (isMusic) {
        if (priority == MEDIUM_PRIORITY_MUSIC || priority == LOW_PRIORITY_MUSIC) {
            JoinEndedMusicLoaders();
            // Allocated on its own so that the address of its flag, which the thread writes
            // through, holds while the vector grows or erases.
            auto loader = std::make_unique<MusicLoader>();
            auto* request = new MusicRequest{name, volume, loops, priority, &loader->ended};
            loader->thread = SDL_CreateThread(musicLoaderThread, request);
            if (!loader->thread) {
                delete request;
                return 0;
            }
            musicLoaders.push_back(std::move(loader));
            return 1;
        }
        MuteEx lock(musicMutex());
        vekString musicName = name;
        replaceMusic(*this, musicName, volume, loops);
        return currentMusic ? 1 : 0;
    }

    Mix_Chunk* chunk = nullptr;
    if (!soundCache.FindValue(name, chunk)) {
        vekString soundName = name;
        chunk = loadSoundFile(soundName.GetCharBuf(), gameState.packedGame != 0,
                              static_cast<int32_t>(gameData.dataVersion));
        // A failed load is not cached, so the next call tries the file again.
        if (chunk) soundCache.Add(name, chunk);
    }
    if (!chunk) return 0;
    Mix_VolumeChunk(chunk, volume);
    const int channel = Mix_PlayChannelTimed(-1, chunk, loops - 1, -1);
    if (channel < 0) return 0;
    Uint8 left, right;
    soundPanning(pan, left, right);
    SetPanning(channel, left, right);
    // The offset keeps channel 0, returned as 2, apart from failure (0) and music (1).
    return channel + 2;
}

void Sound::SetPanning(int channel, Uint8 left, Uint8 right)
{
    const int channels = Mix_AllocateChannels(-1);
    // The mixer pans one channel at a time.
    if (channel == -1) {
        for (int c = 0; c < channels; ++c) SetPanning(c, left, right);
        return;
    }
    // A channel the mixer lacks is none: the mixer would grow its panning
    // table to reach it, 8 bytes a channel, before refusing it.
    if (channel < 0 || channel >= channels) return;
    Mix_SetPanning(channel, left, right);
    if (left != 255 || right != 255) pannedChannels.insert(channel);
}

void Sound::ResetChannels()
{
    Mix_Volume(-1, 128);
    for (int channel : pannedChannels) Mix_SetPanning(channel, 255, 255);
    pannedChannels.clear();
}

void Sound::WaitForMusicLoaders()
{
    for (const auto& loader : musicLoaders) SDL_WaitThread(loader->thread, nullptr);
    musicLoaders.clear();
}

void Sound::JoinEndedMusicLoaders()
{
    for (size_t i = 0; i < musicLoaders.size();) {
        // An erase moves the next loader into slot i, so the index advances only past one still
        // running.
        if (musicLoaders[i]->ended.load()) {
            SDL_WaitThread(musicLoaders[i]->thread, nullptr);
            musicLoaders.erase(musicLoaders.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

void Sound::FreeSoundsAndMusic()
{
    // Joined before the mutex is taken: a loader needs that mutex to finish, so waiting while
    // holding it would deadlock.
    WaitForMusicLoaders();
    if (audioOpen) {
        for (GlMapCursor<vekString, Mix_Chunk*, GlStringHash> it(soundCache); !it.Done(); it.Next())
            Mix_FreeChunk(it.Value());
    }
    soundCache.Clear();
    MuteEx lock(musicMutex());
    if (audioOpen && currentMusic) Mix_FreeMusic(currentMusic);
    currentMusic = nullptr;
}
