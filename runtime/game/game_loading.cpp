// GameControl: finding the game file, reading its definition, the window
// icon, the embedded files, and the loader of a plain game file.
#include "core/le_read.h"
#include "core/reader_settings.h"
#include "platform/files.h"
#include "platform/stream.h"
#include "platform/system.h"
#include "runtime/world/actor_registry.h"
#include "runtime/events/actor_tables.h"
#include "runtime/collide/collisions.h"
#include "runtime/game/frame_tick.h"
#include "runtime/data/game_file.h"
#include "runtime/data/path_store.h"
#include "runtime/world/game_world.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/data/game_state.h"
#include "runtime/data/normal_priority.h"
#include "runtime/data/game_data.h"
#include "runtime/events/event_dispatch.h"
#include "runtime/events/input.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/cursor.h"
#include "runtime/world/region.h"
#include "sprite/binary_data_resource.h"
#include "sprite/engine.h"
#include <cctype>
#include <map>
#include <unistd.h>

namespace {

// Names given to the interpreter as declarations must be identifiers, or
// they would add text of their own to the declaration.
bool isIdentifier(vekString& name)
{
    const char* s = name.GetCharBuf();
    if (!*s || !(std::isalpha(static_cast<unsigned char>(*s)) || *s == '_')) return false;
    for (; *s; ++s)
        if (!(std::isalnum(static_cast<unsigned char>(*s)) || *s == '_')) return false;
    return true;
}

// The part of a clone name before its first '.'.
vekString bareName(const vekString& name)
{
    const int dot = name.Find('.');
    return dot < 0 ? name : name.SubString(0, dot);
}

void fillIndex(GlMap<vekString, uint32_t, GlStringHash>& index, const std::vector<stIndexEntry>& entries, uint32_t base)
{
    index.Clear();
    for (const stIndexEntry& e : entries) index.Add(e.name, base + e.offset);
}

}  // namespace

bool GameControl::LoadGame(const std::string& name)
{
    return reportThroughSdl(LoadGameFile(name));
}

LoadStatus GameControl::LoadGameFile(const std::string& name)
{
    const GameFileSearch search = openGameFile(gameFileCandidates(homeDirectory, name));
    if (!search.stream) return search.status;
    return LoadGameStream(search.stream, search.firstMiss);
}

LoadStatus GameControl::LoadGameStream(SDL_RWops* stream, const std::string& firstMiss)
{
    gameDataVersion = 0;
    stGameTrailer trailer;
    if (const LoadStatus found = findGameTrailer(stream, trailer); !found) {
        SDL_RWclose(stream);
        return found.orMessage(firstMiss);
    }
    gameState.packedGame = 1;
    // From here on the vault owns the stream; the game stream and the pack
    // only borrow it.
    KrResourceVault* vault = krEngine ? krEngine->Vault() : nullptr;
    SDL_ClearError();  // where the vault says why it refuses the container
    if (!vault || SDL_RWseek(stream, static_cast<int>(trailer.containerStart), RW_SEEK_SET) < 0 ||
        !vault->LoadDataFile(stream)) {
        SDL_RWclose(stream);
        return failureReportedBySdl(firstMiss);
    }
    if (LoadStatus read = LoadGameData(stream, static_cast<uint32_t>(SDL_RWtell(stream))); !read) return read;
    if (LoadStatus mode = SetGameMode(true); !mode) return mode;
    SetWindowIconFromGame();

    PackEntry* list = nullptr;
    if (LoadStatus table = readEmbeddedFileTable(stream, trailer, list); !table) return table;
    // Mounted even when empty, so that no entry of an earlier game stays.
    mountGamePack(stream, trailer.filesBase, list);
    // With the game's files there, as for the actors a region loads.
    FireOwedCreateEvents();
    return LoadStatus::ok();
}

LoadStatus GameControl::LoadGameData(SDL_RWops* stream, uint32_t base)
{
    NormalPriority normal;
    forgetOnDemandFailures();
    actorRegistry().ClearCollisionActors();
    clearInCollision();
    gameData.dataVersion = 0;
    // Old definitions load their objects while they are read: the reset
    // comes first. Newer ones reset once their keep-names flag is known.
    uint32_t version = 0;
    if (SDL_RWseek(stream, static_cast<int>(base), RW_SEEK_SET) >= 0 && readU32(stream, version) && version <= 8)
        ClearGame();
    SDL_RWseek(stream, static_cast<int>(base), RW_SEEK_SET);

    stGameDefinition def;
    switch (readGameDefinition(stream, def)) {
    case DefinitionRead::TooNew: NewGame(); return LoadStatus::failed();
    case DefinitionRead::ToolTooNew: return LoadStatus::failed();
    case DefinitionRead::Failed: ClearGame(); break;
    case DefinitionRead::Loaded: ApplyDefinition(def, base, stream); break;
    }
    if (LoadStatus left = failureLeftInSdl(); !left) {
        NewGame();
        return left;
    }
    if (def.version <= 8) worldServices().gameWorld->compileAllScripts();
    lastTickTime = worldServices().gameClock();
    return LoadStatus::ok();
}

void GameControl::ApplyDefinition(const stGameDefinition& def, uint32_t base, SDL_RWops* stream)
{
    GameWorld& world = *worldServices().gameWorld;
    const uint32_t v = def.version;
    if (v >= 9) {
        gameState.keepNames = def.keepNames;
        ClearGame();
        ForgetGameStream();
        fillIndex(gameData.actionIndex, def.actions, base);
        fillIndex(gameData.pathIndex, def.paths, base);
        fillIndex(gameData.scriptIndex, def.scripts, base);
        actorRegistry().actorIndex.Clear();
        for (const stIndexEntry& e : def.actors) {
            const stActorState state{base + e.offset, 0};
            actorRegistry().actorIndex.Add(e.name, state);
            // A clone also makes its bare name known; the last clone wins.
            if (e.name.ContainsDot()) actorRegistry().actorIndex.Add(bareName(e.name), state);
        }
    }
    // Kept from here on: what follows (the view the game's size is given
    // to) may load objects from it.
    gameData.gameStream = stream;
    pathStore().SetSource(stream, &gameData.pathIndex);
    if (v >= 9) {
        gameData.dataVersion = v;
        world.loadUserVariables(def.userVariables);
        RegionLoad::LoadAll(def.regions);
        if (v >= 13) DeclareActorNames();
        if (v <= 21) world.loadGlobalCode(def.globalCode, def.globalCodeExtras);
        actorRegistry().sharedAnimations = def.sharedAnimations;
    }
    for (const stGlobalVariable& g : def.globals) world.declareVariable(g);
    if (v >= 22) world.loadGlobalCode(def.globalCode, def.globalCodeExtras);
    for (const stTimerRecord& t : def.timers) defineGameTimer(t);
    actorRegistry().rootDepthCounter = def.rootDepth;

    const stGameProperties& p = def.properties;
    for (const auto& key : p.deviceKeys) gameInput.deviceKeyMap.Add(key.first, key.second);
    world.applyWorldRootProperties(p);
    SetGameProperties(p.width, p.height, p.frameRate, p.fullScreen, p.channels, p.showMouse, p.firstText, p.secondText,
                      0, p.backgroundColour, p.suspendOnFocusLoss, p.viewMargin, p.escapeEnds, p.stereo, p.frequency);
    // Game data without a view gets one as an empty game has, of the game's
    // size: without a view no region would ever load its actors.
    if (krEngine && !actorRegistry().GetActor(vekString("view")))
        new ActorEdit("view", nullptr, true, ACTOR_TYPE_VIEW, 0, 0);
    videoOption = p.videoOption;
    gameState.motionCompensation = p.motionCompensation;
    secondOption = p.secondOption;
}

void GameControl::DeclareActorNames()
{
    GameWorld& world = *worldServices().gameWorld;
    GlMap<vekString, char, GlStringHash> seen;
    for (GlMapCursor<vekString, stActorState, GlStringHash> it(actorRegistry().actorIndex); !it.Done(); it.Next()) {
        vekString name = bareName(it.Key());
        if (seen.Find(name) || !isIdentifier(name) || world.hasSymbol(name)) continue;
        seen.Add(name, 1);
        world.declareActor(name);
        declaredActorNames.push_back(name);
    }
}

void GameControl::LoadAllObjects()
{
    // Every path of the index, while the file is open to read them from.
    pathStore().LoadAll();
    // A clone is indexed under its bare name too: each record once, by its
    // clone name, since the bare name finds any clone made before.
    std::map<uint32_t, size_t> places;
    std::vector<vekString> names;
    for (GlMapCursor<vekString, stActorState, GlStringHash> it(actorRegistry().actorIndex); !it.Done(); it.Next()) {
        auto [at, added] = places.emplace(it.Value().offset, names.size());
        if (added)
            names.push_back(it.Key());
        else if (it.Key().ContainsDot())
            names[at->second] = it.Key();
    }
    // By name: an actor that another's load made already as its parent is
    // found, not read again.
    for (const vekString& name : names) actorRegistry().GetActor(name);
}

void GameControl::SetWindowIconFromGame()
{
    KrResource* resource = krEngine ? krEngine->Vault()->GetResource("vek Game Icon", KR_BINARYDATA_RESOURCE) : nullptr;
    KrBinaryDataResource* icon = resource ? resource->ToBinaryDataResource() : nullptr;
    if (!icon || icon->Length() == 0) return;
    SDL_RWops* rw = SDL_RWFromMem(const_cast<uint8_t*>(icon->Data()), static_cast<int>(icon->Length()));
    SDL_Surface* surface = rw ? SDL_LoadBMP_RW(rw, 1) : nullptr;
    if (!surface) return;
    SDL_WM_SetIcon(surface, nullptr);
    SDL_FreeSurface(surface);
}

LoadStatus GameControl::Load(const std::string& path)
{
    loadDirectory.clear();
    SDL_RWops* stream = vekRWFromFile(path.c_str(), "rb");
    if (!stream) return failureReportedBySdl();
    loadDirectory = currentDirectory();
    actorRegistry().sharedAnimations.clear();

    LoadStatus loaded = LoadGameData(stream, 0);
    if (loaded) LoadAllObjects();
    SDL_RWclose(stream);
    ForgetGameStream();
    actorRegistry().sharedAnimations.clear();
    // The actors it loaded report through SDL's error text too.
    if (LoadStatus left = failureLeftInSdl(); !left) {
        NewGame();
        loadDirectory.clear();
        return left;
    }
    if (loaded) {
        static const char kTemporaryPrefix[] = "vekTmp_";
        const bool temporary = path.compare(0, sizeof kTemporaryPrefix - 1, kTemporaryPrefix) == 0;
        gameName = temporary ? (path.size() > 8 ? path.substr(8) : std::string()) : path;
        gameDirectory = currentDirectory();
    }
    loadDirectory.clear();
    return loaded;
}

bool GameControl::HandleReload()
{
    char saved[256];
    const bool haveSaved = getcwd(saved, sizeof saved) != nullptr;
    // An empty or missing game directory leaves the working one.
    if (!gameDirectory.empty()) (void)!chdir(gameDirectory.c_str());

    // A failed reload ends the main loop; no one is shown why.
    const std::string path = gameState.reloadPath;
    const bool safe = isSafeReloadPath(path);
    bool ended = false;
    if (gameState.packedGame) {
        // The old game's actors and cursor images go before the vault that
        // holds their sprites.
        ForgetGameStream();
        SetGameMode(false);
        ClearGame();
        removeCursorImages();
        if (krEngine) krEngine->ResetVault();
        const GameFileSearch search = safe ? openGameFile(gameFileCandidates(homeDirectory, path)) : GameFileSearch();
        ended = !search.stream || !LoadGameStream(search.stream, search.firstMiss);
    } else {
        SetGameMode(false);
        if (!safe || !Load(path)) pushQuit();
        SetGameMode(true);
    }

    if (haveSaved) (void)!chdir(saved);
    if (ended) return false;
    gameInput.ForgetKeys();
    return FinishEvent();
}
