// Running one action record: the event context, the wait-for-frame
// deferral, the conditional chain, and the switch that hands each action
// type to its body with the record's fields.
//
// Every Action::Execute saves the event context it finds (event_context.h)
// and gives it back when it ends, so a nested action (an event fired by
// CreateActor, DestroyActor, SendActivationEvent or a script) sees its own
// actors and the outer one finds its own again.
//
// The bodies (the built-in actions, scripts and the actors' frame queue)
// are reached through eventServices().actionBodies; until installActorTables
// puts the built-in ones in they do nothing. A record that an event dispatched is run by RunRecord, which
// executes it unless a recording stands in.
#pragma once
#include "core/string.h"
#include "runtime/events/event_services.h"
#include "runtime/world/event_context.h"
#include <cstdint>

class Action;
class Actor;
class Script;
struct stAction;

class ActionBodies {
public:
    virtual ~ActionBodies() = default;

    // Runs a record an event dispatched, its serial written:
    // Action::Execute, outside a conditional chain and the frame queue.
    virtual void RunRecord(Action* table, stAction* record, Actor* eventActor, Actor* collideActor);

    // The actor's queue of records that wait for animation frames.
    virtual void QueueWaitForFrameAction(Actor*, stAction*) {}
    // The clone name of an actor ("name.index").
    virtual vekString CloneName(Actor*) { return vekString(""); }
    virtual void ExecuteScript(Script*, Actor* /*eventActor*/, Actor* /*collideActor*/) {}
    // Runs the named condition and answers its verdict; 0 without a script.
    virtual int32_t RunCondition(const vekString&, Actor* /*eventActor*/, Actor* /*collideActor*/) { return 0; }

    // The built-in actions; each answers 1 when it applied to an actor.
    virtual int ChangeAnimation(const vekString& /*target*/, const vekString& /*animation*/, int /*state*/)
    {
        return 0;
    }
    virtual int ChangeAnimationDirection(const vekString&, int /*state*/) { return 0; }
    virtual int ChangePath(const vekString&, const vekString& /*path*/, int /*axis*/) { return 0; }
    virtual int CollisionState(const vekString&, int /*state*/) { return 0; }
    virtual int ChangeTransparency(const vekString&, double) { return 0; }
    virtual int ChangeParent(const vekString&, const vekString& /*parent*/) { return 0; }
    virtual int ChangeCursor(const vekString&, const vekString& /*image*/, int /*framesAcross*/, int /*framesDown*/,
                             int /*hotSpotX*/, int /*hotSpotY*/)
    {
        return 0;
    }
    virtual int CreateTimer(const vekString&, const vekString& /*timer*/, uint32_t /*milliseconds*/) { return 0; }
    virtual int DestroyTimer(const vekString& /*timer*/) { return 0; }
    virtual int DestroyActor(const vekString&) { return 0; }
    virtual int CreateActor(const vekString& /*actor*/, const vekString& /*animation*/, const vekString& /*parent*/,
                            const vekString& /*path*/, int32_t /*x*/, int32_t /*y*/, bool /*absolute*/)
    {
        return 0;
    }
    virtual int PlaySound(const vekString& /*file*/, int /*loops*/, int /*pan*/, double /*volume*/) { return 0; }
    virtual int PlayMusic(const vekString& /*file*/, int /*loops*/, int /*priority*/, double /*volume*/) { return 0; }
    virtual int VisibilityState(const vekString&, int /*state*/) { return 0; }
    virtual int FollowMouse(const vekString&, int /*axis*/) { return 0; }
    virtual int SetText(const vekString&, const vekString& /*text*/, const vekString& /*font*/, int, int) { return 0; }
    virtual int ChangeZDepth(const vekString&, double /*depth*/) { return 0; }
    virtual int EventEnable(const vekString&, uint32_t /*mask*/) { return 0; }
    virtual int EventDisable(const vekString&, uint32_t /*mask*/) { return 0; }
    virtual int ToAnteriorPosition(const vekString&) { return 0; }
    virtual int MoveTo(const vekString&, double /*x*/, double /*y*/, double /*velocity*/,
                       const vekString& /*relativeTo*/, const vekString& /*obstacle*/)
    {
        return 0;
    }
    virtual int SendActivationEvent(const vekString& /*receiver*/) { return 0; }
    virtual int CollisionFree(const vekString&, int /*x*/, int /*y*/) { return 0; }
    virtual int LoadGame(const vekString& /*gamePath*/) { return 0; }
    virtual int ActorCount(const vekString& /*actor*/) { return 0; }
    virtual int PhysicalResponse(int /*moveType*/, int /*massType*/, double /*eventMass*/, double /*collideMass*/,
                                 double /*eventMultiplier*/, double /*collideMultiplier*/)
    {
        return 0;
    }
};

// Actions nested deeper than this do nothing (actors whose Create events
// create one another would otherwise run the stack out). It lies one above
// the script machine's own nesting limit, so that a chain of scripts stops
// at that limit first, with the message that names the loop.
constexpr int kMaxActionNesting = 201;
