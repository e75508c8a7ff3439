// Loading whole game files made by the test writer: which file is found,
// the trailer, the definition applied, the embedded files mounted, and
// files that lie.
#include "core/reader_settings.h"
#include "runtime/data/path_store.h"
#include "tests/runtime/game_fixture.h"
#include "tools/writer/definition_blobs.h"
#include "tools/writer/game_builder.h"
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

using namespace testdata;

namespace {

GameDefinitionDef sizedDefinition(uint16_t w, uint16_t h)
{
    GameDefinitionDef d;
    d.properties.width = w;
    d.properties.height = h;
    return d;
}

Bytes gameOfSize(uint16_t w, uint16_t h, const std::vector<EmbeddedFile>& files = {}, size_t prefix = 0)
{
    Era era;
    ContainerWriter c(era);
    c.addTextData("note", 1, "hello");
    return buildGame(era, c, sizedDefinition(w, h), files, prefix);
}

Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class GameLoading : public GameFixture {
protected:
    bool load(const std::string& name)
    {
        game->setHomeDirectory(dir.path());
        return game->LoadGame(name);
    }
    // What a reload does before it loads again.
    void unload()
    {
        game->SetGameMode(false);
        krEngine->ResetVault();
    }
};

TEST_F(GameLoading, AppendedDataOfAnExecutableWithoutExtension)
{
    put("vekora", gameOfSize(800, 600, {}, 5000));
    ASSERT_TRUE(load("vekora")) << SDL_GetError();
    EXPECT_EQ(gameState.packedGame, 1);
    EXPECT_EQ(gameState.gameMode, 1);
    ASSERT_NE(SDL_GetVideoSurface(), nullptr);
    EXPECT_EQ(SDL_GetVideoSurface()->w, 800);
    EXPECT_EQ(SDL_GetVideoSurface()->h, 600);
    EXPECT_EQ(gameData.dataVersion, 49u);
    EXPECT_NE(gameData.gameStream, nullptr);
}

TEST_F(GameLoading, DatBesideTheExecutableWins)
{
    put("game.exe", gameOfSize(800, 600));
    put("game.dat", gameOfSize(320, 240));
    ASSERT_TRUE(load("game.exe"));
    EXPECT_EQ(gameState.width, 320);
}

TEST_F(GameLoading, JunkAfterTheTrailerStillLoads)
{
    Bytes bytes = gameOfSize(400, 300);
    bytes.insert(bytes.end(), 65000, 0x55);
    put("game.dat", bytes);
    ASSERT_TRUE(load("game.dat"));
    EXPECT_EQ(gameState.width, 400);
}

TEST_F(GameLoading, NoGameFileIsNoGame)
{
    EXPECT_TRUE(load("absent.exe"));
    EXPECT_EQ(gameState.packedGame, 0);
    EXPECT_STREQ(SDL_GetError(), "");
}

SDL_Surface* noVideoMode(int, int, int, Uint32)
{
    return nullptr;
}

// What main shows for each refusal: SDL's error text once the load failed.
TEST_F(GameLoading, RefusalsFailTheLoadWithTheMessageShown)
{
    Era era;
    ContainerWriter c(era);
    struct Case {
        const char* what;
        std::string file;
        Bytes bytes;
        std::string shown;
    };
    const auto withTrailerWord = [](Bytes bytes, size_t fromEnd, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) bytes[bytes.size() - fromEnd + i] = uint8_t(value >> (8 * i));
        return bytes;
    };
    Bytes noTrailer = gameOfSize(640, 480);
    noTrailer.resize(noTrailer.size() - 4);
    GameDefinitionDef newTool;
    newTool.toolVersion = 0x01030601;
    // An action index that claims more entries than the file holds.
    GameFileDef lying;
    lying.container = c.build(0);
    lying.definition = writeDefinition(era, GameDefinitionDef());
    for (int i = 0; i < 4; ++i) lying.definition[9 + i] = 0xFF;
    Bytes badMagic = gameOfSize(640, 480);
    badMagic[0] = 'X';
    const Bytes good = gameOfSize(640, 480);
    uint32_t tableOffset = 0;
    for (size_t i = 0; i < 4; ++i) tableOffset |= uint32_t(good[good.size() - 8 + i]) << (8 * i);
    Bytes hugeTable = good;
    for (size_t i = 0; i < 4; ++i) hugeTable[tableOffset + i] = 0xFF;
    std::string missedDat = dir.path() + "\\game.dat";
    std::replace(missedDat.begin(), missedDat.end(), '/', '\\');
    const Case cases[] = {
        {"no trailer", "game.dat", noTrailer, ""},
        // The first candidate's miss stands when the second one then fails.
        {"no trailer after a missed .dat", "game.exe", noTrailer, "Couldn't open " + missedDat},
        {"trailer outside the file", "game.dat", withTrailerWord(good, 16, 0xFFFFFFF0),
         "The game data's trailer points outside the file"},
        {"not a container", "game.dat", badMagic, ""},
        {"tool too new", "game.dat", buildGame(era, c, newTool), ""},
        {"definition too new", "game.dat", buildGame(Era{"2.1.5", 50}, c, GameDefinitionDef()), ""},
        {"lying index count", "game.dat", buildGameFile(era, lying),
         "The game definition is damaged (a count larger than the file)"},
        {"no video mode", "game.dat", good,
         "This game requires a screen resolution (640x480).\nPlease, change the machine resolution or contact the "
         "game vendor."},
        {"table of embedded files too large", "game.dat", hugeTable,
         "The table of embedded files is larger than the file"},
    };
    for (const Case& k : cases) {
        put(k.file, k.bytes);
        if (k.shown.find("resolution") != std::string::npos)
            videoModeStandIn.put(gameServices().setVideoMode, noVideoMode);
        SDL_SetError("stale");
        EXPECT_FALSE(load(k.file)) << k.what;
        EXPECT_EQ(SDL_GetError(), k.shown) << k.what;
        videoModeStandIn.restore();
        std::remove((dir.path() + "/" + k.file).c_str());
        unload();
    }
    // The game file is not closed twice: a good game loads after them all.
    put("game.dat", gameOfSize(500, 400));
    ASSERT_TRUE(load("game.dat"));
    EXPECT_EQ(gameState.width, 500);
}

// A definition of the old layout with no paths, scripts, tables or actors.
TEST_F(GameLoading, OldGameWithEmptyListsLoads)
{
    for (uint32_t v : {0u, 5u, 8u}) {
        const Era era{"2.0.4", v};
        ContainerWriter c(era);
        put("game.dat", buildGame(era, c, sizedDefinition(352, 288)));
        ASSERT_TRUE(load("game.dat")) << v << ": " << SDL_GetError();
        EXPECT_EQ(gameDataVersion, int32_t(v));
        EXPECT_EQ(gameState.width, 352) << v;
        unload();
    }
}

TEST_F(GameLoading, EmbeddedFilesAreMountedAndAReloadForgetsThem)
{
    put("a.dat", gameOfSize(640, 480, {{"sounds\\beep.wav", {1, 2, 3, 4}}}));
    ASSERT_TRUE(load("a.dat"));
    SDL_RWops* entry = vekRWFromFile("sounds/beep.wav", "rb");
    ASSERT_NE(entry, nullptr);
    uint8_t b[4] = {};
    EXPECT_EQ(SDL_RWread(entry, b, 1, 4), 4);
    EXPECT_EQ(b[3], 4);
    SDL_RWclose(entry);

    unload();
    put("b.dat", gameOfSize(640, 480));
    ASSERT_TRUE(load("b.dat"));
    EXPECT_EQ(openPackEntry("rb", "sounds\\beep.wav"), nullptr);
}

TEST_F(GameLoading, ActorNamesAreDeclaredOnceAndOnlyWhenSafe)
{
    Era era;
    ContainerWriter c(era);
    GameDefinitionDef d;
    d.actors = {{"ship.0", 40}, {"ship.1", 50}, {"sin", 60}, {"bad;name", 70}, {"wall", 80}};
    world.symbols = {"sin"};
    put("game.dat", buildGame(era, c, d));
    ASSERT_TRUE(load("game.dat"));
    std::set<std::string> declared(world.declared.begin(), world.declared.end());
    EXPECT_EQ(declared, (std::set<std::string>{"ship", "wall"}));
    EXPECT_EQ(world.declared.size(), 2u);
    // The bare name of the clones is found at the last clone listed.
    stActorState ship;
    stActorState clone;
    ASSERT_TRUE(actorRegistry().actorIndex.FindValue("ship", ship));
    ASSERT_TRUE(actorRegistry().actorIndex.FindValue("ship.1", clone));
    EXPECT_EQ(ship.offset, clone.offset);

    game->ClearGame();
    std::set<std::string> removed(world.removed.begin(), world.removed.end());
    EXPECT_EQ(removed, declared);
}

TEST_F(GameLoading, WindowIconFromTheGameAndDamagedIconsAreIgnored)
{
    SDL_Surface* icon = SDL_CreateRGBSurface(SDL_SWSURFACE, 16, 16, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    const std::string bmp = dir.path() + "/icon.bmp";
    ASSERT_EQ(SDL_SaveBMP(icon, bmp.c_str()), 0);
    SDL_FreeSurface(icon);
    Bytes iconBytes = fileBytes(bmp);
    for (Bytes bytes : {iconBytes, Bytes(iconBytes.begin(), iconBytes.begin() + 20), Bytes(3, 'B')}) {
        Era era;
        ContainerWriter c(era);
        c.addBinaryData("vek Game Icon", 1, bytes);
        put("game.dat", buildGame(era, c, GameDefinitionDef()));
        ASSERT_TRUE(load("game.dat")) << bytes.size();
        EXPECT_STREQ(SDL_GetError(), "");
        unload();
    }
}

TEST_F(GameLoading, PlainGameFile)
{
    Era era{"2.1.5", 49};
    dataFileMinorVersion = era.minor();
    const std::string path = put("plain.gam", writeDefinition(era, sizedDefinition(300, 200)));
    ASSERT_TRUE(game->Load(path)) << SDL_GetError();
    EXPECT_EQ(gameState.width, 300);
    EXPECT_EQ(game->gameName, path);
    EXPECT_EQ(gameData.gameStream, nullptr);
    EXPECT_TRUE(game->loadDirectory.empty());
    EXPECT_FALSE(game->Load(dir.path() + "/missing.gam"));
}

// The file is closed once it is read: every path of its index is read then,
// the ones no actor starts on too.
TEST_F(GameLoading, APlainGameFileReadsEveryPathWhileItIsOpen)
{
    Era era{"2.1.5", 49};
    dataFileMinorVersion = era.minor();
    GameDefinitionDef def = sizedDefinition(300, 200);
    std::vector<Bytes> blobs;
    for (const char* name : {"left", "right"}) {
        def.paths.push_back({name, 0});
        blobs.push_back(pathRecord(era, straightPath(name, {{{0, 0, 0}}, {{10, 40, 0}}})));
    }
    const std::string path = put("paths.gam", definitionWith(era, def, blobs));
    ASSERT_TRUE(game->Load(path)) << SDL_GetError();
    EXPECT_EQ(pathStore().Count(), 2u);
    for (const char* name : {"left", "right"}) EXPECT_NE(pathStore().Get(vekString(name), 0), nullptr) << name;
}

// Each actor of the index is asked for by name: one that a child's load
// already made as its parent is not read a second time.
TEST_F(GameLoading, APlainGameFileMakesEachActorOnceWhateverItsParents)
{
    Era era{"2.1.5", 49};
    dataFileMinorVersion = era.minor();
    GameDefinitionDef def = sizedDefinition(300, 200);
    std::vector<Bytes> blobs;
    const char* chain[] = {"a", "b", "c", "d", "e", "f"};
    for (size_t i = 0; i < std::size(chain); ++i) {
        ActorDef actor;
        actor.name = chain[i];
        if (i > 0) actor.parent = chain[i - 1];
        def.actors.push_back({actor.name + ".0", 0});
        blobs.push_back(writeActorRecord(era, actor));
    }
    // Every clone, though the bare name is indexed with the last one's record.
    for (uint32_t clone = 1; clone < 3; ++clone) {
        ActorDef twin;
        twin.name = "a";
        twin.cloneIndex = clone;
        def.actors.push_back({"a." + std::to_string(clone), 0});
        blobs.push_back(writeActorRecord(era, twin));
    }
    const std::string path = put("family.gam", definitionWith(era, def, blobs));
    ASSERT_TRUE(game->Load(path)) << SDL_GetError();
    for (const char* name : chain) {
        const GlDynArray<Actor*>* clones = actorRegistry().Clones(vekString(name));
        ASSERT_NE(clones, nullptr) << name;
        EXPECT_EQ(clones->Count(), *name == 'a' ? 3 : 1) << name;
    }
}

// A written game's sprites and fonts are read under its era's string forms:
// narrow, UTF-16 or with a form byte, plain or scrambled, NUL-terminated
// before strings were stored.
TEST_F(GameLoading, TheSpritesAndFontsOfAWrittenGameOfAnyEraAreFoundByName)
{
    const Era eras[] = {{"2.0.4", 10}, {"2.0.4", 15}, {"2.1.1", 21}, {"2.1.3", 27}, {"2.1.5", 49}};
    for (const Era& era : eras) {
        GameSpec spec = screenGame(64, 48);
        spec.era = era;
        spec.sprites = {{"car", {{"car", 8, 8, green}}}};
        spec.fonts = {{"digits", white}};
        spec.actors = {spriteActor("car", "car", 0, 0)};
        put("game.dat", writeGameSpec(spec));
        ASSERT_TRUE(load("game.dat")) << era.definitionVersion << ": " << SDL_GetError();
        KrResource* sprite = krEngine->Vault()->GetResource("car", KR_SPRITE_RESOURCE);
        ASSERT_NE(sprite, nullptr) << era.containerVersion << " " << era.definitionVersion;
        EXPECT_TRUE(sprite->Name() == "car") << era.definitionVersion;
        EXPECT_NE(krEngine->Vault()->GetResource("digits", KR_FONT_RESOURCE), nullptr) << era.definitionVersion;
        unload();
    }
}

// A name with a byte of 0x80 or above is that Latin-1 character in every
// stored form: in UTF-16 it is the unit of the same code, which reads back
// narrow, so the sprite and the actor are found by the name as written.
TEST_F(GameLoading, ALatin1NameOfAWrittenGameIsFoundInEveryEra)
{
    const std::string name = "caf\xe9";
    const Era eras[] = {{"2.0.4", 10}, {"2.1.2", 26}, {"2.1.3", 20}, {"2.1.3", 27}, {"2.1.5", 49}};
    for (const Era& era : eras) {
        GameSpec spec = screenGame(64, 48);
        spec.era = era;
        spec.sprites = {{name, {{"car", 8, 8, green}}}};
        spec.actors = {spriteActor(name, "car", 0, 0)};
        put("game.dat", writeGameSpec(spec));
        ASSERT_TRUE(load("game.dat")) << era.definitionVersion << ": " << SDL_GetError();
        EXPECT_NE(krEngine->Vault()->GetResource(name.c_str(), KR_SPRITE_RESOURCE), nullptr)
            << era.containerVersion << " " << era.definitionVersion;
        EXPECT_NE(actorRegistry().GetActor(vekString(name.c_str())), nullptr)
            << era.containerVersion << " " << era.definitionVersion;
        unload();
    }
}
