// Finding the game data in a file: candidate names, the trailer search and
// the table of embedded files.
#include "core/reader_settings.h"
#include "platform/stream.h"
#include "runtime/data/game_file.h"
#include "tests/runtime/game_fixture.h"
#include "tools/writer/game_writer.h"
#include "tools/writer/pack.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

using namespace testdata;

namespace {

// Follows the way from a game's name to its embedded files: gameFileCandidates lists the paths,
// openGameFile opens one of them, findGameTrailer looks for the trailer near the end, and
// readEmbeddedFileTable uses that trailer to build a list of entries. The trailer has to be found
// before the table can be read. The trailer and table tests work on memory streams that MemFile
// keeps together with their bytes, while the opening tests use real files in a scratch directory.
struct MemFile {
    std::vector<uint8_t> bytes;
    // Has to stay declared after bytes: members are initialised in order of declaration, and the
    // stream points into the vector's buffer.
    SDL_RWops* rw;
    explicit MemFile(std::vector<uint8_t> b) : bytes(std::move(b)), rw(SDL_RWFromMem(bytes.data(), int(bytes.size())))
    {
    }
    ~MemFile() { SDL_RWclose(rw); }
};

// The trailer is 16 bytes: container start, files base and table offset, then the four-letter
// mark. The defaults 1, 2 and 3 differ so that swapped words show.
std::vector<uint8_t> trailerAfter(size_t before, size_t junk, uint32_t c = 1, uint32_t b = 2, uint32_t t = 3)
{
    ByteWriter w;
    w.zeros(before);
    w.u32(c);
    w.u32(b);
    w.u32(t);
    w.raw("VEKX", 4);
    w.zeros(junk);
    return w.bytes;
}

}  // namespace

TEST(GameFile, CandidatesComeInTheirOrder)
{
    EXPECT_EQ(gameFileCandidates("/home", "game.bin"),
              (std::vector<std::string>{"/home\\game.dat", "/home\\game.exe", "/home\\game.vekx", "/home\\game.vkx",
                                        "/home\\game", "/home\\game.bin"}));
    // Without a '.', the bare prefix is tried twice.
    auto bare = gameFileCandidates("h", "vekora");
    // Place 4 holds the prefix without extension and place 5 the name as given, which are equal
    // here.
    EXPECT_EQ(bare[4], "h\\vekora");
    EXPECT_EQ(bare[5], "h\\vekora");
    // Only the last '.' splits.
    EXPECT_EQ(gameFileCandidates("h", "a.b.c")[0], "h\\a.b.dat");
}

TEST(GameFile, TrailerSearchReachesJustSoFar)
{
    struct Case {
        size_t junk;
        // The mark's 4 bytes count towards the reach: 65531 + 4 = 65535 bytes from the end is
        // still found, 65532 + 4 = 65536 is not.
        bool found;
    } cases[] = {{0, true}, {65531, true}, {65532, false}, {70000, false}};
    for (const Case& c : cases) {
        MemFile f(trailerAfter(100, c.junk));
        stGameTrailer t;
        const LoadStatus found = findGameTrailer(f.rw, t);
        EXPECT_EQ(found.isOk(), c.found) << c.junk;
        // Finding no trailer is a failure without a text, unlike a trailer with bad offsets.
        EXPECT_EQ(found.message(), "");
        if (c.found) {
            EXPECT_EQ(t.containerStart, 1u);
            EXPECT_EQ(t.filesBase, 2u);
            EXPECT_EQ(t.tableOffset, 3u);
        }
    }
}

TEST(GameFile, TrailerNearestTheEndWins)
{
    std::vector<uint8_t> bytes = trailerAfter(40, 0, 7, 7, 7);
    std::vector<uint8_t> later = trailerAfter(0, 10, 9, 9, 9);
    // The file now holds a trailer with 7s, then one with 9s and 10 bytes of junk. A search from
    // the front would stop at the 7s.
    bytes.insert(bytes.end(), later.begin(), later.end());
    MemFile f(bytes);
    stGameTrailer t;
    ASSERT_TRUE(findGameTrailer(f.rw, t));
    EXPECT_EQ(t.containerStart, 9u);
}

TEST(GameFile, ShortFilesAndWildOffsetsFailCleanly)
{
    // No bytes, fewer bytes than the mark, and a complete mark with one byte before it where the
    // three words need 12.
    for (std::vector<uint8_t> bytes :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{'V', 'E', 'K'}, std::vector<uint8_t>{'x', 'V', 'E', 'K', 'X'}}) {
        MemFile f(bytes);
        stGameTrailer t;
        EXPECT_FALSE(findGameTrailer(f.rw, t));
    }
    // The mark is found, but the container start lies far beyond the 26 bytes of the file, so this
    // failure has a text.
    MemFile wild(trailerAfter(10, 0, 0xFFFFFFF0, 2, 3));
    stGameTrailer t;
    const LoadStatus found = findGameTrailer(wild.rw, t);
    EXPECT_FALSE(found);
    EXPECT_EQ(found.message(), "The game data's trailer points outside the file");
}

TEST(GameFile, EmbeddedTableListsEntriesInOrderAndRefusesLies)
{
    Era era;
    enterDefinitionSettings(era);
    GameFileDef g;
    g.container = {'C'};
    g.files = {{"sounds\\a.wav", {1, 2, 3}}, {"b.ogg", {4, 5}}};
    MemFile f(buildGameFile(era, g));
    stGameTrailer t;
    ASSERT_TRUE(findGameTrailer(f.rw, t));
    PackEntry* list = nullptr;
    ASSERT_TRUE(readEmbeddedFileTable(f.rw, t, list));
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "sounds\\a.wav");
    EXPECT_EQ(list->size, 3u);
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->name, "b.ogg");
    // Offsets count from the start of the embedded data: the second file follows the 3 bytes of
    // the first.
    EXPECT_EQ(list->next->offset, 3u);
    // The caller owns the list and frees it before the variable is used again.
    freePackEntries(list);

    // A count of 0xFFFFFFFF, and an entry reaching past the end.
    std::vector<uint8_t> huge = f.bytes;
    for (int i = 0; i < 4; ++i) huge[t.tableOffset + i] = 0xFF;
    MemFile h(huge);
    EXPECT_FALSE(readEmbeddedFileTable(h.rw, t, list));
    // A failed read also resets the pointer, which until then still held the freed list.
    EXPECT_EQ(list, nullptr);
    std::vector<uint8_t> far = f.bytes;
    // Counted from the end: 16 bytes of trailer, and before it the 4-byte size that closes the
    // last entry.
    const size_t sizeField = far.size() - 16 - 4;  // the last entry's size
    // Changes the highest byte, so the size goes from 2 to 2130706434.
    far[sizeField + 3] = 0x7F;
    MemFile fr(far);
    EXPECT_FALSE(readEmbeddedFileTable(fr.rw, t, list));
}

TEST(GameFile, EmptyTableGivesNoEntries)
{
    Era era;
    GameFileDef g;
    g.container = {'C'};
    MemFile f(buildGameFile(era, g));
    stGameTrailer t;
    ASSERT_TRUE(findGameTrailer(f.rw, t));
    // Starts from a pointer that is not null, so the null afterwards must have been stored by the
    // call.
    PackEntry* list = reinterpret_cast<PackEntry*>(1);
    ASSERT_TRUE(readEmbeddedFileTable(f.rw, t, list));
    EXPECT_EQ(list, nullptr);
}

// A scratch directory with no none.dat, a loop.dat that links to itself (it
// is there but never opens) and a game.dat.
class UnreadableGameFile : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        real = put("game.dat", Bytes{1, 2, 3});
        // A relative link target is resolved in the link's own directory, so the link leads to
        // itself and opening it fails with a loop error instead of a missing file.
        ASSERT_EQ(symlink("loop.dat", loop.c_str()), 0);
    }
    std::string candidate(const char* name) const { return dir.path() + "\\" + name; }
    // The text of a miss names the path with backslashes throughout, while the scratch directory's
    // path contains slashes.
    std::string normalized(const char* name) const
    {
        std::string path = candidate(name);
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }
    std::string real, loop = dir.path() + "/loop.dat";
};

TEST_F(UnreadableGameFile, EndsTheSearchWithTheSystemsReason)
{
    const std::string looped = "The game file " + loop + " cannot be opened: Too many levels of symbolic links";
    // A missing candidate lets the search go on, but one that exists and cannot be opened ends it,
    // even with a good game.dat behind it. The miss is kept only in the first case, where the
    // second candidate opens; after two misses it is empty. Nothing found at all is still an ok
    // status, with a null stream.
    const struct {
        std::vector<std::string> candidates;
        bool opens;
        std::string status, firstMiss;
    } cases[] = {
        {{candidate("none.dat"), candidate("game.dat")}, true, "", "Couldn't open " + normalized("none.dat")},
        {{candidate("none.dat"), candidate("none.dat"), candidate("game.dat")}, true, "", ""},
        {{candidate("none.dat"), candidate("none.dat")}, false, "", ""},
        {{candidate("none.dat"), candidate("loop.dat"), candidate("game.dat")}, false, looped, ""},
    };
    for (const auto& c : cases) {
        const GameFileSearch search = openGameFile(c.candidates);
        EXPECT_EQ(search.stream != nullptr, c.opens) << c.status;
        EXPECT_EQ(search.status.isOk(), c.status.empty()) << c.status;
        EXPECT_EQ(search.status.message(), c.status);
        EXPECT_EQ(search.firstMiss, c.firstMiss);
        if (search.stream) SDL_RWclose(search.stream);
    }
    // The loader reports it instead of running without a game.
    game->setHomeDirectory(dir.path());
    // The first candidate made from this name is loop.dat itself.
    EXPECT_FALSE(game->LoadGame("loop.dat"));
    EXPECT_EQ(SDL_GetError(), looped);
    EXPECT_TRUE(game->LoadGame("none.dat")) << "no game file at all";
}

TEST_F(UnreadableGameFile, WithNoFileDescriptorLeft)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor number. The limit is one above the highest number
    // allowed, so if 5 is free, a limit of 5 leaves only 0 to 4, all in use, and the next open
    // fails.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    // The hard limit stays as it was, since an unprivileged process could not raise it again.
    const rlimit none{rlim_t(lowestFree), saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const GameFileSearch search = openGameFile({candidate("game.dat")});
    // Restored before the results are checked, so that a failed check cannot leave the process
    // without descriptors.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(search.stream, nullptr);
    EXPECT_EQ(search.status.message(), "The game file " + real + " cannot be opened: Too many open files");
}
