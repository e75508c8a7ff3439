// The game's paths by name: records read on demand through the path index,
// "random path", the first path of a name kept, and the paths that
// definitions of version 8 and older hold in place.
#include "core/reader_settings.h"
#include "core/shuffled_random.h"
#include "runtime/data/game_definition.h"
#include "runtime/data/path_store.h"
#include "tools/writer/path_writer.h"
#include <gtest/gtest.h>

using namespace testdata;

namespace {

// Tests a store that finds path records through an index of names and positions, loads each when
// it is first asked for and keeps it. The helper's paths run from x = 0 at frame 0 to toX at frame
// 10, so GetX(10) tells which record was loaded. GameData collects records and index entries with
// add(), and open() then puts a stream over them for the store to read. The last test goes through
// the global store and loader table instead, so it empties the one and restores the other.
PathDef straight(const std::string& name, double toX)
{
    PathDef d;
    d.name = name;
    d.keys = {{0, 0}, {toX, 0, 0, 0, 0, 1, 10}};
    return d;
}

// Records laid one after another behind some filler, with an index of
// their positions.
struct GameData {
    Era era;
    // The filler puts the first record at position 16, so a reader that ignored the index would
    // hit filler bytes.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(16, 0xEE);
    PathIndex index;
    SDL_RWops* rw = nullptr;

    void add(const std::string& indexName, const std::vector<uint8_t>& record)
    {
        // The position is taken before the record is appended, when the size is still the record's
        // start. The index name may differ from the name inside the record.
        index.Add(vekString(indexName.c_str()), uint32_t(bytes.size()));
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    void open()
    {
        enterDefinitionSettings(era);
        // The stream reads directly from the vector, so nothing may be added after this: growth
        // could move the buffer.
        rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
        // An arbitrary position, so a test can see that the store puts the stream back.
        SDL_RWseek(rw, 3, RW_SEEK_SET);
    }
    ~GameData()
    {
        if (rw) SDL_RWclose(rw);
    }
};

}  // namespace

TEST(PathStore, ReadsEachPathOnceUnderTheNameAskedFor)
{
    GameData game;
    game.add("left", pathRecord(game.era, straight("left", -40)));
    // The path must be filed under the index name; filed as "stored name", the second Get would
    // not find it and would read it again.
    game.add("renamed", pathRecord(game.era, straight("stored name", 70)));
    std::vector<uint8_t> damaged = pathRecord(game.era, straight("bad", 1));
    damaged.resize(damaged.size() - 10);
    game.add("bad", damaged);
    game.open();

    PathStore store;
    // The store is declared after the game data and so is destroyed first, while its source still
    // exists.
    store.SetSource(game.rw, &game.index);
    Path* left = store.Get(vekString("left"), 0);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->GetX(10), -40);
    EXPECT_EQ(store.Get(vekString("left"), 0), left);
    Path* renamed = store.Get(vekString("renamed"), 0);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(store.Get(vekString("renamed"), 0), renamed);
    EXPECT_EQ(store.Count(), 2u);
    EXPECT_EQ(SDL_RWseek(game.rw, 0, RW_SEEK_CUR), 3);  // the stream is put back

    EXPECT_FALSE(store.Get(vekString("bad"), 0));
    EXPECT_NE(std::string(SDL_GetError()).find("path record"), std::string::npos);
    EXPECT_FALSE(store.Get(vekString("missing"), 0));
    // Neither the damaged record nor the unknown name leaves an entry behind.
    EXPECT_EQ(store.Count(), 2u);

    // The first path of a name stays where actors may point at it.
    EXPECT_FALSE(store.Add(std::make_unique<Path>(vekString("left"), 2, 5)));
    EXPECT_EQ(store.Find(vekString("left")), left);

    store.DeleteAll();
    EXPECT_EQ(store.Count(), 0u);
    // Find looks only among loaded paths; the index still lists this one.
    EXPECT_FALSE(store.Find(vekString("left")));
}

TEST(PathStore, RandomPathLoadsEveryPathAndDrawsOne)
{
    GameData game;
    for (const char* name : {"a", "b", "c", "d", "e"}) game.add(name, pathRecord(game.era, straight(name, 1)));
    game.open();
    PathStore store;
    EXPECT_FALSE(store.Get(vekString("random path"), 1));  // no paths at all
    store.SetSource(game.rw, &game.index);
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        Path* picked = store.Get(vekString("random path"), seed);
        // One request loads all five, so the draw does not depend on which were read before.
        ASSERT_EQ(store.Count(), 5u);
        ShuffledRandom random;
        random.Seed(seed);
        // Repeats the store's choice: the first draw from the same seed, modulo the number of
        // paths, is the index.
        vekString expected = store.NameByIndex(random.Draw() % 5);
        EXPECT_EQ(picked, store.Find(expected)) << seed;
    }
    EXPECT_EQ(store.NameByIndex(5).GetLength(), 0);
    EXPECT_EQ(store.NameByIndex(-1).GetLength(), 0);
}

TEST(PathStore, OldDefinitionsHoldTheirPathsInPlace)
{
    const stOldDefinitionLoaders saved = oldDefinitionLoaders;
    oldDefinitionLoaders.path = loadOldPathRecord;
    // Stands in for the table loader and reads nothing from the stream.
    oldDefinitionLoaders.actionTables = [](SDL_RWops*) { return true; };
    pathStore().DeleteAll();

    const Era era{"2.0.2", 8};
    GameDefinitionDef def;
    // The third record repeats the name "first". It is read but not kept, so two paths remain, x
    // at frame 10 is 5 and not 99, and the definition still loads.
    def.oldPaths = {pathRecord(era, straight("first", 5)), pathRecord(era, straight("second", 6)),
                    pathRecord(era, straight("first", 99))};
    std::vector<uint8_t> bytes = writeDefinition(era, def);
    enterDefinitionSettings(era);
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
    stGameDefinition out;
    EXPECT_EQ(readGameDefinition(rw, out), DefinitionRead::Loaded) << SDL_GetError();
    SDL_RWclose(rw);
    EXPECT_EQ(pathStore().Count(), 2u);
    ASSERT_TRUE(pathStore().Find(vekString("first")));
    EXPECT_EQ(pathStore().Find(vekString("first"))->GetX(10), 5);

    PathDef lying = straight("second", 6);
    lying.keyCount = 60000;
    // One unreadable path in the middle makes the whole definition fail.
    def.oldPaths[1] = pathRecord(era, lying);
    bytes = writeDefinition(era, def);
    rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
    EXPECT_EQ(readGameDefinition(rw, out), DefinitionRead::Failed);
    SDL_RWclose(rw);
    EXPECT_NE(std::string(SDL_GetError()).find("path"), std::string::npos) << SDL_GetError();

    pathStore().DeleteAll();
    oldDefinitionLoaders = saved;
}
