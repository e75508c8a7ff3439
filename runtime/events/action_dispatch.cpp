// Dispatch: the has-event tests and the event operations, each walking the
// inheritance chain by the rule that the first table with records for a key
// serves it.
#include "runtime/events/action_table.h"
#include "runtime/events/action_execute.h"
#include "core/globals.h"
#include "platform/keys.h"
#include "runtime/world/actor.h"
#include "runtime/events/input.h"
#include <cstring>
#include <string>

namespace {

// Chains deeper than this are cut: no game nests its actors' inheritance
// this far.
constexpr int kMaxChain = 64;

// The tables of a chain from the given one, each once. T is Action or
// const Action. With the collision chain of the start table, the walk takes
// the chain's tables while no chain can have changed since it was made (so
// they are the tables the live walk finds), and from the first table at
// which one may have, the live chain; it never reads the chain after that.
template <class T> class ChainWalk {
public:
    ChainWalk(T* start, bool follow) : next(start), follow(follow) {}
    ChainWalk(T* start, const Action::CollisionChain& chain)
        : next(start), follow(true), tables(&chain.tables), version(chain.version)
    {
    }

    T* Next()
    {
        T* t = next;
        if (!t || count == kMaxChain) return nullptr;
        if (!tables)
            for (int i = 0; i < count; ++i)
                if (seen[i] == t) return nullptr;
        seen[count++] = t;
        if (tables && Action::ChainsUnchangedSince(version)) {
            next = size_t(count) < tables->size() ? (*tables)[size_t(count)] : nullptr;
        } else {
            tables = nullptr;
            next = follow ? t->Inherited() : nullptr;
        }
        return t;
    }

private:
    T* next;
    bool follow;
    const std::vector<Action*>* tables = nullptr;
    uint64_t version = 0;
    const Action* seen[kMaxChain];
    int count = 0;
};

// Runs one record of a dispatch (other: the collide actor of a collision).
void run(Action* table, stAction* record, Actor* actor, uint32_t serial, Actor* other = nullptr)
{
    record->serial = serial;
    eventServices().actionBodies->RunRecord(table, record, actor, other);
}

// Runs the records of a list that pass the test, in list order; the next
// node is taken before a record runs. Answers how many ran.
template <class Test>
int runList(Action* table, const ActionList& list, Actor* actor, uint32_t serial, Test passes, Actor* other = nullptr)
{
    int ran = 0;
    for (ActionList::Node *n = list.Head(), *next; n; n = next) {
        next = n->next;
        if (!passes(n->value)) continue;
        run(table, n->value, actor, serial, other);
        ++ran;
    }
    return ran;
}

bool everyRecord(const stAction*)
{
    return true;
}

const ActionList* nonEmpty(const ActionList* list)
{
    return list && list->Count() > 0 ? list : nullptr;
}

bool isHeld(const stKeyboardState& keyboard, uint16_t key)
{
    // No keyboard holds a code past the table.
    return keyboard.held && key < vekKeyCount && keyboard.held->Find(static_cast<SDLKey>(key)) != nullptr;
}

bool anyKeyOfSetHeld(const stAction* r, const stKeyboardState& keyboard)
{
    for (int i = 0, n = r->KeySetCount(); i < n; ++i)
        if (isHeld(keyboard, r->KeySetAt(i))) return true;
    return false;
}

bool everyKeyOfSetHeld(const stAction* r, const stKeyboardState& keyboard)
{
    const int n = r->KeySetCount();
    if (n == 0) return true;
    if (!keyboard.held || keyboard.held->Count() == 0) return false;
    for (int i = 0; i < n; ++i)
        if (!isHeld(keyboard, r->KeySetAt(i))) return false;
    return true;
}

// The set, read backwards from its last key that is not 0, against the
// recent keys from the most recent one: runs unless a recent key differs
// before the set's start or a 0 in it is reached.
bool setPressedInOrder(const stAction* r, const stKeyboardState& keyboard)
{
    int i = kKeySetSize - 1;
    while (i >= 0 && r->KeySetAt(i) == 0) --i;
    if (i < 0 || !keyboard.recent) return true;
    for (uint16_t recent : *keyboard.recent) {
        if (i < 0 || r->KeySetAt(i) == 0 || recent == 0) return true;
        if (recent != r->KeySetAt(i)) return false;
        --i;
    }
    return true;
}

template <class Has> bool alongChain(const Action* table, bool follow, Has has)
{
    ChainWalk<const Action> walk(table, follow);
    while (const Action* t = walk.Next())
        if (has(t)) return true;
    return false;
}

}  // namespace

stKeyboardState gameKeyboard()
{
    return {&gameInput.heldKeys, &gameInput.lastKeys};
}

// ---- has-event tests ----

bool Action::HasKeyDownEvents(const Action* table, bool follow)
{
    return alongChain(table, follow, [](const Action* t) { return t->keyDown.Count() > 0; });
}

bool Action::HasKeyUpEvents(const Action* table, bool follow)
{
    return alongChain(table, follow, [](const Action* t) { return t->keyUp.Count() > 0; });
}

bool Action::HasCollisionEvents(const Action* table, bool follow)
{
    return alongChain(table, follow, [](const Action* t) { return t->collision.Count() > 0; });
}

bool Action::HasCollisionFinishEvents(const Action* table, bool follow)
{
    return alongChain(table, follow, [](const Action* t) { return t->collisionFinish.Count() > 0; });
}

bool Action::HasMoveFinishEvents(const Action* table, bool follow)
{
    return alongChain(table, follow, [](const Action* t) { return t->moveFinish.Count() > 0; });
}

bool Action::HasOutOfVisionEvents(const Action* table, bool follow)
{
    return alongChain(table, follow, [](const Action* t) { return t->outOfVision.Count() > 0; });
}

bool Action::HasAnyActorCollision(const Action* table)
{
    return alongChain(table, true, [](const Action* t) { return t->anyActorCollision != 0; });
}

// ---- dispatch ----

void Action::DispatchList(Action* table, Actor* actor, ActionList Action::*list, uint32_t serial)
{
    ChainWalk<Action> walk(table, true);
    while (Action* t = walk.Next())
        if (nonEmpty(&(t->*list))) {
            runList(t, t->*list, actor, serial, everyRecord);
            return;
        }
}

template <class Map, class Key, class Test>
void Action::DispatchKey(Action* table, Actor* actor, Map Action::*map, const Key& key, uint32_t serial, Test passes)
{
    ChainWalk<Action> walk(table, true);
    while (Action* t = walk.Next())
        if (const ActionList* l = nonEmpty((t->*map).Find(key))) {
            runList(t, *l, actor, serial, passes);
            return;
        }
}

template <class Map, class Key>
void Action::DispatchTwoKeys(Action* table, Actor* actor, Map Action::*map, const Key& key, const Key& any,
                             uint32_t serial)
{
    bool keyPending = true, anyPending = true;
    ChainWalk<Action> walk(table, true);
    while (keyPending || anyPending) {
        Action* t = walk.Next();
        if (!t) return;
        if (keyPending)
            if (const ActionList* l = nonEmpty((t->*map).Find(key))) {
                keyPending = false;
                runList(t, *l, actor, serial, everyRecord);
            }
        if (anyPending)
            if (const ActionList* l = nonEmpty((t->*map).Find(any))) {
                anyPending = false;
                runList(t, *l, actor, serial, everyRecord);
            }
    }
}

void Action::OnAnimation(Action* table, Actor* actor, uint32_t serial)
{
    DispatchList(table, actor, &Action::drawActor, serial);
}

void Action::OnCreate(Action* table, Actor* actor, uint32_t serial)
{
    DispatchList(table, actor, &Action::createActor, serial);
}

void Action::OnDestroyActor(Action* table, Actor* actor, uint32_t serial)
{
    DispatchList(table, actor, &Action::destroyActor, serial);
}

void Action::OnOutOfVision(Action* table, Actor* actor, uint32_t serial)
{
    DispatchList(table, actor, &Action::outOfVision, serial);
}

void Action::OnMoveFinish(Action* table, Actor* actor, uint32_t serial)
{
    DispatchList(table, actor, &Action::moveFinish, serial);
}

void Action::OnMouseEnter(Action* table, Actor* actor, uint32_t serial)
{
    DispatchList(table, actor, &Action::mouseEnter, serial);
}

void Action::OnMouseLeave(Action* table, Actor* actor, uint32_t serial)
{
    DispatchList(table, actor, &Action::mouseLeave, serial);
}

void Action::OnAnimationFinish(Action* table, Actor* actor, const vekString& animation, uint32_t serial)
{
    DispatchTwoKeys(table, actor, &Action::animationFinish, animation, globalNames().anyAnimation, serial);
}

void Action::OnPathFinish(Action* table, Actor* actor, const vekString& path, uint32_t serial)
{
    DispatchTwoKeys(table, actor, &Action::pathFinish, path, globalNames().anyPath, serial);
}

void Action::OnKeyDown(Action* table, Actor* actor, uint32_t key, int repeatIndex, uint32_t serial,
                       const stKeyboardState& keyboard)
{
    bool keyPending = true, anyPending = true;
    const bool pseudo = repeatIndex == 0 || repeatIndex == 1;
    bool atLeastOne = pseudo, all = pseudo, inOrder = pseudo;
    auto mayRun = [repeatIndex](const stAction* r) { return repeatIndex == 0 || !r->NoRepeat(); };
    ChainWalk<Action> walk(table, true);
    while (keyPending || anyPending || atLeastOne || all || inOrder) {
        Action* t = walk.Next();
        if (!t) return;
        if (keyPending)
            if (const ActionList* l = nonEmpty(t->keyDown.Find(key))) {
                keyPending = false;
                if (runList(t, *l, actor, serial, mayRun) > 0) atLeastOne = false;
            }
        if (anyPending)
            if (const ActionList* l = nonEmpty(t->keyDown.Find(vekKeyAny))) {
                anyPending = false;
                runList(t, *l, actor, serial, mayRun);
            }
        if (atLeastOne)
            if (const ActionList* l = t->keyDown.Find(vekKeyAtLeastOnePressed)) {
                auto held = [&](const stAction* r) { return mayRun(r) && anyKeyOfSetHeld(r, keyboard); };
                if (runList(t, *l, actor, serial, held) > 0) atLeastOne = keyPending = false;
            }
        if (all)
            if (const ActionList* l = t->keyDown.Find(vekKeyAllPressed)) {
                auto held = [&](const stAction* r) { return mayRun(r) && everyKeyOfSetHeld(r, keyboard); };
                if (runList(t, *l, actor, serial, held) > 0) all = false;
            }
        if (inOrder)
            if (const ActionList* l = t->keyDown.Find(vekKeyPressedInOrder)) {
                auto ordered = [&](const stAction* r) { return mayRun(r) && setPressedInOrder(r, keyboard); };
                if (runList(t, *l, actor, serial, ordered) > 0) inOrder = false;
            }
    }
}

void Action::OnKeyUp(Action* table, Actor* actor, uint32_t key, uint32_t serial)
{
    DispatchTwoKeys(table, actor, &Action::keyUp, key, uint32_t(vekKeyAny), serial);
}

bool Action::OnMouseButtonDown(Action* table, Actor* actor, uint8_t button, uint32_t serial)
{
    bool drag = false;
    DispatchKey(table, actor, &Action::buttonDown, button, serial, [&drag](const stAction* r) {
        drag = drag || r->DragFlag();
        return true;
    });
    return drag;
}

void Action::OnMouseButtonUp(Action* table, Actor* actor, uint8_t button, uint32_t serial)
{
    DispatchKey(table, actor, &Action::buttonUp, button, serial, everyRecord);
}

void Action::OnActivationEvent(Action* table, Actor* receiver, const vekString& senderCloneName,
                               stActivationSenders& senders, uint32_t serial)
{
    const GlobalNames& names = globalNames();
    bool senderPending = true, anyPending = true, allPending = true;
    ChainWalk<Action> walk(table, true);
    while (senderPending || anyPending || allPending) {
        Action* t = walk.Next();
        if (!t) return;
        if (senderPending)
            if (const ActionList* l = nonEmpty(t->activation.Find(senderCloneName))) {
                senderPending = false;
                runList(t, *l, receiver, serial, everyRecord);
            }
        if (anyPending)
            if (const ActionList* l = nonEmpty(t->activation.Find(names.anyActor))) {
                anyPending = false;
                runList(t, *l, receiver, serial, everyRecord);
            }
        // Senders are counted where "All Actors" records are: a table that
        // has none leaves the count to the table it inherits.
        if (allPending)
            if (const ActionList* l = nonEmpty(t->activation.Find(names.allActors))) {
                senders.heard.Add(senderCloneName, 1);
                if (senders.heard.Count() == senders.expected) {
                    senders.heard.Clear();
                    if (runList(t, *l, receiver, serial, everyRecord) > 0) allPending = false;
                }
            }
    }
}

uint32_t Action::OnTimer(Action* table, Actor* actor, VekTimerID timerId, bool runs, uint32_t serial)
{
    const stTimerEvent* event = table ? table->timerEvents.Find(timerId) : nullptr;
    if (!event) return 0;
    // Copied: a record may end the timer, and its entry with it.
    const vekString name = event->name;
    // 0 answers an unknown id and stops the timer; a timer started for 0 ms
    // is known and goes on (its delays are at least 1 ms).
    const uint32_t interval = event->interval > 0 ? event->interval : 1;
    if (!runs) return interval;
    DispatchKey(table, actor, &Action::timer, name, serial, everyRecord);
    return interval;
}

// ---- collisions ----

bool collisionSideMatches(int side, double angle)
{
    switch (side) {
    case COLLISION_ANY_SIDE: return true;
    case COLLISION_TOP_SIDE: return angle > 45 && angle <= 135;
    case COLLISION_BOTTOM_SIDE: return angle > -135 && angle <= -45;
    case COLLISION_LEFT_SIDE: return angle > -45 && angle <= 45;
    case COLLISION_RIGHT_SIDE: return angle > 135 || angle <= -135;
    case COLLISION_TOP_OR_BOTTOM_SIDE:
        return collisionSideMatches(COLLISION_TOP_SIDE, angle) || collisionSideMatches(COLLISION_BOTTOM_SIDE, angle);
    case COLLISION_LEFT_OR_RIGHT_SIDE:
        return collisionSideMatches(COLLISION_LEFT_SIDE, angle) || collisionSideMatches(COLLISION_RIGHT_SIDE, angle);
    default: return false;
    }
}

double ContactAngle::Degrees()
{
    if (!known) {
        degrees = call(context);
        known = true;
    }
    return degrees;
}

void Action::MakeCollisionChain(Action* table)
{
    auto chain = std::make_shared<CollisionChain>();
    chain->version = chainVersion;
    ChainWalk<Action> walk(table, true);
    while (Action* t = walk.Next()) {
        chain->tables.push_back(t);
        for (GlMapCursor<vekString, unsigned char, GlStringHash> it(t->collisionTargets); !it.Done(); it.Next())
            chain->targets.push_back({it.Key(), it.Key().ContainsDot()});
        chain->anyActor = chain->anyActor || t->anyActorCollision;
        chain->runsAgain = chain->runsAgain || t->collisionRunsAgain;
    }
    table->chain = std::move(chain);
}

namespace {

// The three keys of a collision dispatch, in their order: the other
// actor's name, its clone name, and "Any Actor" where the table asks for it.
// runKey takes a vekString or, for the clone name, the text it is looked up
// by. The clone name is copied first (a record may end the other actor), and
// only when it is to be looked up: a clone name with a dot can only be a key
// of a table that has a dotted one. A short name is copied without
// allocating.
template <class RunKey> void forEachCollisionKey(const Action* t, Actor* other, unsigned& keys, RunKey runKey)
{
    const vekString& name = other->Name();
    std::string clone;
    const bool cloneLookedUp =
        (keys & COLLISION_KEY_CLONE) && (t->DottedCollisionTargetFlag() || !std::strchr(other->CloneName(), '.'));
    if (cloneLookedUp) clone = other->CloneName();
    if ((keys & COLLISION_KEY_NAME) && runKey(name)) keys &= ~COLLISION_KEY_NAME;
    if (cloneLookedUp && runKey(clone.c_str())) keys &= ~COLLISION_KEY_CLONE;
    if ((keys & COLLISION_KEY_ANY) && t->AnyActorCollisionFlag() && runKey(globalNames().anyActor))
        keys &= ~COLLISION_KEY_ANY;
}

// Walks the chain from the table until each asked key has run a record:
// runKey(t, key) runs key's records in table t and answers how many ran.
template <class RunKey> int dispatchCollisionKeys(Action* table, unsigned keys, Actor* other, RunKey runKey)
{
    if (!table) return 0;
    int ran = 0;
    // Records may load tables: the walk reads the chain only while it lives.
    ChainWalk<Action> walk(table, *Action::CollisionChainOf(table));
    while (keys) {
        Action* t = walk.Next();
        if (!t) break;
        forEachCollisionKey(t, other, keys, [&](const auto& key) {
            const int n = runKey(t, key);
            ran += n;
            return n > 0;
        });
    }
    return ran;
}

}  // namespace

int Action::DispatchCollision(Action* table, Actor* actor, bool wasColliding, uint32_t serial, unsigned keys,
                              ContactAngle& angle, Actor* other)
{
    // When no record can run, no key needs looking up.
    if (!CollisionRecordsMayRun(table, wasColliding)) return 0;
    auto passes = [&](const stAction* r) {
        if (r->OncePerContact() && wasColliding) return false;
        const int side = r->CollisionSide();
        return side == COLLISION_ANY_SIDE || collisionSideMatches(side, angle.Degrees());
    };
    return dispatchCollisionKeys(table, keys, other, [&](Action* t, const auto& key) {
        const ActionList* l = t->collision.Find(key);
        return l ? runList(t, *l, actor, serial, passes, other) : 0;
    });
}

int Action::DispatchCollisionFinish(Action* table, Actor* actor, uint32_t serial, unsigned keys, Actor* other)
{
    return dispatchCollisionKeys(table, keys, other, [&](Action* t, const auto& key) {
        const ActionList* l = t->collisionFinish.Find(key);
        return l ? runList(t, *l, actor, serial, everyRecord, other) : 0;
    });
}
