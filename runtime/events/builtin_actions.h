// The built-in actions: each takes its target's name and its parameters as
// plain values, resolves the name to the actors it means and applies one
// change to each through the actor's own operations. Action::Execute calls
// them with a record's fields (builtinActionBodies), and the script forms
// of the same names call the same functions with a script's arguments.
//
// Resolving a target name:
// - "Event Actor", "Collide Actor", "Parent Actor" (none when the parent is
//   the world root), "Creator Actor" take the current event context; a live
//   actor found so is the one target. "Collide Actor" without a collide
//   actor stops the whole action: it does nothing and answers 0.
//   ChangeCursor alone takes "Collide Actor" for a plain name.
// - Otherwise every alive clone of the name, when the name has clones;
//   else, for "name.index", that one clone (loaded on demand).
// Unless a function says otherwise it answers 1 when it applied to at least
// one actor, else 0; invalid states, axes and masks answer 0 and change
// nothing. Targets are taken as a snapshot of serials before any change, so
// an actor that goes meanwhile is skipped.
#pragma once
#include "core/string.h"
#include "runtime/world/actor.h"
#include <cstdint>
#include <vector>

class ActionBodies;

namespace builtin {

constexpr int NO_CHANGE = 8;

// The targets of a name; false when the action is to stop (no collide actor).
// Without collideIsSpecial "Collide Actor" is a plain actor name.
bool resolveTargets(const vekString& name, std::vector<ActorRef>& targets, bool collideIsSpecial = true);

int ChangeAnimation(const vekString& target, const vekString& animation, int state);
int ChangeAnimationDirection(const vekString& target, int state);
int ChangeTransparency(const vekString& target, double transparency);
int CollisionState(const vekString& target, int state);
// 0 hidden, 1 shown, 2 kept but not drawn.
int VisibilityState(const vekString& target, int state);
int ChangePath(const vekString& target, const vekString& path, int axis);
// 1 when every actor the target names is free of collisions at (x, y); 0
// at the first collision, and 0 when the name means no actor.
int CollisionFree(const vekString& target, int x, int y);
int FollowMouse(const vekString& target, int axis);
int ChangeParent(const vekString& target, const vekString& parent);
int ChangeCursor(const vekString& target, const vekString& image, int framesAcross, int framesDown, int hotSpotX,
                 int hotSpotY);
// Creates one actor copied from the actor of that name (loaded on demand);
// null when refused: a name missing, the view, an animation the copied
// sprite lacks, or the event actor's own name inside its Create Actor event.
// absolute 0: (x, y) from the event actor's position when there is no parent.
Actor* CreateActor(vekString actor, vekString animation, vekString parent, vekString path, int32_t x, int32_t y,
                   bool absolute);
// 1 when the receiver was found and heard the current event actor.
int SendActivationEvent(const vekString& receiver);
int DestroyActor(const vekString& target);
// 1 when the target name resolved; one running timer of a name per actor.
int CreateTimer(const vekString& target, const vekString& timer, uint32_t milliseconds);
// The current event actor's timer of that name; 1 for any name given.
int DestroyTimer(const vekString& timer);
// depth 0..1 becomes the image depth depth x 60000.
int ChangeZDepth(const vekString& target, double depth);
int PlaySound(const vekString& file, int loops, int pan, double volume);
int PlayMusic(const vekString& file, int loops, int priority, double volume);
int ToAnteriorPosition(const vekString& target);
// mask: one bit that names an event, or EVENTALL; combinations and other bits
// answer 0.
int EventEnable(const vekString& target, uint32_t mask);
int EventDisable(const vekString& target, uint32_t mask);
// Moves toward (x, y) in the coordinates of relativeTo; around the
// obstacle actors' boxes (a path request) when an obstacle is named.
// 1 when the target resolved, and 1 when relativeTo is empty (nothing moves).
int MoveTo(const vekString& target, double x, double y, double velocity, const vekString& relativeTo,
           const vekString& obstacle);
// An empty text takes the target's text away; the view loses its text only
// when named through a special name.
int SetText(const vekString& target, const vekString& text, const vekString& font, int firstChar, int charCount);
// The number of alive clones of the name ("name.index": 1 when found).
int ActorCount(const vekString& name);
// Asks for another game: the path becomes GameControl's reload path and a
// reload request is posted; the reload (which refuses a path leading out of
// the game's folder) happens when the request is handled. 1 for a path.
int LoadGame(const vekString& gamePath);

}  // namespace builtin

// The bodies Action::Execute runs: the functions above, the actors' frame
// queue and the scripts of the script host.
ActionBodies& builtinActionBodies();
