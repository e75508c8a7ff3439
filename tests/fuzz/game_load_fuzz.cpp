// Fuzz target: loads a whole game file from memory: the trailer, the
// resource container's index, the game definition, the window icon and the
// table of embedded files, then asks the vault for a record by each of a
// few names. The input is the tail of a game file; inputs that begin with
// "VEKG" are first completed into a valid game by the test writer, with the
// rest of the input overwriting bytes of it, which reaches deeper.
#include "platform/stream.h"
#include "runtime/data/game_state.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/game/game_services.h"
#include "runtime/game/program_frame.h"
#include "sprite/engine.h"
#include "tools/writer/game_writer.h"
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace testdata;

namespace {

// The dummy video driver gives any size it is asked for; a real display
// refuses sizes like these, and so does the fuzzer's.
SDL_Surface* boundedVideoMode(int width, int height, int bpp, Uint32 flags)
{
    return width > 1024 || height > 1024 ? nullptr : SDL_SetVideoMode(width, height, bpp, flags);
}

GameControl* game()
{
    static GameControl* control = [] {
        gameServices().setVideoMode = boundedVideoMode;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO);
        new KrSpriteEngine(SDL_SetVideoMode(64, 48, 32, 0));  // stores itself in krEngine
        return new GameControl();
    }();
    return control;
}

std::vector<uint8_t> validGame()
{
    Era era;
    ContainerWriter c(era);
    c.addTextData("note", 1, "hello");
    c.addBinaryData("vek Game Icon", 2, {'B', 'M', 0, 0});
    GameDefinitionDef d;
    d.actors = {{"ship.0", 4}, {"ship.1", 8}};
    d.properties.width = 64;
    d.properties.height = 48;
    return buildGame(era, c, d, {{"a.wav", {1, 2, 3}}}, 16);
}

std::vector<uint8_t> gameFrom(const uint8_t* data, size_t size)
{
    if (size < 4 || std::memcmp(data, "VEKG", 4) != 0) return std::vector<uint8_t>(data, data + size);
    std::vector<uint8_t> bytes = validGame();
    // Pairs of (u16 position, byte) patch the valid game.
    for (size_t i = 4; i + 2 < size; i += 3) {
        size_t at = (data[i] | (data[i + 1] << 8)) % bytes.size();
        bytes[at] = data[i + 2];
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GameControl* control = game();
    std::vector<uint8_t> bytes = gameFrom(data, size);
    SDL_RWops* stream = vekRWFromMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!stream) return 0;
    if (control->LoadGameStream(stream)) {
        for (const char* name : {"note", "vek Game Icon", "ship"})
            for (int type : {KR_SPRITE_RESOURCE, KR_FONT_RESOURCE, KR_TEXTDATA_RESOURCE, KR_BINARYDATA_RESOURCE})
                krEngine->Vault()->GetResource(name, type);
    }
    control->SetGameMode(false);
    gameState.packedGame = 0;
    krEngine->ResetVault();  // closes the game file and so unmounts its pack
    SDL_ClearError();
    return 0;
}
