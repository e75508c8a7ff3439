// Fuzz target: an actor whose record shows a text in a loaded font, then
// texts set on it directly and through its script record, each read back.
//
// Input: byte 0 flags: bit 0 editable, bit 1 bordered, bit 2 plate, bit 3
// takes focus, bit 4 game mode at load, bit 5 game mode after it (the
// fields then take input). The rest: pieces split at 0xFF; bytes 0xF0 to
// 0xFD stand for line feeds. Piece 0 is the record's text; every later
// piece is set on the actor, through its script record when it begins
// with 0xFE. After each: the text reads back, and its measure has one
// font height per line.
#include "runtime/world/actor.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/world/actor_vars.h"
#include "runtime/data/game_state.h"
#include "runtime/world/text.h"
#include "sprite/engine.h"
#include "sprite/font_resource.h"
#include "sprite/vault.h"
#include "tests/fuzz/fuzz_world.h"
#include "tests/support/actor_writer.h"
#include "tests/support/font_writer.h"
#include "tests/support/game_writer.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace testdata;

namespace {

const uint32_t kVersion = 49;

void setUp()
{
    static bool done = [] {
        startFuzzWorld();
        Era era;
        era.definitionVersion = kVersion;
        FontRecord f = fontWithAdvances("font.bmp", std::vector<int32_t>(95, 5), 10);
        f.sprite.actions[0].frames[0].width = 0;
        ContainerWriter container(era);
        container.add({"font.bmp", KR_FONT_RESOURCE, writeFontBody(f, {era.minor(), true}), true});
        static Bytes bytes = container.build(0);
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        if (!krEngine->Vault()->LoadDataFile(rw)) std::abort();
        return true;
    }();
    (void)done;
}

void check(bool holds)
{
    if (!holds) std::abort();
}

void checkReadsBack(Actor* actor, const std::string& set)
{
    Text* text = actor->CurrentText();
    if (!text) return;
    (void)text->GetText();
    int width = -1, height = -1;
    Text::MeasureText(vekString("font.bmp"), width, vekString(set.c_str()), height);
    const int lines = 1 + int(std::count(set.begin(), set.end(), '\n'));
    check(width >= 0 && height == lines * text->Font()->FontHeight());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    setUp();
    const uint8_t flags = data[0];
    std::vector<std::string> pieces(1);
    std::vector<bool> throughScript(1, false);
    for (size_t i = 1; i < size; ++i) {
        const uint8_t b = data[i];
        if (b == 0xFF) {
            pieces.emplace_back();
            throughScript.push_back(i + 1 < size && data[i + 1] == 0xFE);
            if (throughScript.back()) ++i;
        } else if (b >= 0xF0) {
            pieces.back() += '\n';
        } else if (b != 0) {
            pieces.back() += char(b);
        }
    }

    gameState.gameMode = (flags >> 4) & 1;
    Era era;
    era.definitionVersion = kVersion;
    enterDefinitionSettings(era);
    ActorDef d;
    d.name = "label";
    d.hasText = true;
    d.text.text = pieces[0];
    d.text.font = "font.bmp";
    d.text.editable = flags & 1;
    d.text.bordered = (flags >> 1) & 1;
    d.text.plate = (flags >> 2) & 1;
    d.text.takesFocus = (flags >> 3) & 1;
    const Bytes bytes = writeActorRecord(era, d);
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    Actor* actor = Actor::Load(stream, kVersion);
    SDL_RWclose(stream);
    if (actor) {
        actor->Register();
        if (flags & 0x20) {
            gameState.gameMode = 1;
            letTextsTakeInput();
        }
        checkReadsBack(actor, pieces[0]);
        for (size_t p = 1; p < pieces.size(); ++p) {
            if (throughScript[p]) {
                actor->PrepareScriptVars(-1);
                const size_t n = std::min(pieces[p].size(), size_t(kMaxScriptText - 1));
                std::memcpy(actor->vars->text, pieces[p].data(), n);
                actor->vars->text[n] = 0;
                actor->ApplyScriptVars(-1);
                actor->PrepareScriptVars(-1);
                check(std::strlen(actor->vars->text) < size_t(kMaxScriptText));
                checkReadsBack(actor, pieces[p].substr(0, n));
            } else if (Text* text = actor->CurrentText()) {
                text->SetText(vekString(pieces[p].c_str()));
                checkReadsBack(actor, pieces[p]);
            }
        }
        delete actor;
    }
    gameState.gameMode = 0;
    clearFuzzActors();
    return 0;
}
