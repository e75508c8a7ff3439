// Action: the event table of one actor name. Every clone of the name shares
// it; it holds the name's action records in load order (the chain owns
// them) and files each in the structure of its event: lists by key code,
// by name, by mouse button, and seven plain lists.
//
// A table may inherit the table of another actor name. Dispatch walks the
// chain from the actor's own table: a key is served by the first table that
// has records for it, never by two. Every walk along a chain stops at the
// first table it has already seen, so a table that inherits itself, or a
// cycle of tables, ends like a chain that ends.
//
// Dispatch runs each record through eventServices().actionBodies->RunRecord
// after writing the event serial into it; the scripts of type 33 and 35
// records are eventServices().actionScripts. Nothing here changes an actor (a collision dispatch reads
// the other actor's names): the actor is handed to the record as it came. Tables are released only outside dispatch
// (actors are deleted at the message drain and the reset), so a list never changes under a walk.
#pragma once
#include "core/containers.h"
#include "core/string.h"
#include "platform/timers.h"
#include "runtime/data/action_record.h"
#include "runtime/events/event_services.h"
#include <SDL.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Action;
class Actor;

using ActionList = GlSList<stAction*>;

// The running timer that a table started (CreateTimer).
struct stTimerEvent {
    vekString name;
    uint32_t interval = 0;
};

// The senders an actor has heard for its "All Actors" activation records,
// and how many distinct senders make it run.
struct stActivationSenders {
    GlMap<vekString, char, GlStringHash> heard{8};
    uint32_t expected = 0;
};

// What key dispatch reads of the keyboard: the held keys, and the last
// keys pressed, most recent first (0 is an empty place).
struct stKeyboardState {
    const GlMap<SDLKey, char, GlNumberHash<SDLKey>>* held = nullptr;
    const std::vector<uint16_t>* recent = nullptr;
};
// GameControl's held and last keys (none without a GameControl).
stKeyboardState gameKeyboard();

using ActionTableMap = GlMap<vekString, Action*, GlStringHash>;

// The side codes of Collision records: the contact angle (degrees, -180 to
// 180, y growing downward) each accepts. Other codes never match.
enum {
    COLLISION_ANY_SIDE = 0,
    COLLISION_TOP_SIDE = 1,     // 45 < angle <= 135
    COLLISION_BOTTOM_SIDE = 2,  // -135 < angle <= -45
    COLLISION_LEFT_SIDE = 3,    // -45 < angle <= 45
    COLLISION_RIGHT_SIDE = 4,   // angle > 135 or angle <= -135
    COLLISION_TOP_OR_BOTTOM_SIDE = 5,
    COLLISION_LEFT_OR_RIGHT_SIDE = 6,
};
bool collisionSideMatches(int side, double angle);

// The keys a collision dispatch still has to serve.
enum : unsigned {
    COLLISION_KEY_NAME = 1,   // the other actor's name
    COLLISION_KEY_CLONE = 2,  // its clone name
    COLLISION_KEY_ANY = 4,    // "Any Actor"
    COLLISION_KEYS_ALL = 7,
};

// The contact angle of one collision dispatch in degrees: computed when a
// record first asks for it, then kept for the rest of the dispatch. The
// computation is the caller's callable, which must outlive the angle (a
// temporary one does not compile).
class ContactAngle {
public:
    template <class Compute>
    explicit ContactAngle(const Compute& compute)
        : context(&compute), call([](const void* c) { return (*static_cast<const Compute*>(c))(); })
    {
    }
    template <class Compute> explicit ContactAngle(const Compute&&) = delete;
    double Degrees();
    bool Computed() const { return known; }

private:
    const void* context;
    double (*call)(const void*);
    bool known = false;
    double degrees = 0;
};

class Action {
public:
    explicit Action(const vekString& name);
    // Deletes the records; outside game mode the scripts of type 33 and 35
    // records go too. Drops the hold on the inherited table.
    virtual ~Action();
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    // ---- global state ----
    // Every loaded table by actor name, and those with Key Down (Key Up)
    // records of their own or through inheritance.
    static ActionTableMap& Tables();
    static ActionTableMap& KeyDownTables();
    static ActionTableMap& KeyUpTables();
    // A new event serial, from the counter every event takes its serial
    // from (takeEventSerial).
    static uint32_t NextSerial();
    // Raised while a Create Actor event runs; a nested event gives the
    // outer one its value back.
    static bool CreateEventRunning();
    class CreateEventScope {
    public:
        CreateEventScope();
        ~CreateEventScope();
        CreateEventScope(const CreateEventScope&) = delete;
        CreateEventScope& operator=(const CreateEventScope&) = delete;

    private:
        bool outer;
    };

    // ---- loading ----
    // The table of an actor name from the game data (GameControl's action
    // index and stream); null when there is none or it cannot be read.
    static Action* Get(const vekString& name);
    // Reads one stored table at the stream's position under the version and
    // registers it under its stored name, in place of any table registered
    // there. Null when the table is cut short; a record that does not
    // unpack is left out. Either is reported as a failed on-demand read
    // (reportOnDemandFailure).
    static Action* Load(SDL_RWops* stream, int32_t version);
    // Definitions of version 8 and older: a u16 count, the tables, one
    // ignored byte. Fits oldDefinitionLoaders.actionTables.
    static bool LoadAll(SDL_RWops* stream);
    // Files a record in the structure of its event (the table keeps the
    // pointer; the chain must own the record).
    static void RegisterAction(Action* table, stAction* record);

    // ---- holders ----
    void AddRef() { ++refCount; }
    // The last holder deletes the table.
    static void Release(Action* table);
    int32_t RefCount() const { return refCount; }

    // ---- the chain ----
    // The inherited table as the global Action table holds it now, or null.
    Action* Inherited() const;
    // Enters the table in the global Key Down (Key Up) tables when it has
    // such records only through its inheritance chain.
    static void RegisterInheritedKeyTables(Action* table);
    // The same for every loaded table (game mode switched on).
    static void RegisterAllInheritedKeyTables();
    // Stores each type 33 record's script again (game mode changed).
    static void ResolveScripts();
    // Deletes every loaded table, held or not: the reset, once no actor
    // is left to hold one.
    static void DeleteAll();
    // Old actor records: Animation Finish entries whose name is not one of
    // the actor's animations move to "Any Animation".
    static void ConvertOldAnimationFinish(Action* table, const std::function<bool(const vekString&)>& isAnimation);

    // ---- has-event tests ----
    static bool HasKeyDownEvents(const Action* table, bool follow);
    static bool HasKeyUpEvents(const Action* table, bool follow);
    static bool HasCollisionEvents(const Action* table, bool follow);
    static bool HasCollisionFinishEvents(const Action* table, bool follow);
    static bool HasMoveFinishEvents(const Action* table, bool follow);
    static bool HasOutOfVisionEvents(const Action* table, bool follow);
    static bool HasAnyActorCollision(const Action* table);

    // ---- running a record (action_execute.cpp) ----
    // conditional: called by a conditional chain; fromFrameQueue: the
    // actor's frame queue runs a record that waited for its frames.
    static void Execute(Action* table, stAction* record, Actor* eventActor, Actor* collideActor, bool conditional,
                        bool fromFrameQueue);

    // ---- dispatch (each after the actor's event-mask check) ----
    static void OnAnimation(Action* table, Actor* actor, uint32_t serial);  // Draw Actor
    static void OnAnimationFinish(Action* table, Actor* actor, const vekString& animation, uint32_t serial);
    static void OnPathFinish(Action* table, Actor* actor, const vekString& path, uint32_t serial);
    static void OnCreate(Action* table, Actor* actor, uint32_t serial);
    static void OnDestroyActor(Action* table, Actor* actor, uint32_t serial);
    static void OnOutOfVision(Action* table, Actor* actor, uint32_t serial);
    static void OnMoveFinish(Action* table, Actor* actor, uint32_t serial);
    static void OnMouseEnter(Action* table, Actor* actor, uint32_t serial);
    static void OnMouseLeave(Action* table, Actor* actor, uint32_t serial);
    // repeatIndex: 0 for a press, n >= 1 for the n-th held key fired again.
    static void OnKeyDown(Action* table, Actor* actor, uint32_t key, int repeatIndex, uint32_t serial,
                          const stKeyboardState& keyboard);
    static void OnKeyUp(Action* table, Actor* actor, uint32_t key, uint32_t serial);
    // True when a record that ran starts dragging the actor.
    static bool OnMouseButtonDown(Action* table, Actor* actor, uint8_t button, uint32_t serial);
    static void OnMouseButtonUp(Action* table, Actor* actor, uint8_t button, uint32_t serial);
    static void OnActivationEvent(Action* table, Actor* receiver, const vekString& senderCloneName,
                                  stActivationSenders& senders, uint32_t serial);
    // The timer's interval (0: unknown id). runs: whether the Timer records
    // run (the actor's mask has Timer events); the serial is its own.
    static uint32_t OnTimer(Action* table, Actor* actor, VekTimerID timerId, bool runs);

    // ---- timers started through this table ----
    // The key of a running timer: its name and the actor's serial.
    static vekString TimerKey(const vekString& name, uint32_t actorSerial);
    void AddTimerEvent(VekTimerID id, const vekString& name, uint32_t interval, uint32_t actorSerial);
    // The id of the actor's running timer of that name, 0 when none.
    VekTimerID FindTimer(const vekString& name, uint32_t actorSerial) const;
    static void RemoveTimer(Action* table, uint32_t actorSerial, VekTimerID timerId);

    // ---- collisions (collisions.cpp; the dispatch in action_dispatch.cpp) ----
    // One collision actor's tests against its candidates for this frame.
    static void CheckCollisions(Action* table, Actor* actor);
    static void CheckNamedCollisions(Action* table, Actor* actor);
    // A Collision or Collision Finish event that fireEvent let through
    // (kind and event mask), with the event's serial.
    static void OnCollision(Action* table, Actor* actor, Actor* other, uint32_t serial);
    static void OnCollisionFinish(Action* table, Actor* actor, Actor* other, uint32_t serial);
    // Runs the Collision records of the keys still in keys along the chain;
    // a key is dropped once one of its records ran. wasColliding skips the
    // once-per-contact records.
    // Both answer how many records ran.
    static int DispatchCollision(Action* table, Actor* actor, bool wasColliding, uint32_t serial, unsigned keys,
                                 ContactAngle& angle, Actor* other);
    // Whether DispatchCollision can run a record: in a contact that goes on
    // only records without the once-per-contact flag can, and the chain may
    // have none.
    static bool CollisionRecordsMayRun(Action* table, bool wasColliding)
    {
        return table && (!wasColliding || CollisionChainOf(table)->runsAgain);
    }
    // The Collision Finish records: sides and once-per-contact do not apply.
    static int DispatchCollisionFinish(Action* table, Actor* actor, uint32_t serial, unsigned keys, Actor* other);
    // What collisions read of a table's chain: its tables from this one
    // along the inheritance, each once; their collision targets, table by
    // table (a name of two tables comes twice); and two facts of the whole
    // chain. Kept per table until a table is made or ended or gains a
    // target (chainVersion moves on); a chain is never changed in place, so
    // a walk that holds a copy may load tables. A chain is freed only once
    // chainVersion has moved on from its version (it is made again only
    // then, and a table's end moves the version on), so a walk that reads
    // it only while ChainsUnchangedSince(its version) needs no copy.
    struct CollisionTarget {
        vekString name;
        bool dotted;  // a clone name
    };
    struct CollisionChain {
        uint64_t version = 0;  // the chainVersion it was made at
        std::vector<Action*> tables;
        std::vector<CollisionTarget> targets;
        bool anyActor = false;   // some table has "Any Actor" collision records
        bool runsAgain = false;  // some Collision record runs without the once-per-contact flag
    };
    using CollisionChainRef = std::shared_ptr<const CollisionChain>;
    // The table's chain; a walk that may run records holds a copy.
    static const CollisionChainRef& CollisionChainOf(Action* table)
    {
        if (!table->chain || !ChainsUnchangedSince(table->chain->version)) MakeCollisionChain(table);
        return table->chain;
    }
    // Whether no chain can have changed since chainVersion was version.
    static bool ChainsUnchangedSince(uint64_t version) { return version == chainVersion; }
    bool AnyActorCollisionFlag() const { return anyActorCollision != 0; }
    bool DottedCollisionTargetFlag() const { return collisionDottedTarget != 0; }

    // ---- what the collision events read ----
    const ActionList* CollisionList(const vekString& name) const { return collision.Find(name); }
    const ActionList* CollisionFinishList(const vekString& name) const { return collisionFinish.Find(name); }
    bool IsCollisionTarget(const vekString& name) const { return collisionTargets.Find(name) != nullptr; }

    const vekString& Name() const { return actorName; }
    const vekString& InheritedName() const { return inheritedName; }
    bool VisionFlag() const { return vision != 0; }
    stAction* FirstRecord() const { return first; }

private:
    using NameMap = GlMap<vekString, ActionList, GlStringHash>;
    using KeyMap = GlMap<uint32_t, ActionList, GlNumberHash<uint32_t>>;
    using ButtonMap = GlMap<uint8_t, ActionList, GlNumberHash<uint8_t>>;

    void Append(stAction* record);
    static void MakeCollisionChain(Action* table);
    void Unregister();
    void ForgetScripts();
    void FreeRecords();
    static void DispatchList(Action* table, Actor* actor, ActionList Action::*list, uint32_t serial);
    // One key of a map: the first table of the chain with records for it.
    template <class Map, class Key, class Test>
    static void DispatchKey(Action* table, Actor* actor, Map Action::*map, const Key& key, uint32_t serial,
                            Test passes);
    // A key and its "any" key, each served by its own table of the chain.
    template <class Map, class Key>
    static void DispatchTwoKeys(Action* table, Actor* actor, Map Action::*map, const Key& key, const Key& any,
                                uint32_t serial);

    GlMap<VekTimerID, stTimerEvent, GlNumberHash<VekTimerID>> timerEvents{8};
    GlMap<vekString, VekTimerID, GlStringHash> timerIds{8};
    int32_t refCount = 0;
    vekString actorName;
    stAction* first = nullptr;
    stAction* last = nullptr;
    uint8_t vision = 0;
    KeyMap keyDown{8}, keyUp{8};
    NameMap collision{8}, collisionFinish{8};
    GlMap<vekString, unsigned char, GlStringHash> collisionTargets{8};
    // CollisionChainOf's chain (null: never made).
    CollisionChainRef chain;
    // Moves on whenever a chain or a table's collision targets may change.
    static uint64_t chainVersion;
    NameMap activation{8}, timer{8}, animationFinish{8}, pathFinish{8};
    ActionList drawActor, createActor, destroyActor, outOfVision, mouseEnter, mouseLeave, moveFinish;
    ButtonMap buttonDown{8}, buttonUp{8};
    uint8_t anyActorCollision = 0;
    // Some Collision record runs without the once-per-contact flag.
    uint8_t collisionRunsAgain = 0;
    // Some Collision or Collision Finish record names an actor by a name
    // with a dot (a clone name).
    uint8_t collisionDottedTarget = 0;
    vekString inheritedName;
    // The inherited table this one holds a reference on (Get took it).
    Action* heldInherited = nullptr;
};
