// The actor API: each built-in runs the body of the built-in action of its
// name, so that a script and an action do the same.
#include "binding/builtins.h"
#include "binding/script_state.h"
#include "runtime/events/action_execute.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/world/collision_queries.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "runtime/events/event_dispatch.h"
#include "sprite/fixed.h"
#include "sprite/image.h"

namespace {

ActionBodies& bodies()
{
    return *eventServices().actionBodies;
}

// MoveTo's relative name. The body takes an empty name for none, which moves
// nothing; a script's empty text is a name given, the world's coordinates,
// as "Game Center" is. A null or broken text stays none.
vekString relativeName(int32_t k)
{
    std::string text;
    if (!argText(k, text)) return vekString("");
    return vekString(text.empty() ? "Game Center" : text.c_str());
}

// A built-in that works in game mode only: refused calls yield 0.
#define VEK_GAME_MODE_INT(call) [](Value* r) -> Value* { return resultInt(r, inGameMode() ? (call) : 0); }

const stBuiltinRow kRows[] = {
    {"ChangeAnimation", "int ChangeAnimation(char *actorName, char *animationName, int state);",
     VEK_GAME_MODE_INT(textGiven(2) ? bodies().ChangeAnimation(argName(1), argName(2), argInt(3)) : 0)},
    {"ChangeAnimationDirection", "int ChangeAnimationDirection(char *actorName, int state);",
     VEK_GAME_MODE_INT(bodies().ChangeAnimationDirection(argName(1), argInt(2)))},
    {"ChangeTransparency", "int ChangeTransparency(char *actorName, double transp);",
     VEK_GAME_MODE_INT(bodies().ChangeTransparency(argName(1), argDouble(2)))},
    {"CollisionState", "int CollisionState(char *actorName, int state);",
     VEK_GAME_MODE_INT(bodies().CollisionState(argName(1), argInt(2)))},
    {"VisibilityState", "int VisibilityState(char *actorName, int state);",
     VEK_GAME_MODE_INT(bodies().VisibilityState(argName(1), argInt(2)))},
    {"ChangePath", "int ChangePath(char *actorName, char *pathName, int axis);",
     VEK_GAME_MODE_INT(textGiven(2) ? bodies().ChangePath(argName(1), argName(2), argInt(3)) : 0)},
    {"FollowMouse", "int FollowMouse(char *actorName, int axis);",
     VEK_GAME_MODE_INT(bodies().FollowMouse(argName(1), argInt(2)))},
    {"ChangeParent", "int ChangeParent(char *actorName, char *parentName);",
     VEK_GAME_MODE_INT(bodies().ChangeParent(argName(1), argName(2)))},
    {"SendActivationEvent", "int SendActivationEvent(char *cloneName);",
     VEK_GAME_MODE_INT(bodies().SendActivationEvent(argName(1)))},
    {"ChangeCursor",
     "int ChangeCursor(char *actorName, char *imgName, int nFramesH, int nFramesV, int hotSpotX, int hotSpotY);",
     VEK_GAME_MODE_INT(bodies().ChangeCursor(argName(1), argName(2), argInt(3), argInt(4), argInt(5), argInt(6)))},
    {"DestroyActor", "int DestroyActor(char *actorName);", VEK_GAME_MODE_INT(bodies().DestroyActor(argName(1)))},
    {"CreateTimer", "int CreateTimer(char *actorName, char *timerName, int milliseconds);",
     VEK_GAME_MODE_INT(bodies().CreateTimer(argName(1), argName(2), uint32_t(argInt(3))))},
    {"DestroyTimer", "int DestroyTimer(char *timerName);", VEK_GAME_MODE_INT(bodies().DestroyTimer(argName(1)))},
    {"ChangeZDepth", "int ChangeZDepth(char *actorName, double zdepth);",
     VEK_GAME_MODE_INT(bodies().ChangeZDepth(argName(1), argDouble(2)))},
    {"ToAnteriorPosition", "int ToAnteriorPosition(char *actorName);",
     VEK_GAME_MODE_INT(bodies().ToAnteriorPosition(argName(1)))},
    {"EventEnable", "int EventEnable(char *actorName, unsigned long event);",
     VEK_GAME_MODE_INT(bodies().EventEnable(argName(1), argUnsigned(2)))},
    {"EventDisable", "int EventDisable(char *actorName, unsigned long event);",
     VEK_GAME_MODE_INT(bodies().EventDisable(argName(1), argUnsigned(2)))},
    // The sixth argument is taken and never used: a script's MoveTo goes straight.
    {"MoveTo",
     "int MoveTo(char *actorName, double x, double y, double velocity, char *relativeActor, char *avoidActor);",
     VEK_GAME_MODE_INT(
         bodies().MoveTo(argName(1), argDouble(2), argDouble(3), argDouble(4), relativeName(5), vekString("")))},
    {"CollisionFree", "int CollisionFree(char *actorName, int x, int y);",
     VEK_GAME_MODE_INT(bodies().CollisionFree(argName(1), argInt(2), argInt(3)))},
    {"ActorCount", "int ActorCount(char *actorName);", VEK_GAME_MODE_INT(bodies().ActorCount(argName(1)))},
    {"PhysicalResponse",
     "int PhysicalResponse(int moveType, int massType, double massEventActor, double massCollideActor, double "
     "eventVelocityMultiplier, double collideVelocityMultiplier);",
     VEK_GAME_MODE_INT(
         bodies().PhysicalResponse(argInt(1), argInt(2), argDouble(3), argDouble(4), argDouble(5), argDouble(6)))},
};

#undef VEK_GAME_MODE_INT

// The record of a clone name ("ball.2") or a plain name; the invalid-actor
// record for none or a special name.
Value* getcloneBuiltin(Value* r)
{
    if (!inGameMode()) return resultPointer(r, nullPointer());
    std::string name;
    Actor* a = argText(1, name) ? actorRegistry().GetActor(vekString(name.c_str())) : nullptr;
    if (!a || isActorCode(a) || !a->vars) return resultPointer(r, recordPointer(scriptState().invalid));
    touchActor(a);
    return resultPointer(r, recordPointer(a->vars));
}

// The actor shown at a point of the game's world: the point goes through
// the world root's transform to the screen, where the front image is hit.
Value* getactorBuiltin(Value* r)
{
    if (!inGameMode()) return resultPointer(r, nullPointer());
    Actor* a = nullptr;
    if (Axis* root = actorRegistry().worldRoot) {
        KrImage* image = root->GetImage();
        image->CalcTransformFromRoot();
        int32_t sx = 0, sy = 0;
        image->ObjectToScreen(argInt(1), argInt(2), &sx, &sy);
        a = actorAtScreenPoint(sx >> KR_FIXED_SHIFT, sy >> KR_FIXED_SHIFT);
    }
    if (!a || !a->vars) return resultPointer(r, recordPointer(scriptState().invalid));
    touchActor(a);
    return resultPointer(r, recordPointer(a->vars));
}

// The new actor is the newest clone of its name: the name given, or for a
// clone name ("ball.2") the name before its last dot.
Value* createActorBuiltin(Value* r)
{
    if (!inGameMode()) return resultPointer(r, nullPointer());
    vekString name = argName(1);
    const int made =
        textGiven(2) && textGiven(3) && textGiven(4)
            ? bodies().CreateActor(name, argName(2), argName(3), argName(4), argInt(5), argInt(6), argInt(7) != 0)
            : 0;
    const GlDynArray<Actor*>* clones = made ? actorRegistry().Clones(name) : nullptr;
    if (made && !clones && name.ContainsDot()) {
        const std::string text = name.GetCharBuf();
        clones = actorRegistry().Clones(vekString(text.substr(0, text.rfind('.')).c_str()));
    }
    Actor* a = clones && clones->Count() > 0 ? clones->At(clones->Count() - 1) : nullptr;
    if (!a || !a->vars) return resultPointer(r, recordPointer(scriptState().invalid));
    touchActor(a);
    return resultPointer(r, recordPointer(a->vars));
}

// Copies of the variable blocks of the actors touching the named one, in an
// array that the next call selecting an actor frees; null when there are
// none. A call that selects no actor leaves the last array as it is.
// *nActors gets the count.
Value* getAllActorsInCollisionBuiltin(Value* r)
{
    static void* copies = nullptr;
    static uint64_t copiesSize = 0;
    if (!inGameMode()) return resultPointer(r, nullPointer());
    storeInt(2, 0);
    Actor* actor = collisionQueryActor(argName(1));
    if (!actor) return resultPointer(r, nullPointer());
    if (copies) freeHostRecord(copies, copiesSize);
    copies = nullptr;
    copiesSize = 0;
    const std::vector<Actor*> found = actorsInCollision(actor);
    const uint64_t block = scriptState().blockSize;
    if (found.empty() || !(copies = allocHostRecord(found.size() * block))) return resultPointer(r, nullPointer());
    copiesSize = found.size() * block;
    for (size_t i = 0; i < found.size(); ++i)  // a block made before the record grew is shorter
        std::memcpy(static_cast<char*>(copies) + i * block, found[i]->vars,
                    std::min<uint64_t>(block, found[i]->varsSize));
    storeInt(2, int32_t(found.size()));
    const ScriptAddress a = hostRecordAddress(copies);
    return resultPointer(r, {a, a, a + uint32_t(copiesSize)});
}

const stBuiltinRow kActorRows[] = {
    {"getAllActorsInCollision", "Actor *getAllActorsInCollision(char *cloneName, int *nActors);",
     getAllActorsInCollisionBuiltin},
    {"getclone", "Actor *getclone(char *cloneName);", getcloneBuiltin},
    {"getactor", "Actor *getactor(int x, int y);", getactorBuiltin},
    {"CreateActor",
     "Actor *CreateActor(char *creatorName, char *animationName, char *parentName, char *pathName, int xpos, int "
     "ypos, int absolutePosition);",
     createActorBuiltin},
};

}  // namespace

void registerActorApiBuiltins()
{
    registerRows(kRows);
}

void registerActorBuiltins()
{
    registerRows(kActorRows);
}
