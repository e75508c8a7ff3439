/*
 * Carries out one action record by turning its type into a call on ActionBodies. Dispatch enters
 * through RunRecord, which hands the record to Execute; Execute sets up priority and event
 * context, then either queues the record for a frame or passes it to perform. A condition record
 * makes perform call Execute again for the records that follow it, so the two are mutually
 * recursive. The nesting count they share bounds that depth.
 */
#include "runtime/events/action_execute.h"
#include "runtime/data/normal_priority.h"
#include "runtime/events/action_table.h"

namespace {

// The number of Execute calls now holding a context. It is a plain int without a lock, so records
// must run on one thread.
int nesting = 0;

// The context of one Execute, given back however it ends.
class ContextScope {
public:
    ContextScope(Actor* event, Actor* collide)
    {
        // The push comes before the set, so the actors of an enclosing record are kept and come
        // back with the pop in the destructor.
        pushEventContext();
        setEventContext(event, collide);
        ++nesting;
    }
    ~ContextScope()
    {
        --nesting;
        popEventContext();
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
};

void perform(Action* table, stAction* r, Actor* event, Actor* collide)
{
    ActionBodies& b = *eventServices().actionBodies;
    const vekString& target = r->TargetName();
    switch (r->Type()) {
    case ACTION_CHANGE_ANIMATION: b.ChangeAnimation(target, r->AnimationName(), r->AnimationState()); return;
    case ACTION_CHANGE_ANIMATION_DIRECTION: b.ChangeAnimationDirection(target, r->AnimationState()); return;
    case ACTION_CHANGE_PATH: b.ChangePath(target, r->PathName(), r->Axis()); return;
    case ACTION_COLLISION_STATE: b.CollisionState(target, r->State()); return;
    case ACTION_CHANGE_TRANSPARENCY: b.ChangeTransparency(target, r->Transparency()); return;
    case ACTION_CHANGE_PARENT: b.ChangeParent(target, r->ParentName()); return;
    case ACTION_CHANGE_CURSOR:
        b.ChangeCursor(target, r->CursorImage(), r->CursorFramesAcross(), r->CursorFramesDown(), r->CursorHotSpotX(),
                       r->CursorHotSpotY());
        return;
    case ACTION_CREATE_TIMER: b.CreateTimer(target, r->TimerName(), r->TimerMilliseconds()); return;
    case ACTION_DESTROY_TIMER: b.DestroyTimer(r->TimerName()); return;
    case ACTION_DESTROY_ACTOR: b.DestroyActor(r->ActorName()); return;
    case ACTION_CREATE_ACTOR:
        b.CreateActor(r->ActorName(), r->CreateAnimation(), r->CreateParent(), r->CreatePath(), r->CreateX(),
                      r->CreateY(), r->AbsolutePosition());
        return;
    case ACTION_PLAY_SOUND:
        // Stored volumes are in 128ths, so 64 becomes 0.5; the floating divisor keeps the
        // fraction. Music passes a priority where a sound passes its pan.
        if (r->IsMusic())
            b.PlayMusic(r->SoundFile(), r->SoundLoops(), r->MusicPriority(), r->SoundVolume() / 128.0);
        else
            b.PlaySound(r->SoundFile(), r->SoundLoops(), r->SoundPan(), r->SoundVolume() / 128.0);
        return;
    case ACTION_VISIBILITY_STATE: b.VisibilityState(target, r->State()); return;
    case ACTION_FOLLOW_MOUSE: b.FollowMouse(target, r->Axis()); return;
    case ACTION_SCRIPT:
        if (r->script) b.ExecuteScript(r->script, event, collide);
        return;
    case ACTION_SET_TEXT: b.SetText(target, r->DisplayText(), r->FontName(), r->TextValue1(), r->TextValue2()); return;
    case ACTION_CONDITIONAL_SCRIPT:
        // On 0 the members that follow are left alone here, and the list walk then skips them too,
        // because Execute refuses a member that is not run through its condition.
        if (b.RunCondition(r->ScriptName(), event, collide) == 0) return;
        // The record after the condition runs whatever its flag; then the
        // chain goes on while the records are members.
        for (stAction* next = r->next; next; next = next->next) {
            // Passing true for conditional lets a member past the test in Execute. The last
            // argument stays false, so a member can still be queued to wait for a frame.
            Action::Execute(table, next, event, collide, true, false);
            // For a condition followed by members A and B and a plain record D, A and B run here
            // and the loop stops before D, which the list walk reaches by itself. A further
            // condition also ends the loop, since it decides over its own members.
            if (!next->next || next->next->Type() == ACTION_CONDITIONAL_SCRIPT || !next->next->ConditionalMember())
                break;
        }
        return;
    // Depths are stored in 60000ths: 30000 becomes 0.5.
    case ACTION_CHANGE_Z_DEPTH: b.ChangeZDepth(target, r->Depth() / 60000.0); return;
    case ACTION_EVENT_ENABLE:
        if (r->EnablesEvents())
            b.EventEnable(target, r->EventMask());
        else
            b.EventDisable(target, r->EventMask());
        return;
    case ACTION_TO_ANTERIOR_POSITION: b.ToAnteriorPosition(target); return;
    case ACTION_MOVE_TO:
        b.MoveTo(target, r->MoveX(), r->MoveY(), r->MoveVelocity(), r->MoveRelativeTo(), r->MoveObstacle());
        return;
    case ACTION_SEND_ACTIVATION_EVENT:
        // The activation is sent only when the event actor is the clone named in the record; with
        // no event actor nothing is sent.
        if (event && b.CloneName(event) == r->SenderCloneName()) b.SendActivationEvent(target);
        return;
    case ACTION_PHYSICAL_RESPONSE:
        b.PhysicalResponse(int(r->MoveType()), int(r->MassType()), r->EventMass(), r->CollideMass(),
                           r->EventMultiplier(), r->CollideMultiplier());
        return;
    default: return;  // no action
    }
}

}  // namespace

void ActionBodies::RunRecord(Action* table, stAction* record, Actor* eventActor, Actor* collideActor)
{
    Action::Execute(table, record, eventActor, collideActor, false, false);
}

void Action::Execute(Action* table, stAction* record, Actor* event, Actor* collide, bool conditional,
                     bool fromFrameQueue)
{
    // At the limit the record is dropped without a message. The test stands before the context
    // scope, so a refused call changes neither the count nor the context.
    if (!record || nesting >= kMaxActionNesting) return;
    NormalPriority priority;
    ContextScope context(event, collide);
    // Dispatch walks the whole list, members included; this keeps them from running a second time,
    // or without their condition having held.
    if (record->ConditionalMember() && !conditional) return;
    // A record coming from the frame queue must pass fromFrameQueue as true, or it would be queued
    // again instead of running. The queue is given the event actor but not the collide actor.
    if (!fromFrameQueue && record->ExecutionMode() == kWaitForFrame) {
        eventServices().actionBodies->QueueWaitForFrameAction(event, record);
        return;
    }
    perform(table, record, event, collide);
}
