// Sounds and music by name: the pack first, packed sounds of every era, the
// cache, the return values, panning, and what the disk audio driver hears.
#include "runtime/events/sound.h"
#include "tests/runtime/game_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/ogg_writer.h"
#include "tools/writer/sound_writer.h"
#include <cmath>
#include <fstream>
#include <iterator>

using namespace testdata;

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// libmikmod keeps a small block of its own for good once a module has
// played; the leak checker is told not to count what it allocates.
struct ModulePlayerAllocations {
#if defined(__SANITIZE_ADDRESS__)
    ModulePlayerAllocations()
    {
        __lsan_disable();
    }
    ~ModulePlayerAllocations()
    {
        __lsan_enable();
    }
#endif
};

Bytes gameWithFiles(const Era& era, const std::vector<EmbeddedFile>& files)
{
    ContainerWriter c(era);
    return buildGame(era, c, GameDefinitionDef(), files);
}

}  // namespace

class SoundTest : public GameFixture {
protected:
    void loadGame(const Era& era, const std::vector<EmbeddedFile>& files)
    {
        put("game.dat", gameWithFiles(era, files));
        game->setHomeDirectory(dir.path());
        ASSERT_TRUE(game->LoadGame("game.dat")) << SDL_GetError();
    }
    int play(const char* name, int loops = 1, int16_t pan = 0)
    {
        return gameSound.PlaySound(0, name, 128, loops, pan, 0);
    }
};

TEST(SoundPanning, SidesFollowThePanAndAreHeldAtTheEnds)
{
    const struct {
        int32_t pan;
        int left, right;
    } cases[] = {{0, 255, 255},  {100, 155, 255}, {-100, 255, 155}, {255, 0, 255},
                 {-255, 255, 0}, {300, 0, 255},   {-300, 255, 0},   {32767, 0, 255}};
    for (const auto& c : cases) {
        Uint8 left, right;
        soundPanning(c.pan, left, right);
        EXPECT_EQ(left, c.left) << c.pan;
        EXPECT_EQ(right, c.right) << c.pan;
    }
}

TEST_F(SoundTest, PackedSoundsOfEveryEraPlay)
{
    const Bytes wav = sineWav(100);
    const Bytes ogg = sineOgg(100);
    ASSERT_FALSE(ogg.empty());
    for (uint32_t v : {18u, 19u, 20u, 49u}) {
        const Era era{"2.1.5", v};
        loadGame(era, {{"packed.wav", soundEntry(v, wav, true)},
                       {"plain.wav", soundEntry(v, wav, false)},
                       {"packed.ogg", soundEntry(v, ogg, true)}});
        EXPECT_GE(play("packed.wav"), 2) << v;
        EXPECT_GE(play("plain.wav"), 2) << v;
        EXPECT_GE(play("packed.ogg"), 2) << v;
        EXPECT_EQ(play("missing.wav"), 0);
        EXPECT_STREQ(SDL_GetError(), "");
        game->SetGameMode(false);
        krEngine->ResetVault();
    }
}

// SDL would overrun its stack on a sound of 0 channels and allocate what a
// chunk before the format claims: such sounds are refused with a message,
// embedded plain or packed and beside the game.
TEST_F(SoundTest, HostileSoundsAreRefusedWithAMessage)
{
    Bytes noChannels = sineWav(20);
    noChannels[22] = 0;
    ByteWriter noFormat;
    noFormat.raw("RIFF\0\0\0\0WAVEdata", 16);
    noFormat.u32(0xE0000000u);
    noFormat.zeros(64);
    const Era era;
    const std::string loose = put("loose.wav", noChannels);
    loadGame(era, {{"plain.wav", soundEntry(era.definitionVersion, noChannels, false)},
                   {"packed.wav", soundEntry(era.definitionVersion, noChannels, true)},
                   {"nofmt.wav", soundEntry(era.definitionVersion, noFormat.bytes, false)}});
    const char* const channels = "The WAVE sound is refused: it has neither one channel nor two\n";
    const struct {
        std::string name, message;
    } cases[] = {
        {"plain.wav", "plain.wav: " + std::string(channels)},
        {"packed.wav", "packed.wav: " + std::string(channels)},
        {loose, loose + ": " + channels},
        {"nofmt.wav", "nofmt.wav: The WAVE sound is refused: a chunk runs past its end\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(play(c.name.c_str()), 0) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_STREQ(SDL_GetError(), "");
    }
}

// A stored rate too low to be a game's opens the device at the mixer's
// default rate, so that closing it does not wait out a block of seconds.
TEST_F(SoundTest, AudioOpensAtTheStoredRateUnlessItIsTooLowForSound)
{
    const Era era;
    loadGame(era, {});
    const struct {
        uint16_t stored;
        int opened;
    } cases[] = {{1, MIX_DEFAULT_FREQUENCY}, {4000, 4000},  {3999, MIX_DEFAULT_FREQUENCY}, {11025, 11025},
                 {0, MIX_DEFAULT_FREQUENCY}, {65535, 65535}, {44100, 44100}};
    for (const auto& c : cases) {
        game->SetGameProperties(gameState.width, gameState.height, 30, 0, 8, 1, "", "", 0, 0, 1, 20, 1, 1, c.stored);
        int frequency = 0, channels = 0;
        Uint16 format = 0;
        ASSERT_NE(Mix_QuerySpec(&frequency, &format, &channels), 0) << c.stored;
        EXPECT_EQ(frequency, c.opened) << c.stored;
    }
}

TEST_F(SoundTest, LeavingGameModeResetsEveryChannelOfAHugeMixer)
{
    const Era era;
    loadGame(era, {{"beep.wav", soundEntry(era.definitionVersion, sineWav(50), false)}});
    game->SetGameProperties(gameState.width, gameState.height, 30, 0, 65535, 1, "", "", 0, 0, 1, 20, 1, 1, 44100);
    ASSERT_EQ(Mix_AllocateChannels(-1), 65535);
    const int channel = play("beep.wav", 1, -200) - 2;
    ASSERT_GE(channel, 0);
    for (int c : {channel, 1000, 65534}) Mix_Volume(c, 10);
    game->SetGameMode(false);
    for (int c : {channel, 1000, 65534}) EXPECT_EQ(Mix_Volume(c, -1), 128) << c;
}

TEST_F(SoundTest, CachedSoundsNeedNoFileAndBusyChannelsGiveZero)
{
    const Era era;
    const std::string loose = put("loose.wav", sineWav(50));
    loadGame(era, {});
    const int first = play(loose.c_str());
    ASSERT_GE(first, 2);
    std::remove(loose.c_str());
    EXPECT_GE(play(loose.c_str()), 2);

    Mix_HaltChannel(-1);
    Mix_AllocateChannels(1);
    EXPECT_EQ(play(loose.c_str(), 0), 2);  // loops of 0 play for ever, on channel 0
    EXPECT_EQ(play(loose.c_str()), 0);
}

TEST_F(SoundTest, MusicFromThePackAndNothingWithoutAudio)
{
    [[maybe_unused]] ModulePlayerAllocations modules;
    const Era era;
    loadGame(era, {{"song.mod", squareModule()}, {"song.wav", sineWav(200)}, {"song.ogg", sineOgg(200)}});
    EXPECT_EQ(gameSound.PlaySound(1, "song.ogg", 100, 1, 0, HIGH_PRIORITY_MUSIC), 1);
    EXPECT_NE(gameSound.currentMusic, nullptr);
    EXPECT_EQ(Mix_GetMusicType(gameSound.currentMusic), MUS_OGG);
    EXPECT_EQ(gameSound.PlaySound(1, "song.mod", 100, 1, 0, HIGH_PRIORITY_MUSIC), 1);
    EXPECT_NE(gameSound.currentMusic, nullptr);
    EXPECT_EQ(gameSound.PlaySound(1, "song.wav", 100, 1, 0, LOW_PRIORITY_MUSIC), 1);
    EXPECT_EQ(gameSound.PlaySound(1, "song.mod", 100, 1, 0, MEDIUM_PRIORITY_MUSIC), 1);
    gameSound.WaitForMusicLoaders();
    EXPECT_NE(gameSound.currentMusic, nullptr);
    EXPECT_EQ(gameSound.PlaySound(1, "none.ogg", 100, 1, 0, HIGH_PRIORITY_MUSIC), 0);
    EXPECT_EQ(gameSound.currentMusic, nullptr);

    gameSound.audioOpen = 0;
    EXPECT_EQ(gameSound.PlaySound(0, "song.wav", 100, 1, 0, 0), 0);
    EXPECT_EQ(gameSound.PlaySound(1, "song.mod", 100, 1, 0, 0), 0);
    gameSound.audioOpen = 1;
}

// A loader thread sets the music volume it was asked for even when its file
// is not found, and leaves no music; played at once, a missing music
// changes nothing.
TEST_F(SoundTest, AMusicLoaderThatFindsNothingStillSetsTheVolume)
{
    const Era era;
    loadGame(era, {{"song.ogg", sineOgg(200)}});
    ASSERT_EQ(gameSound.PlaySound(1, "song.ogg", 100, 1, 0, HIGH_PRIORITY_MUSIC), 1);
    EXPECT_EQ(gameSound.PlaySound(1, "none.ogg", 60, 1, 0, HIGH_PRIORITY_MUSIC), 0);
    EXPECT_EQ(Mix_VolumeMusic(-1), 100);
    for (int priority : {MEDIUM_PRIORITY_MUSIC, LOW_PRIORITY_MUSIC}) {
        ASSERT_EQ(gameSound.PlaySound(1, "song.ogg", 100, 1, 0, HIGH_PRIORITY_MUSIC), 1);
        EXPECT_EQ(gameSound.PlaySound(1, "none.ogg", 40 + priority, 1, 0, priority), 1);
        gameSound.WaitForMusicLoaders();
        EXPECT_EQ(gameSound.currentMusic, nullptr) << priority;
        EXPECT_EQ(Mix_VolumeMusic(-1), 40 + priority) << priority;
    }
}

namespace {

// A field of the system's status of this process ("VmSize:" in kB,
// "Threads:"), or -1.
long processStatus(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size(), field) == 0) return std::stol(line.substr(field.size()));
    return -1;
}

}  // namespace

// Music asked for at medium priority every frame of a long game: each
// loader thread gives back its stack once it has ended, not only when the
// game ends, so the address space stays what it was.
TEST_F(SoundTest, EndedMusicLoadersGiveBackTheirThreads)
{
    const Era era;
    loadGame(era, {{"song.wav", sineWav(20)}});
    const long threads = processStatus("Threads:");
    ASSERT_GT(threads, 0);
    // Each loader has ended, its music playing, before the next is asked for.
    auto playOnce = [&] {
        ASSERT_EQ(gameSound.PlaySound(1, "song.wav", 100, 1, 0, MEDIUM_PRIORITY_MUSIC), 1);
        ASSERT_TRUE(eventually([&] { return processStatus("Threads:") <= threads; }));
    };
    playOnce();
    const long start = processStatus("VmSize:");
    ASSERT_GT(start, 0);
    for (int i = 0; i < 100; ++i) playOnce();
    // A thread's stack alone is 8 MB: a hundred kept would be 800 MB; the
    // allocator may set up an arena of its own for the threads.
    EXPECT_LT(processStatus("VmSize:") - start, 256 * 1024);
    gameSound.WaitForMusicLoaders();
}

// SDL's disk driver writes what the mixer plays to a file.
class DiskAudio : public SoundTest {
protected:
    void SetUp() override
    {
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        oldDriver = driver ? driver : "";
        output = dir.path() + "/out.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1);
        // Audio that an earlier test left open would keep its driver: the
        // mixer counts its opens and only the last close closes the device.
        while (Mix_QuerySpec(nullptr, nullptr, nullptr)) Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SoundTest::SetUp();
    }
    void TearDown() override
    {
        SoundTest::TearDown();
        if (oldDriver.empty())
            unsetenv("SDL_AUDIODRIVER");
        else
            setenv("SDL_AUDIODRIVER", oldDriver.c_str(), 1);
    }
    // The loudest sample the mixer wrote, once one is louder than `enough`
    // (or the patience is spent): the mixer and the music's loader are
    // threads that a loaded machine may hold back. The audio is closed then.
    int loudest(int enough)
    {
        int peak = 0;
        eventually([&] { return (peak = loudestWritten()) > enough; });
        Mix_CloseAudio();
        return std::max(peak, loudestWritten());
    }
    int loudestWritten() const
    {
        std::ifstream in(output, std::ios::binary);
        Bytes raw((std::istreambuf_iterator<char>(in)), {});
        int peak = 0;
        for (size_t i = 0; i + 1 < raw.size(); i += 2)
            peak = std::max(peak, std::abs(int(int16_t(raw[i] | (raw[i + 1] << 8)))));
        return peak;
    }
    std::string oldDriver, output;
};

struct SoundCase {
    uint32_t definitionVersion;
    bool pack;
};

class DiskAudioSound : public DiskAudio, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(DiskAudioSound, ASoundFromThePackIsHeard)
{
    ASSERT_EQ(gameSound.audioOpen, 1) << "disk audio";
    const SoundCase& c = GetParam();
    loadGame(Era{"2.1.5", c.definitionVersion}, {{"beep.wav", soundEntry(c.definitionVersion, sineWav(300), c.pack)}});
    ASSERT_GE(play("beep.wav"), 2);
    EXPECT_GT(loudest(2000), 2000);
}

// Packed sounds go through the arithmetic coder below 19, LZO at 19 and
// NRV2B from 20.
INSTANTIATE_TEST_SUITE_P(Eras, DiskAudioSound,
                         ::testing::Values(SoundCase{18, true}, SoundCase{18, false}, SoundCase{19, true},
                                           SoundCase{19, false}, SoundCase{20, true}, SoundCase{49, false}));

struct MusicCase {
    const char* name;
    Bytes (*make)();
    Mix_MusicType type;
};

class DiskAudioMusic : public DiskAudio, public ::testing::WithParamInterface<MusicCase> {};

TEST_P(DiskAudioMusic, MusicFromThePackIsHeard)
{
    [[maybe_unused]] ModulePlayerAllocations modules;
    ASSERT_EQ(gameSound.audioOpen, 1) << "disk audio";
    const MusicCase& c = GetParam();
    const Bytes music = c.make();
    ASSERT_FALSE(music.empty());
    loadGame(Era(), {{c.name, music}});
    ASSERT_EQ(gameSound.PlaySound(1, c.name, 128, 1, 0, HIGH_PRIORITY_MUSIC), 1);
    EXPECT_EQ(Mix_GetMusicType(gameSound.currentMusic), c.type);
    EXPECT_GT(loudest(500), 500);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DiskAudioMusic,
                         ::testing::Values(MusicCase{"song.ogg", [] { return sineOgg(500); }, MUS_OGG},
                                           MusicCase{"song.mod", squareModule, MUS_MOD},
                                           MusicCase{"song.wav", [] { return sineWav(500); }, MUS_WAV}));
