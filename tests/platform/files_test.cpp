/*
 * Tests how paths are normalised, split and opened, and how sounds and music are loaded from disk
 * or from a mounted game pack. The sound tests build a pack in memory, mount it and compare the
 * decoded samples with those that went in. Embedded sounds carry a header and may be packed, while
 * music entries and files on disk are plain. Sizes in headers may be false, and such a sound must
 * yield nothing without leaving an SDL error behind.
 */
#include "core/compression.h"
#include "platform/files.h"
#include "platform/stream.h"
#include "tools/writer/arith_encoder.h"
#include "tools/writer/pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

std::string normalized(const char* path)
{
    // Collapsing separators can only shorten a path, so its length plus the terminator is enough
    // room. The X filling makes a missing terminator visible, and returning through c_str cuts off
    // whatever follows it.
    std::string out(std::strlen(path) + 1, 'X');
    normalizePath(out.data(), path);
    return out.c_str();
}

TEST(Paths, NormalizeWritesBackslashesAndCollapsesRuns)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"a//b/\\c", "a\\b\\c"},  {"/x", "\\x"},      {"", ""}, {"plain.wav", "plain.wav"},
        {"dir\\\\\\f", "dir\\f"}, {"a/b/", "a\\b\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalized(c.in), c.out) << c.in;
}

TEST(Paths, SplitAtTheLastSeparator)
{
    // When a path begins with data, the directory becomes the data folder under dataDir, or under
    // gameDir if dataDir is empty. Deeper folders are dropped, so data/x/level.dat gives G\data.
    // The first four letters decide, which is why database.dat is treated the same way.
    struct Case {
        const char* path;
        const char *dataDir, *gameDir;
        const char *file, *dir;
    } cases[] = {
        {"game.dat", "", "", "game.dat", ""},
        {"/home/me/game.dat", "", "", "game.dat", "/home/me"},
        {"C:\\games\\x\\game.dat", "", "", "game.dat", "C:\\games\\x"},
        // A backslash wins over a later slash.
        {"a\\b/c.dat", "", "", "b/c.dat", "a"},
        // A file in the root keeps the root as its directory.
        {"/game.dat", "", "", "game.dat", "/"},
        {"data\\level.dat", "D", "G", "level.dat", "D\\data"},
        {"data/x/level.dat", "", "G", "level.dat", "G\\data"},
        {"data", "", "", "data", "data"},
        {"database.dat", "D", "", "database.dat", "D\\data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Filled beforehand, so an output that splitPath fails to write shows up even where an
        // empty string is expected.
        std::string file = "old", dir = "old";
        splitPath(c.path, file, dir, c.dataDir, c.gameDir);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(dir, c.dir);
    }
}

TEST(Paths, OpenPathNormalisesAndRefusesEmptyNames)
{
    TempDir dir;
    std::string path = dir.write("a/b.txt", Bytes{'o', 'k'});
    std::string messy = path;
    messy.insert(messy.rfind('/'), "//");
    SDL_RWops* rw = openPath(messy.c_str(), "rb");
    ASSERT_NE(rw, nullptr) << SDL_GetError();
    SDL_RWclose(rw);
    rw = openPathForReading(messy.c_str());
    ASSERT_NE(rw, nullptr);
    SDL_RWclose(rw);
    EXPECT_EQ(openPath("", "rb"), nullptr);
    EXPECT_EQ(openPath(nullptr, "rb"), nullptr);
}

// ---- sounds and music ----

class SoundFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The last argument, 0, keeps a driver that the environment already names.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        // The device takes the test sounds' own format, so chunks hold their
        // samples unconverted.
        ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 512), 0) << Mix_GetError();
    }
    static void TearDownTestSuite()
    {
        // Closed in the reverse order of opening, the mixer's device before SDL itself.
        Mix_CloseAudio();
        SDL_Quit();
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so the bytes in data still exist while the
        // container is closed.
        if (container) SDL_RWclose(container);
    }

    // Keeps the pack's bytes in a member, so they last as long as the container reading them. Call
    // it once per test: a second call would overwrite container, and TearDown closes only the last
    // one.
    void mount(const GamePackBuilder& b)
    {
        data = b.bytes();
        container = vekRWFromMem(data.data(), int(data.size()));
        mountGamePack(container, b.filesBase(), b.entries());
    }

    // Loads and frees a sound; its samples, or nothing.
    static std::optional<Bytes> samplesOf(Mix_Chunk* chunk)
    {
        // Holds for failed loads as well: the loader must not leave an error text behind when it
        // answers null.
        EXPECT_STREQ(SDL_GetError(), "");
        if (!chunk) return std::nullopt;
        Bytes out(chunk->abuf, chunk->abuf + chunk->alen);
        Mix_FreeChunk(chunk);
        return out;
    }

    Bytes samples = runBytes(4000);  // compressible, so packing makes it smaller
    Bytes wav = wavFile(samples);
    Bytes data;
    SDL_RWops* container = nullptr;
    TempDir dir;
};

TEST_F(SoundFiles, PlainGameLoadsTheNormalisedPath)
{
    std::string path = dir.write("snd/beep.wav", wav);
    std::replace(path.begin(), path.end(), '/', '\\');
    // Makes a run of three mixed separators before the file name, which the loader has to collapse
    // before it can find the file.
    path.insert(path.rfind('\\'), "\\/");
    EXPECT_EQ(samplesOf(loadSoundFile(path.c_str(), false, 20)), samples);
    EXPECT_EQ(samplesOf(loadSoundFile((dir.path() + "/none.wav").c_str(), false, 20)), std::nullopt);
    EXPECT_EQ(samplesOf(loadSoundFile("", false, 20)), std::nullopt);
}

TEST_F(SoundFiles, EmbeddedSoundsLoadStoredPlainOrPacked)
{
    uint32_t size = uint32_t(wav.size());
    GamePackBuilder b(randomBytes(50, 1));
    b.add("snd\\plain.wav", packedSoundRecord(size, wav));
    b.add("snd\\lzo.wav", packedSoundRecord(size, packLzo1x(wav)));
    b.add("snd\\nrv2b.wav", packedSoundRecord(size, packNrv2b(wav)));
    b.add("snd\\arith.wav", packedSoundRecord(size, arithmeticEncode(wav.data(), wav.size()).value()));
    mount(b);
    // The last argument selects the decoder, as the pairs below show: 18 for arithmetic coding, 19
    // for LZO and 20 for NRV2B. Entries are stored under backslashes but asked for with slashes,
    // so the lookup has to normalise names.
    EXPECT_EQ(samplesOf(loadSoundFile("snd/plain.wav", true, 20)), samples);
    EXPECT_EQ(samplesOf(loadSoundFile("snd/lzo.wav", true, 19)), samples);
    EXPECT_EQ(samplesOf(loadSoundFile("snd/nrv2b.wav", true, 20)), samples);
    EXPECT_EQ(samplesOf(loadSoundFile("snd/arith.wav", true, 18)), samples);
    EXPECT_EQ(samplesOf(loadSoundFile("snd/lzo.wav", true, 20)), std::nullopt) << "wrong decoder";
}

TEST_F(SoundFiles, SoundBesideAPackedGameHasNoHeader)
{
    GamePackBuilder b(Bytes(10, 0));
    b.add("other.wav", packedSoundRecord(uint32_t(wav.size()), wav));
    mount(b);
    // The mounted pack has no entry of this name, so the sound is read from disk, and there as a
    // bare WAV file although the game is packed.
    std::string path = dir.write("beside.wav", wav);
    EXPECT_EQ(samplesOf(loadSoundFile(path.c_str(), true, 20)), samples);
}

TEST_F(SoundFiles, LyingOrTruncatedHeadersFailCleanly)
{
    Bytes packed = packNrv2b(wav);
    Bytes cut(packed.begin(), packed.begin() + packed.size() / 2);
    Bytes lyingStored = packedSoundRecord(uint32_t(wav.size()), packed);
    lyingStored[4] += 100;  // more stored bytes than the entry holds
    // Each entry breaks one thing. The huge size is 16 short of the 32-bit limit, so adding even a
    // small amount to it in 32 bits would wrap to a tiny number.
    struct Case {
        const char* name;
        Bytes entry;
    } cases[] = {
        {"truncated header", Bytes{1, 2, 3, 4, 5}},
        {"stored size past the entry", lyingStored},
        {"huge size", packedSoundRecord(0xFFFFFFF0u, packed)},
        {"size larger than unpacked", packedSoundRecord(uint32_t(wav.size()) + 10, packed)},
        {"truncated block", packedSoundRecord(uint32_t(wav.size()), cut)},
        {"empty sound", packedSoundRecord(0, {})},
    };
    GamePackBuilder b;
    for (const Case& c : cases) b.add(c.name, c.entry);
    mount(b);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(samplesOf(loadSoundFile(c.name, true, 20)), std::nullopt);
    }
}

TEST_F(SoundFiles, HugeClaimsOverLittleDataFailWhileLargeSoundsDecode)
{
    // Unpacked whole, each claim would keep the arithmetic decoder busy for
    // most of a minute; read as SDL_mixer reads them, they fail at once.
    Bytes zeroBits(50, 0xFE);
    zeroBits[0] = 0xFF;  // formed with the carry, every byte holds only 0 bits
    // The counterpart to the false claims: a genuine sound with a mebibyte of samples must still
    // decode whole, so a refusal cannot rest on size alone.
    Bytes bigSamples = runBytes(1 << 20);
    Bytes bigWav = wavFile(bigSamples);
    GamePackBuilder b;
    b.add("nothing", packedSoundRecord(kMaxUnpackedSize, {}));
    b.add("zero bits", packedSoundRecord(kMaxUnpackedSize, zeroBits));
    b.add("noise", packedSoundRecord(kMaxUnpackedSize, randomBytes(2000, 5)));
    b.add("large", packedSoundRecord(uint32_t(bigWav.size()), arithmeticEncode(bigWav.data(), bigWav.size()).value()));
    mount(b);
    for (const char* name : {"nothing", "zero bits", "noise"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(samplesOf(loadSoundFile(name, true, 18)), std::nullopt);
    }
    EXPECT_EQ(samplesOf(loadSoundFile("large", true, 18)), bigSamples);
}

TEST_F(SoundFiles, MusicComesFromThePackFirst)
{
    GamePackBuilder b(Bytes(7, 0));
    // Music entries hold the file as it is, without the header that embedded sounds carry.
    b.add("music\\theme.wav", wav);
    b.add("music\\noise.mod", randomBytes(300, 3));
    mount(b);
    Mix_Music* music = loadMusicFile("music/theme.wav");
    EXPECT_STREQ(SDL_GetError(), "");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(Mix_GetMusicType(music), MUS_WAV);
    // Freed within the test, before TearDown closes the container that the music may still be
    // reading from.
    Mix_FreeMusic(music);
    // The entry exists but its random bytes are no music format, so the load must fail, again
    // without leaving an error text. A missing name and a null path also give null.
    EXPECT_EQ(loadMusicFile("music/noise.mod"), nullptr) << "not music";
    EXPECT_STREQ(SDL_GetError(), "");
    EXPECT_EQ(loadMusicFile("music/missing.ogg"), nullptr);
    EXPECT_STREQ(SDL_GetError(), "");
    EXPECT_EQ(loadMusicFile(nullptr), nullptr);
}

}  // namespace
