// Running a script: bind, prepare, run, apply, in that order; bindings are
// saved around nested runs. Every actor is held by its serial across the
// run, so one destroyed meanwhile is skipped, never touched.
#include "binding/script.h"
#include "binding/script_report.h"
#include "binding/script_state.h"
#include "interpreter/interpreter.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/game/frame_tick.h"
#include "runtime/data/game_state.h"
#include "runtime/events/sound.h"
#include <SDL_mixer.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uintptr_t kParentCode = 2, kCreatorCode = 3, kCollideCode = 4;

// What a nested run puts back: the globals, every actor variable's
// pointer, the parent, creator and collide cells, the created actors.
struct SavedBindings {
    stScriptCells cells;
    std::vector<SafePointer> pointers;
    std::vector<ActorRef> created;
};

std::vector<SavedBindings>& savedStack()
{
    static std::vector<SavedBindings> stack;
    return stack;
}

std::vector<int32_t> boundCells()
{
    const ScriptBindingState& s = scriptState();
    std::vector<int32_t> cells;
    for (const stActorVarBinding& v : s.actorVars) cells.push_back(v.cell);
    cells.push_back(s.parentCell);
    cells.push_back(s.creatorCell);
    cells.push_back(s.collideCell);
    return cells;
}

void saveActorBindings()
{
    ScriptBindingState& s = scriptState();
    SavedBindings saved{*s.cells, {}, {}};
    for (int32_t cell : boundCells()) saved.pointers.push_back(globalCellPointer(cell));
    saved.created.swap(s.created);
    savedStack().push_back(std::move(saved));
}

void restoreActorBindings()
{
    ScriptBindingState& s = scriptState();
    if (savedStack().empty()) return;
    SavedBindings saved = std::move(savedStack().back());
    savedStack().pop_back();
    s.cells->frame = saved.cells.frame;
    s.cells->real_fps = saved.cells.real_fps;
    s.cells->xmouse = saved.cells.xmouse;
    s.cells->ymouse = saved.cells.ymouse;
    s.cells->musicvol = saved.cells.musicvol;
    const std::vector<int32_t> cells = boundCells();
    for (size_t i = 0; i < cells.size() && i < saved.pointers.size(); ++i)
        setGlobalCellPointer(cells[i], saved.pointers[i]);
    s.created.swap(saved.created);
}

void clearSpecialBlock(stActorVars* block)
{
    if (!block) return;
    // Whatever a script wrote into a missing actor is lost.
    const bool invalid = block == scriptState().invalid;
    std::memset(block, 0, scriptState().blockSize);
    if (invalid) setRecordName(block->name, sizeof block->name, "invalid actor");
    block->cloneindex = -1;
}

bool isLive(Actor* a)
{
    return a && !isActorCode(a) && actorRegistry().IsActorValid(a);
}

Actor* parentOf(Actor* a)
{
    Actor* p = isLive(a) ? a->Parent() : nullptr;
    return isLive(p) && p != worldRootActor() ? p : nullptr;
}

Actor* creatorOf(Actor* a)
{
    Actor* c = isLive(a) ? a->GetCreator() : nullptr;
    return isLive(c) ? c : nullptr;
}

// Each name the script mentions, as GetActor finds it now: an actor gets
// its name bound to its record first; special names come as their codes.
template <class Visit> void forEachNamed(const std::vector<std::string>& names, Visit visit)
{
    for (const std::string& name : names) {
        Actor* a = actorRegistry().GetActor(vekString(name.c_str()));
        if (!a) continue;
        if (!isActorCode(a)) {
            vekString own = a->Name();
            bindActorName(own.GetCharBuf(), a->vars);
        }
        visit(a, reinterpret_cast<uintptr_t>(a));
    }
}

bool audioOpen()
{
    return gameSound.audioOpen != 0;
}

}  // namespace

bool Script::Execute(Script* script, Actor* eventActor, Actor* collideActor)
{
    if (!script || !script->compiled || !script->code) return false;
    ScriptBindingState& s = scriptState();
    if (!s.cells) return false;
    if (s.depth != 0) saveActorBindings();
    ++s.depth;
    clearSpecialBlock(s.invalid);
    clearSpecialBlock(s.placeholder);

    const ActorRef event(isLive(eventActor) ? eventActor : nullptr);
    const ActorRef collide(isLive(collideActor) && collideActor != eventActor ? collideActor : nullptr);
    const uint32_t flags = script->variableFlags;
    // The names, as they stand now: a run may change what a name finds.
    std::vector<std::string> names;
    for (int32_t i = 0; i < script->referencedNames.Count(); ++i)
        names.push_back(script->referencedNames.At(i).GetCharBuf());

    // An actor the script reaches by two ways (its name and collide, parent
    // or creator) is prepared once: a second prepare would take the velocity
    // the first derived from the last frame's movement for one the actor has.
    std::vector<const Actor*> prepared;
    auto prepare = [&](Actor* a) {
        if (!a || std::find(prepared.begin(), prepared.end(), a) != prepared.end()) return;
        prepared.push_back(a);
        a->PrepareScriptVars(int32_t(flags));
    };
    ActorRef parent, creator;
    forEachNamed(names, [&](Actor* a, uintptr_t code) {
        if (!isActorCode(a)) {
            if (a != event.get()) prepare(a);
        } else if (code == kCollideCode) {
            prepare(collide.get());
        } else if (code == kParentCode) {
            parent = ActorRef(parentOf(event.get()));
            prepare(parent.get());
            bindCell(s.parentCell, parent.get() ? parent.get()->vars : s.placeholder);
        } else if (code == kCreatorCode) {
            creator = ActorRef(creatorOf(event.get()));
            prepare(creator.get());
            bindCell(s.creatorCell, creator.get() ? creator.get()->vars : s.placeholder);
        }
    });
    prepare(event.get());
    s.cells->conditionalResult = 0;
    s.created.clear();

    s.cells->frame = int32_t(gameState.frameCounter);
    s.cells->real_fps = gameState.realFrameRate;
    s.cells->xmouse = gameState.mouseX;
    s.cells->ymouse = gameState.mouseY;
    if (audioOpen()) s.cells->musicvol = Mix_VolumeMusic(-1) / 128.0;
    script->savedMusicVolume = s.cells->musicvol;

    Actor* e = event.get();
    bindActorVariables(e ? e->vars : s.placeholder);
    Actor* c = collide.get();
    bindCell(s.collideCell, c ? c->vars : (e && collideActor == eventActor ? e->vars : s.placeholder));
    const double savedVolume = script->savedMusicVolume;

    followGameFolder();
    std::string runMessage;
    std::string* const outerMessage = s.runMessage;
    s.runMessage = &runMessage;
    // The run's own messages leave the output text when it ends: the author
    // is told of them below, and a script that faults every frame must not
    // make the text grow for as long as the game runs.
    const size_t outputBefore = s.output.size();
    Run(script);
    if (s.output.size() > outputBefore) s.output.resize(outputBefore);
    s.runMessage = outerMessage;
    if (!runMessage.empty()) {
        const std::string subject = "Script " + std::string(script->functionName.GetCharBuf());
        if (s.reportedRunMessages.insert(subject + ": " + runMessage).second) reportToAuthor(subject, runMessage);
    }

    forEachNamed(names, [&](Actor* a, uintptr_t code) {
        if (!isActorCode(a)) {
            if (a != event.get()) a->ApplyScriptVars(int32_t(flags));
        } else if (code == kCollideCode) {
            if (Actor* other = collide.get()) other->ApplyScriptVars(int32_t(flags));
        } else if (code == kParentCode) {
            if (Actor* p = parent.get()) p->ApplyScriptVars(int32_t(flags));
        } else if (code == kCreatorCode) {
            if (Actor* cr = creator.get()) cr->ApplyScriptVars(int32_t(flags));
        }
    });
    if (Actor* live = event.get()) live->ApplyScriptVars(int32_t(flags));
    std::vector<ActorRef> created;
    created.swap(s.created);
    for (const ActorRef& ref : created)
        if (Actor* a = ref.get()) a->ApplyScriptVars(int32_t(flags));

    if (s.cells->musicvol != savedVolume && audioOpen()) Mix_VolumeMusic(truncToInt32(s.cells->musicvol * 128.0));
    --s.depth;
    if (s.depth > 0) restoreActorBindings();
    return true;
}
