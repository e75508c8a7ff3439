// Loads action tables from the input and dispatches every event kind on
// each of them. The first byte picks the definition version (and with it
// the record decoder), the second the container's minor version; the rest
// is a run of stored tables, read until one fails (bit 7 of the first byte:
// the old definitions' counted list instead). Tables may inherit one
// another, so inheritance cycles come up. The executor reads every field of
// each record it is handed and then runs it, with conditions that hold.
// Built with clang and -fsanitize=fuzzer (not part of the default build).
#include <SDL.h>
#include <cstdint>
#include <vector>
#include "core/reader_settings.h"
#include "platform/keys.h"
#include "runtime/events/action_execute.h"
#include "runtime/events/action_table.h"

namespace {

volatile double sink;

void readEveryField(Action* table, stAction* r, Actor* event, Actor* collide)
{
    double sum = r->Type() + r->Event() + r->Key() + r->KeySetCount() + r->Button() + r->CollisionSide();
    sum += r->TargetName().GetLength() + r->EventName().GetLength() + r->ActorName().GetLength();
    sum += r->SoundFile().GetLength() + r->DisplayText().GetLength() + r->FontName().GetLength();
    sum += r->CursorImage().GetLength() + r->SenderCloneName().GetLength() + r->WaitAnimationName().GetLength();
    sum += r->MoveRelativeTo().GetLength() + r->MoveObstacle().GetLength() + r->CreatePath().GetLength();
    for (int i = 0; i < r->WaitFrameCount(); ++i) sum += r->WaitFrame(i);
    sum += r->Transparency() + r->MoveX() + r->EventMultiplier() + r->CreateX() + r->SoundPan();
    sum += stAction::Describe(r).GetLength();
    sink = sum;
    Action::Execute(table, r, event, collide, false, false);
}

struct TrueConditions : ActionBodies {
    void RunRecord(Action* table, stAction* r, Actor* event, Actor* collide) override
    {
        readEveryField(table, r, event, collide);
    }
    int32_t RunCondition(const vekString&, Actor*, Actor*) override { return 1; }
};

void dispatchAll(Action* t)
{
    GlMap<SDLKey, char, GlNumberHash<SDLKey>> held;
    held.Add(SDLK_UP, 1);
    held.Add(SDLK_LEFT, 1);
    std::vector<uint16_t> recent = {SDLK_LEFT, SDLK_UP, 0, 0};
    const stKeyboardState keyboard{&held, &recent};
    const vekString some("walk");
    for (uint32_t key : {uint32_t(SDLK_UP), uint32_t(vekKeyAny), 0u, 438u})
        for (int repeat = 0; repeat < 3; ++repeat) Action::OnKeyDown(t, nullptr, key, repeat, 1, keyboard);
    Action::OnKeyUp(t, nullptr, SDLK_UP, 2);
    for (uint8_t button = 0; button < 4; ++button) {
        Action::OnMouseButtonDown(t, nullptr, button, 3);
        Action::OnMouseButtonUp(t, nullptr, button, 3);
    }
    Action::OnAnimation(t, nullptr, 4);
    Action::OnAnimationFinish(t, nullptr, some, 5);
    Action::OnPathFinish(t, nullptr, some, 6);
    Action::OnCreate(t, nullptr, 7);
    Action::OnDestroyActor(t, nullptr, 8);
    Action::OnOutOfVision(t, nullptr, 9);
    Action::OnMoveFinish(t, nullptr, 10);
    Action::OnMouseEnter(t, nullptr, 11);
    Action::OnMouseLeave(t, nullptr, 12);
    stActivationSenders senders;
    senders.expected = 1;
    Action::OnActivationEvent(t, nullptr, some, senders, 13);
    t->AddTimerEvent(1, some, 10, 1);
    Action::OnTimer(t, nullptr, 1, true, 1);
    Action::RemoveTimer(t, 1, 1);
    Action::HasAnyActorCollision(t);
    Action::HasKeyDownEvents(t, true);
    Action::RegisterInheritedKeyTables(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    static TrueConditions conditions;
    eventServices().actionBodies = &conditions;
    const int32_t version = data[0] & 0x3F;
    gameDataVersion = version;
    dataFileMinorVersion = data[1] & 7;
    dataStringsStored = version > 14;
    scrambledStrings = version > 15;
    SDL_RWops* rw = SDL_RWFromConstMem(data + 2, int(size - 2));
    if (data[0] & 0x80) {
        Action::LoadAll(rw);
    } else {
        std::vector<Action*> loaded;
        while (loaded.size() < 16)
            if (Action* t = Action::Load(rw, version))
                loaded.push_back(t);
            else
                break;
        // Tables replaced by a later one of the same name.
        for (Action* t : loaded) {
            Action* present = nullptr;
            if (!Action::Tables().FindValue(t->Name(), present) || present != t) delete t;
        }
    }
    SDL_RWclose(rw);
    for (GlMapCursor<vekString, Action*, GlStringHash> it(Action::Tables()); !it.Done(); it.Next())
        dispatchAll(it.Value());
    Action::DeleteAll();
    return 0;
}
