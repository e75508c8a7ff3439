// Action tables: their life, loading from the game data, the filing of
// records by event, the inheritance chain and the timers started through
// a table. Dispatch lies in action_dispatch.cpp.
#include "runtime/events/action_table.h"
#include "core/globals.h"
#include "core/reader_settings.h"
#include "core/le_read.h"
#include "runtime/data/game_data.h"
#include "runtime/data/game_state.h"
#include "runtime/data/load_status.h"
#include "runtime/world/actor_events.h"
#include <cstdio>

namespace {

// Never destroyed: tables that no actor holds at exit stay reachable.
ActionTableMap& tableMap(int which)
{
    // Slot 0 holds every loaded table, slot 1 those for key down and slot 2 those for key up. The
    // index is not checked, so callers must pass 0 to 2.
    static ActionTableMap* const maps = new ActionTableMap[3];
    return maps[which];
}

// Names being loaded by Get, so that a chain of stored names that never
// reach the global table cannot load for ever.
GlMap<vekString, char, GlStringHash>& namesLoading()
{
    static GlMap<vekString, char, GlStringHash> names(8);
    return names;
}

bool createEventRunning = false;

}  // namespace

// ---- global state ----

uint64_t Action::chainVersion = 1;

ActionTableMap& Action::Tables()
{
    return tableMap(0);
}

ActionTableMap& Action::KeyDownTables()
{
    return tableMap(1);
}

ActionTableMap& Action::KeyUpTables()
{
    return tableMap(2);
}

uint32_t Action::NextSerial()
{
    return takeEventSerial();
}

bool Action::CreateEventRunning()
{
    return createEventRunning;
}

// The initializer copies the flag before the body raises it. An outermost scope therefore saves
// false; one nested in it saves true and restores true, and the flag falls only when the outermost
// scope ends.
Action::CreateEventScope::CreateEventScope() : outer(createEventRunning)
{
    createEventRunning = true;
}

Action::CreateEventScope::~CreateEventScope()
{
    createEventRunning = outer;
}

// ---- life ----

Action::Action(const vekString& name) : actorName(name) {}

Action::~Action()
{
    // The order matters. The table leaves the global maps first, so no lookup finds it while it
    // ends; ForgetScripts still needs the records, so they are freed after it. The base comes
    // last, because releasing it may delete it and so run this destructor again further up the
    // chain.
    Unregister();
    if (!inGameMode()) ForgetScripts();
    FreeRecords();
    Action* base = heldInherited;
    heldInherited = nullptr;
    Release(base);
}

void Action::FreeRecords()
{
    // The head moves on before the delete, since next goes away with its record. The event lists
    // are not emptied and still point at the freed records, so the table must not be dispatched
    // after this.
    while (stAction* r = first) {
        first = r->next;
        delete r;
    }
    last = nullptr;
}

void Action::Unregister()
{
    // Only entries that still point here: a later table of the same name
    // keeps its own.
    for (ActionTableMap* map : {&Tables(), &KeyDownTables(), &KeyUpTables()}) {
        Action* present = nullptr;
        if (map->FindValue(actorName, present) && present == this) map->Remove(actorName);
    }
    // Moves on even when no entry was removed, because a cached collision chain may still list
    // this table by pointer.
    ++chainVersion;
}

void Action::ForgetScripts()
{
    const ActionScripts& scripts = eventServices().actionScripts;
    if (!scripts.find || !scripts.forget) return;
    // For each script record, every pointer to its script is set to null before the script is
    // forgotten, so no record is left holding it. This table's own records need the separate walk
    // below, as the destructor has already taken it out of Tables().
    for (stAction* r = first; r; r = r->next) {
        if (r->Type() != ACTION_SCRIPT && r->Type() != ACTION_CONDITIONAL_SCRIPT) continue;
        const vekString name = r->ScriptName();
        Script* script = scripts.find(name);
        if (!script) continue;
        // Records of other tables may hold the same script.
        for (GlMapCursor<vekString, Action*, GlStringHash> it(Tables()); !it.Done(); it.Next())
            for (stAction* o = it.Value()->first; o; o = o->next)
                if (o->script == script) o->script = nullptr;
        for (stAction* o = first; o; o = o->next)
            if (o->script == script) o->script = nullptr;
        scripts.forget(name);
    }
}

void Action::Release(Action* table)
{
    // A new table starts at a count of 0, so releasing one that nobody holds also deletes it. Null
    // is ignored.
    if (table && --table->refCount <= 0) delete table;
}

void Action::DeleteAll()
{
    // The holds between tables go first, so no table is released twice.
    for (GlMapCursor<vekString, Action*, GlStringHash> it(Tables()); !it.Done(); it.Next())
        it.Value()->heldInherited = nullptr;
    while (Tables().Count() > 0) delete *Tables().GetValueArray()[0];  // unregisters itself
    // Each deleted table has already removed the key entries that pointed to it; this drops
    // whatever else is left.
    KeyDownTables().Clear();
    KeyUpTables().Clear();
}

// ---- loading ----

void Action::Append(stAction* record)
{
    // With a tail present the record is linked behind it; in an empty chain the conditional below
    // writes first instead. Load order is kept, and last must be null whenever first is.
    record->next = nullptr;
    (last ? last->next : first) = record;
    last = record;
}

// Reads, in order, the name, the inherited name (from version 41), a record count and record size,
// the vision byte (from version 28), the records and one closing byte. Once a read fails, good
// turns false and the later ones are skipped.
Action* Action::Load(SDL_RWops* stream, int32_t version)
{
    vekString name;
    if (!name.Read(stream, false)) {
        reportOnDemandFailure("An action table is cut short");
        return nullptr;
    }
    Action* table = new Action(name);
    bool good = version <= 40 || table->inheritedName.Read(stream, false);
    uint16_t count = 0, storedSize = 0;
    good = good && readU16(stream, count) && readU16(stream, storedSize);
    if (good && version > 27) good = readU8(stream, table->vision);
    // Raw records of no bytes are cleared records that do nothing.
    const bool empty = version < 17 && storedSize == 0;
    // Each record is unpacked here and copied to the heap only when it loaded, so an unreadable
    // one never enters the chain and reading goes on with the next. A truncated one ends the loop.
    stAction scratch;
    for (uint32_t i = 0; good && i < count && !empty; ++i) {
        const RecordRead read = stAction::Load(scratch, stream, storedSize, version);
        if (read == RecordRead::Truncated) good = false;
        // Left out, it still fails the definition being read.
        if (read == RecordRead::Unreadable) reportOnDemandFailure("An action record does not unpack");
        if (read != RecordRead::Loaded) continue;
        stAction* record = new stAction(scratch);
        // Appending comes first because the chain owns the record; the event lists only borrow the
        // pointer.
        table->Append(record);
        RegisterAction(table, record);
        const uint16_t type = record->Type();
        Script* (*load)(const vekString&) = eventServices().actionScripts.load;
        if ((type == ACTION_SCRIPT || type == ACTION_CONDITIONAL_SCRIPT) && load) {
            Script* script = load(record->ScriptName());
            // A conditional script is loaded as well, but its record keeps no pointer.
            // ResolveScripts follows the same rule.
            if (type == ACTION_SCRIPT) record->script = script;
        }
    }
    uint8_t end;
    if (!good || !readU8(stream, end)) {
        reportOnDemandFailure("The action table of " + std::string(name.GetCharBuf()) + " is cut short");
        // The scripts it loaded stay: other tables may use them.
        table->FreeRecords();
        // With the records already gone, ForgetScripts finds nothing to forget. The destructor
        // also takes back any key table entries that RegisterAction made for this half-read table.
        delete table;
        return nullptr;
    }
    // Only a completely read table becomes visible here. The version then moves on, so that
    // collision chains built before are made again and can pick it up.
    Tables().Add(name, table);
    ++chainVersion;
    return table;
}

bool Action::LoadAll(SDL_RWops* stream)
{
    uint16_t count;
    if (!readU16(stream, count)) return false;
    std::vector<Action*> loaded;
    bool good = true;
    for (uint32_t i = 0; good && i < count; ++i) {
        Action* table = Load(stream, gameDataVersion);
        if (table) loaded.push_back(table);
        good = table != nullptr;
    }
    // A table that a later one of the same name replaced is held by no one.
    for (Action* table : loaded) {
        Action* present = nullptr;
        // When two stored tables share a name, the second takes the entry and the first is deleted
        // here. Unregister compares pointers, so the second keeps its entries. Tables read before
        // a failure stay loaded.
        if (!Tables().FindValue(table->actorName, present) || present != table) delete table;
    }
    uint8_t end;
    return good && readU8(stream, end);
}

Action* Action::Get(const vekString& name)
{
    uint32_t offset = 0;
    if (!gameData.gameStream || !gameData.actionIndex.FindValue(name, offset)) return nullptr;
    if (namesLoading().Find(name)) return nullptr;
    namesLoading().Add(name, 1);
    SDL_RWops* stream = gameData.gameStream;
    // The position is put back after the read, so a caller that is itself in the middle of the
    // stream can go on. The base is fetched only after that.
    const int here = SDL_RWtell(stream);
    Action* table = nullptr;
    if (SDL_RWseek(stream, int(offset), RW_SEEK_SET) == int(offset)) table = Load(stream, gameDataVersion);
    SDL_RWseek(stream, here, RW_SEEK_SET);
    if (table && table->inheritedName.GetLength() > 0) {
        Action* base = nullptr;
        if (!Tables().FindValue(table->inheritedName, base)) base = Get(table->inheritedName);
        // A table that inherits itself takes no hold, since its own reference would keep its count
        // from ever reaching zero.
        if (base && base != table) {
            base->AddRef();
            table->heldInherited = base;
            // Has to wait until the base is loaded, because the search for inherited key records
            // looks tables up by name.
            RegisterInheritedKeyTables(table);
        }
    }
    // The name stays marked while the base loads too, so a recursive request for it returns null
    // instead of loading again.
    namesLoading().Remove(name);
    return table;
}

void Action::RegisterAction(Action* table, stAction* record)
{
    const uint32_t event = record->Event();
    switch (event) {
    case EVENT_KEY_DOWN:
    case EVENT_KEY_UP: {
        KeyMap& keys = event == EVENT_KEY_DOWN ? table->keyDown : table->keyUp;
        keys.FindOrAdd(record->Key())->PushBack(record);
        (event == EVENT_KEY_DOWN ? KeyDownTables() : KeyUpTables()).Add(table->actorName, table);
        return;
    }
    case EVENT_PATH_FINISH:
        // The default name is written into the record as well, so the record and the list it is
        // filed under agree.
        if (record->EventName().GetLength() == 0) record->SetEventName(event, "Any Path");
        table->pathFinish.FindOrAdd(record->EventName())->PushBack(record);
        return;
    case EVENT_COLLISION:
    case EVENT_COLLISION_FINISH: {
        const vekString other = record->EventName();
        (event == EVENT_COLLISION ? table->collision : table->collisionFinish).FindOrAdd(other)->PushBack(record);
        unsigned char* n = table->collisionTargets.FindOrAdd(other);
        // Counts Collision and Collision Finish records together and stops at 255; one more would
        // wrap the byte to 0.
        if (*n < 255) ++*n;
        ++chainVersion;
        const vekString& any = globalNames().anyActor;
        table->anyActorCollision = table->collision.Find(any) || table->collisionFinish.Find(any);
        // One such record is enough to mark the table, and the flag is not lowered again. Without
        // it, a contact that goes on can be skipped.
        if (event == EVENT_COLLISION && !record->OncePerContact()) table->collisionRunsAgain = 1;
        if (other.ContainsDot()) table->collisionDottedTarget = 1;
        return;
    }
    case EVENT_ANIMATION_FINISH: table->animationFinish.FindOrAdd(record->EventName())->PushBack(record); return;
    case EVENT_TIMER: table->timer.FindOrAdd(record->EventName())->PushBack(record); return;
    case EVENT_ACTIVATION: table->activation.FindOrAdd(record->EventName())->PushBack(record); return;
    case EVENT_MOUSE_BUTTON_DOWN: table->buttonDown.FindOrAdd(record->Button())->PushBack(record); return;
    case EVENT_MOUSE_BUTTON_UP: table->buttonUp.FindOrAdd(record->Button())->PushBack(record); return;
    case EVENT_DRAW_ACTOR: table->drawActor.PushBack(record); return;
    case EVENT_CREATE_ACTOR: table->createActor.PushBack(record); return;
    case EVENT_DESTROY_ACTOR: table->destroyActor.PushBack(record); return;
    case EVENT_OUT_OF_VISION: table->outOfVision.PushBack(record); return;
    case EVENT_MOUSE_ENTER: table->mouseEnter.PushBack(record); return;
    case EVENT_MOUSE_LEAVE: table->mouseLeave.PushBack(record); return;
    case EVENT_MOVE_FINISH: table->moveFinish.PushBack(record); return;
    default: return;  // loaded, never dispatched
    }
}

// ---- the chain ----

Action* Action::Inherited() const
{
    // Looked up by name on each call, so after a reload this may be a different table from the one
    // in heldInherited.
    Action* base = nullptr;
    if (inheritedName.GetLength() == 0) return nullptr;
    Tables().FindValue(inheritedName, base);
    return base;
}

void Action::RegisterInheritedKeyTables(Action* table)
{
    if (!table) return;
    // A table with key records of its own was entered by RegisterAction, so only one without any
    // needs the search along its chain.
    if (table->keyDown.Count() == 0 && HasKeyDownEvents(table, true)) KeyDownTables().Add(table->actorName, table);
    if (table->keyUp.Count() == 0 && HasKeyUpEvents(table, true)) KeyUpTables().Add(table->actorName, table);
}

void Action::RegisterAllInheritedKeyTables()
{
    for (GlMapCursor<vekString, Action*, GlStringHash> it(Tables()); !it.Done(); it.Next())
        RegisterInheritedKeyTables(it.Value());
}

void Action::ResolveScripts()
{
    Script* (*find)(const vekString&) = eventServices().actionScripts.find;
    for (GlMapCursor<vekString, Action*, GlStringHash> it(Tables()); !it.Done(); it.Next())
        for (stAction* r = it.Value()->first; r; r = r->next)
            if (r->Type() == ACTION_SCRIPT) r->script = find ? find(r->ScriptName()) : nullptr;
}

void Action::ConvertOldAnimationFinish(Action* table, const std::function<bool(const vekString&)>& isAnimation)
{
    const vekString& any = globalNames().anyAnimation;
    // The names are collected first, because moving the records adds and removes entries in the
    // very map being walked.
    std::vector<vekString> moving;
    for (GlMapCursor<vekString, ActionList, GlStringHash> it(table->animationFinish); !it.Done(); it.Next())
        if (!(it.Key() == any) && !isAnimation(it.Key())) moving.push_back(it.Key());
    for (const vekString& name : moving) {
        ActionList* target = table->animationFinish.FindOrAdd(any);
        // Looked up after FindOrAdd, which may have added an entry to the same map. The target is
        // also fetched anew for each name, after the previous Remove.
        const ActionList* from = table->animationFinish.Find(name);
        for (ActionList::Node* n = from->Head(); n; n = n->next) {
            n->value->SetEventName(EVENT_ANIMATION_FINISH, "Any Animation");
            target->PushBack(n->value);
        }
        // Only the old list goes; the records belong to the chain and are now in the "Any
        // Animation" list, behind those already there.
        table->animationFinish.Remove(name);
    }
}

// ---- timers ----

vekString Action::TimerKey(const vekString& name, uint32_t actorSerial)
{
    // The serial becomes twelve hex digits, so "blink" with serial 255 gives "blink0000000000FF".
    // The fixed width keeps "a1" with serial 2 apart from "a" with serial 18. Twelve digits and
    // the terminator fit in 16.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%012X", actorSerial);
    return name + digits;
}

void Action::AddTimerEvent(VekTimerID id, const vekString& name, uint32_t interval, uint32_t actorSerial)
{
    stTimerEvent event;
    event.name = name;
    event.interval = interval;
    // The two maps mirror each other: one leads from the id to name and interval, the other from
    // name and actor to the id. RemoveTimer must clear both.
    timerEvents.Add(id, event);
    timerIds.Add(TimerKey(name, actorSerial), id);
}

VekTimerID Action::FindTimer(const vekString& name, uint32_t actorSerial) const
{
    // 0 stands for no timer, so a running timer needs a nonzero id to be told apart.
    VekTimerID id = 0;
    timerIds.FindValue(TimerKey(name, actorSerial), id);
    return id;
}

void Action::RemoveTimer(Action* table, uint32_t actorSerial, VekTimerID timerId)
{
    const stTimerEvent* event = table ? table->timerEvents.Find(timerId) : nullptr;
    if (!event) return;
    // This entry goes first because event points into timerEvents, and its name is gone after the
    // next line. The serial must be the one given to AddTimerEvent, or the key will not match.
    table->timerIds.Remove(TimerKey(event->name, actorSerial));
    table->timerEvents.Remove(timerId);
}
