// Event tables: filing, dispatch with inheritance, the key rules, and the
// life of tables. Records are told apart by their target name, and a
// recording stand-in for the action bodies notes which ran, from which table, with which serial.
#include "game_fixture.h"
#include "platform/keys.h"
#include "runtime/events/action_execute.h"
#include "runtime/events/action_table.h"
#include "tools/writer/action_writer.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace testdata;

namespace {

std::string text(vekString s)
{
    return s.GetCharBuf();
}

// Shared by the whole file. The fixtures empty the list before a test, and tests with several
// steps clear it between them; lastSerial keeps its value until another record runs.
std::vector<std::string> ran;
uint32_t lastSerial = 0;

struct RecordRuns : ActionBodies {
    // Stands in for the running of a record as a whole, so no type-specific body is reached. An
    // entry reads table:target, as in "B:b1", which shows whether a record came from the table
    // itself or from one it inherits. Table and record must both be non-null.
    void RunRecord(Action* table, stAction* record, Actor*, Actor*) override
    {
        ran.push_back(text(table->Name()) + ":" + text(record->TargetName()));
        lastSerial = record->serial;
    }
} recordRuns;

RecordImage on(uint32_t event, const std::string& tag)
{
    RecordImage r;
    r.type(ACTION_DESTROY_ACTOR).target(tag).event(event);
    return r;
}

RecordImage keyDown(uint32_t key, const std::string& tag, std::vector<uint16_t> set = {}, bool noRepeat = false)
{
    RecordImage r = on(EVENT_KEY_DOWN, tag);
    r.u32(40, key).u8(44, noRepeat);
    // Set keys take two bytes apiece from 46 on, so {kLeft, kUp} fills 46 and 48. The zeros left
    // behind them end the set.
    for (size_t i = 0; i < set.size(); ++i) r.u16(46 + 2 * i, set[i]);
    return r;
}

RecordImage named(uint32_t event, const std::string& name, const std::string& tag)
{
    return on(event, tag).eventName(name);
}

// Version 49 is new enough to store the inherited name and to leave key sets as written, and both
// are needed below.
const Era kEra{"2.1.5", 49};

std::vector<uint8_t> tableBytes(const std::string& name, const std::string& inherited,
                                const std::vector<RecordImage>& records)
{
    ActionTableDef def;
    def.name = name;
    def.inherited = inherited;
    for (const RecordImage& r : records) def.records.push_back({r, Packing::Raw});
    return actionTable(kEra, def);
}

// The bytes live only as long as this call, while the table stays registered under its name. A
// table named as inherited need not be loaded yet, since only its name is stored.
Action* load(const std::string& name, const std::string& inherited, const std::vector<RecordImage>& records)
{
    std::vector<uint8_t> bytes = tableBytes(name, inherited, records);
    enterDefinitionSettings(kEra);
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
    Action* table = Action::Load(rw, int32_t(kEra.definitionVersion));
    SDL_RWclose(rw);
    return table;
}

struct Keyboard {
    GlMap<SDLKey, char, GlNumberHash<SDLKey>> held;
    // Twelve slots with the newest key first; a 0 marks a slot not yet used.
    std::vector<uint16_t> recent = std::vector<uint16_t>(12, 0);

    // Hands out pointers to this object's members, so the keyboard must outlive the state. A
    // temporary Keyboard() lasts just long enough for the call it is written in.
    stKeyboardState state() const { return {&held, &recent}; }
    void press(std::initializer_list<uint16_t> keys)
    {
        for (uint16_t k : keys) {
            held.Add(SDLKey(k), 1);
            // New keys enter at the front and the oldest drops out, so the length stays at twelve.
            // Pressing kLeft and then kUp leaves kUp, kLeft and ten zeros.
            recent.insert(recent.begin(), k);
            recent.pop_back();
        }
    }
};

class Tables : public ::testing::Test {
protected:
    void SetUp() override
    {
        ran.clear();
        bodies.put(eventServices().actionBodies, &recordRuns);
    }
    void TearDown() override
    {
        Action::DeleteAll();
        bodies.restore();
        scriptsStandIn.restore();
    }
    StandIn<ActionBodies*> bodies;
    // Restored after each test, including those that never put anything here.
    StandIn<ActionScripts> scriptsStandIn;
};

constexpr uint16_t kUp = SDLK_UP, kRight = SDLK_RIGHT, kLeft = SDLK_LEFT;

}  // namespace

TEST_F(Tables, AKeyIsServedByTheFirstTableOfTheChainThatHasIt)
{
    struct Case {
        std::vector<RecordImage> own, inherited;
        std::vector<std::string> expected;
    };
    // A record for the very key keeps the inherited table from being asked, but a record for any
    // key does not: in the second case both run, A's first. In the third, records in one list run
    // in their stored order.
    const Case cases[] = {
        {{keyDown(kUp, "a")}, {keyDown(kUp, "b")}, {"A:a"}},
        {{keyDown(vekKeyAny, "any")}, {keyDown(kUp, "b")}, {"A:any", "B:b"}},
        {{}, {keyDown(kUp, "b1"), keyDown(kUp, "b2")}, {"B:b1", "B:b2"}},
        // A list whose records all refuse the repeat still serves its key.
        {{keyDown(kUp, "a", {}, true)}, {keyDown(kUp, "b")}, {}},
    };
    for (const Case& c : cases) {
        Action* b = load("B", "", c.inherited);
        Action* a = load("A", "B", c.own);
        ran.clear();
        // The repeat index is 2, which the no-repeat record of the last case refuses. Its list was
        // still found, so B is not asked and nothing runs.
        Action::OnKeyDown(a, nullptr, kUp, 2, 77, Keyboard().state());
        EXPECT_EQ(ran, c.expected);
        // With nothing run, lastSerial still holds the value of an earlier case, so it is checked
        // only after a run.
        if (!ran.empty()) {
            EXPECT_EQ(lastSerial, 77u);
        }
        // Both names are used again by the next case, so neither table may stay behind.
        delete a;
        delete b;
    }
}

TEST_F(Tables, NamedEventsFallBackToTheirAnyEntry)
{
    Action* t = load("A", "",
                     {named(EVENT_PATH_FINISH, "", "anyPath"), named(EVENT_ANIMATION_FINISH, "walk", "walk"),
                      named(EVENT_ANIMATION_FINISH, "Any Animation", "anyAnim"), on(EVENT_DRAW_ACTOR, "draw"),
                      on(EVENT_MOUSE_BUTTON_UP, "up").u8(48, 1), on(EVENT_KEY_UP, "kup").u32(40, vekKeyAny)});
    // The empty path name is stored again as "Any Path".
    EXPECT_EQ(text(t->FirstRecord()->EventName()), "Any Path");
    Action::OnPathFinish(t, nullptr, vekString("p1"), 1);
    // The any entry runs in addition to an exact match and not just in its place: "walk" gives
    // both its own record and anyAnim, while "jump" gives anyAnim alone.
    Action::OnAnimationFinish(t, nullptr, vekString("walk"), 2);
    Action::OnAnimationFinish(t, nullptr, vekString("jump"), 3);
    Action::OnAnimation(t, nullptr, 4);
    // The record is for button 1, so button 2 runs nothing, and the expected list has no entry for
    // serial 5.
    Action::OnMouseButtonUp(t, nullptr, 2, 5);
    Action::OnMouseButtonUp(t, nullptr, 1, 6);
    Action::OnKeyUp(t, nullptr, kUp, 7);
    const std::vector<std::string> expected = {"A:anyPath", "A:walk", "A:anyAnim", "A:anyAnim",
                                               "A:draw",    "A:up",   "A:kup"};
    EXPECT_EQ(ran, expected);
}

TEST_F(Tables, KeyDownPseudoKeys)
{
    // Pressed in this order, the recent list begins kRight, kUp, kLeft. The rule compares it with
    // the set from the back, so the newest key is held against the set's last one.
    const std::vector<uint16_t> set = {kLeft, kUp, kRight};
    struct Case {
        const char* what;
        RecordImage record;
        std::vector<uint16_t> presses;  // in order; all stay held
        int repeatIndex;
        bool runs;
    };
    // A 0 in the recent list also ends the comparison, so kRight alone satisfies the three-key
    // set. Holding all keys ignores their order and is true for an empty set. At repeat index 1 a
    // plain record still runs while a no-repeat one does not, and at 2 the at-least-one record
    // stays quiet.
    const Case cases[] = {
        {"in order", keyDown(vekKeyPressedInOrder, "r", set), {kLeft, kUp, kRight}, 0, true},
        {"out of order", keyDown(vekKeyPressedInOrder, "r", set), {kLeft, kRight, kUp}, 0, false},
        {"in order, recent list shorter", keyDown(vekKeyPressedInOrder, "r", set), {kRight}, 0, true},
        // The order is read back from the set's last key; a 0 before it ends the set.
        {"in order up to a 0", keyDown(vekKeyPressedInOrder, "r", {kLeft, 0, kRight}), {kUp, kRight}, 0, true},
        {"before a 0 only", keyDown(vekKeyPressedInOrder, "r", {kLeft, 0, kRight}), {kRight, kLeft}, 0, false},
        {"all held", keyDown(vekKeyAllPressed, "r", set), {kRight, kLeft, kUp}, 1, true},
        {"not all held", keyDown(vekKeyAllPressed, "r", set), {kRight, kLeft}, 0, false},
        {"all of an empty set", keyDown(vekKeyAllPressed, "r"), {}, 0, true},
        {"one held", keyDown(vekKeyAtLeastOnePressed, "r", set), {kUp}, 0, true},
        {"none held", keyDown(vekKeyAtLeastOnePressed, "r", set), {SDLK_a}, 0, false},
        {"not at repeat 2", keyDown(vekKeyAtLeastOnePressed, "r", set), {kUp}, 2, false},
        {"no repeat at repeat 1", keyDown(vekKeyAllPressed, "r", set, true), {kRight, kLeft, kUp}, 1, false},
    };
    for (const Case& c : cases) {
        Action* t = load("A", "", {c.record});
        // A fresh keyboard for each case, since presses are never released and would count as held
        // in the next one.
        Keyboard keyboard;
        for (uint16_t k : c.presses) keyboard.press({k});
        ran.clear();
        // The event carries the key pressed last, as a real press would. The case without presses
        // still needs some key, and kUp serves.
        Action::OnKeyDown(t, nullptr, c.presses.empty() ? kUp : c.presses.back(), c.repeatIndex, 1, keyboard.state());
        EXPECT_EQ(ran.size(), c.runs ? 1u : 0u) << c.what;
        delete t;
    }
}

TEST_F(Tables, TheKeysOwnRecordsTakeAtLeastOneFromTheChain)
{
    Action* b = load("B", "", {keyDown(vekKeyAtLeastOnePressed, "b", {kUp})});
    // A has records for kUp itself, so the at-least-one record in B is passed over although kUp is
    // held. Asked directly, B runs it, which shows that the chain and not the key state held it
    // back.
    Action* a = load("A", "B", {keyDown(kUp, "a")});
    Keyboard keyboard;
    keyboard.press({kUp});
    Action::OnKeyDown(a, nullptr, kUp, 0, 1, keyboard.state());
    EXPECT_EQ(ran, std::vector<std::string>{"A:a"});
    ran.clear();
    Action::OnKeyDown(b, nullptr, kUp, 0, 1, keyboard.state());
    EXPECT_EQ(ran, std::vector<std::string>{"B:b"});
}

TEST_F(Tables, AllActorsCountsDistinctSendersWhereItsRecordsAre)
{
    for (bool inherited : {false, true}) {
        Action* b = load("B", "", {named(EVENT_ACTIVATION, "All Actors", "all")});
        // In the second round A has an activation record of its own for another sender. The
        // records for all actors are then found in B, and the count has to work from there.
        Action* a = inherited ? load("A", "B", {named(EVENT_ACTIVATION, "x.0", "x")}) : b;
        stActivationSenders senders;
        // Two different senders are needed. The second "s.0" adds nothing; "s.1" completes the set
        // and the record runs once.
        senders.expected = 2;
        ran.clear();
        Action::OnActivationEvent(a, nullptr, vekString("s.0"), senders, 1);
        Action::OnActivationEvent(a, nullptr, vekString("s.0"), senders, 2);
        EXPECT_TRUE(ran.empty()) << inherited;
        Action::OnActivationEvent(a, nullptr, vekString("s.1"), senders, 3);
        EXPECT_EQ(ran, std::vector<std::string>{"B:all"}) << inherited;
        // The list of senders is emptied after the run, so the next round starts counting from
        // nothing.
        EXPECT_EQ(senders.heard.Count(), 0u);
        // Both rounds load a table named B, so the first round's tables must be gone. The pointers
        // a and b are not valid after this.
        Action::DeleteAll();
    }
}

TEST_F(Tables, HasEventTestsFollowInheritanceOnlyWhenAsked)
{
    // B holds the five kinds of event the loop asks for, and A has none of them, so A's answer
    // depends only on the inheritance flag.
    Action* b = load("B", "",
                     {keyDown(kUp, "k"), on(EVENT_KEY_UP, "u"), named(EVENT_COLLISION, "Any Actor", "c"),
                      on(EVENT_OUT_OF_VISION, "o"), on(EVENT_MOVE_FINISH, "m")});
    Action* a = load("A", "B", {named(EVENT_COLLISION_FINISH, "Wall", "f")});
    using Test = bool (*)(const Action*, bool);
    for (Test has : {Test(Action::HasKeyDownEvents), Test(Action::HasKeyUpEvents), Test(Action::HasCollisionEvents),
                     Test(Action::HasOutOfVisionEvents), Test(Action::HasMoveFinishEvents)}) {
        EXPECT_FALSE(has(a, false));
        EXPECT_TRUE(has(a, true));
    }
    EXPECT_TRUE(Action::HasCollisionFinishEvents(a, false));
    // Inheritance is followed towards the parent only: B does not see what A, which inherits from
    // it, has.
    EXPECT_FALSE(Action::HasCollisionFinishEvents(b, true));
    EXPECT_TRUE(Action::HasAnyActorCollision(a));
    // A's only record for Wall is a collision finish, so records of that kind make an actor a
    // target too.
    EXPECT_TRUE(a->IsCollisionTarget(vekString("Wall")));
    EXPECT_FALSE(b->IsCollisionTarget(vekString("Wall")));

    // Only B has key events of its own; RegisterInheritedKeyTables enters A.
    EXPECT_EQ(Action::KeyDownTables().Count(), 1u);
    // Dispatch by key starts from these lists. A has no key records, so without this step it would
    // not be listed although it inherits B's.
    Action::RegisterAllInheritedKeyTables();
    EXPECT_TRUE(Action::KeyDownTables().Find("A"));
    EXPECT_TRUE(Action::KeyUpTables().Find("A"));
}

TEST_F(Tables, CyclesOfInheritanceEnd)
{
    for (const char* cycle : {"self", "pair"}) {
        const bool self = std::string(cycle) == "self";
        // One round has A inheriting itself, the other has A and B inheriting each other. A's
        // single record is for an event that is never sent here, so the searches find nothing and
        // have to go round the whole cycle.
        Action* a = load("A", self ? "A" : "B", {on(EVENT_MOVE_FINISH, "m")});
        if (!self) load("B", "A", {});
        Action::OnKeyDown(a, nullptr, kUp, 0, 1, Keyboard().state());
        Action::OnAnimation(a, nullptr, 2);
        stActivationSenders senders;
        Action::OnActivationEvent(a, nullptr, vekString("s"), senders, 3);
        // Asking with inheritance would never return if the walk did not notice that it had come
        // back to a table already visited.
        EXPECT_FALSE(Action::HasKeyDownEvents(a, true)) << cycle;
        EXPECT_FALSE(Action::HasAnyActorCollision(a)) << cycle;
        Action::RegisterAllInheritedKeyTables();
        EXPECT_TRUE(ran.empty()) << cycle;
        Action::DeleteAll();
    }
}

TEST_F(Tables, TimerEventsAnswerTheirInterval)
{
    Action* t = load("A", "", {named(EVENT_TIMER, "tick", "t")});
    // Timer 5 with an interval of 250 is entered under the name "tick" and the number 9. The
    // lookup needs both: the same name with 10 gives 0, which also stands for no timer.
    t->AddTimerEvent(5, vekString("tick"), 250, 9);
    EXPECT_EQ(t->FindTimer(vekString("tick"), 9), 5u);
    EXPECT_EQ(t->FindTimer(vekString("tick"), 10), 0u);
    // An id that was never entered gives 0. For a known id the interval comes back even when the
    // flag is false, but the record runs only when it is true.
    EXPECT_EQ(Action::OnTimer(t, nullptr, 6, true, 1), 0u);
    EXPECT_EQ(Action::OnTimer(t, nullptr, 5, false, 1), 250u);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(Action::OnTimer(t, nullptr, 5, true, 1), 250u);
    EXPECT_EQ(ran, std::vector<std::string>{"A:t"});
    // Removal takes the number and the id. Afterwards both the lookup by name and the event itself
    // answer 0.
    Action::RemoveTimer(t, 9, 5);
    EXPECT_EQ(t->FindTimer(vekString("tick"), 9), 0u);
    EXPECT_EQ(Action::OnTimer(t, nullptr, 5, true, 1), 0u);
}

// A record that ends its own timer while it runs: OnTimer keeps what it read
// (under ASan a read of the removed entry shows).
TEST_F(Tables, ATimerRecordMayEndItsTimer)
{
    // Static because the member function of the local struct below cannot reach the test's
    // ordinary variables.
    static Action* table;
    table = load("A", "", {named(EVENT_TIMER, "a-timer-name-of-31-characters-x", "t")});
    table->AddTimerEvent(5, vekString("a-timer-name-of-31-characters-x"), 40, 1);
    struct EndTimer : ActionBodies {
        void RunRecord(Action*, stAction*, Actor*, Actor*) override { Action::RemoveTimer(table, 1, 5); }
    } endTimer;
    bodies.put(eventServices().actionBodies, &endTimer);
    // The first call still answers 40, the interval read before the record removed its own entry.
    // The second finds no entry and gives 0, which shows that the record really ran and ended the
    // timer.
    EXPECT_EQ(Action::OnTimer(table, nullptr, 5, true, 1), 40u);
    EXPECT_EQ(Action::OnTimer(table, nullptr, 5, true, 1), 0u);
}

TEST_F(Tables, OldAnimationFinishEntriesMoveToAnyAnimation)
{
    Action* t = load("A", "",
                     {named(EVENT_ANIMATION_FINISH, "walk", "keep"), named(EVENT_ANIMATION_FINISH, "gone", "moved"),
                      named(EVENT_ANIMATION_FINISH, "Any Animation", "any")});
    // The function tells which animations still exist. "walk" is kept under its own name; "gone"
    // is not known, so its record is added behind those already under Any Animation.
    Action::ConvertOldAnimationFinish(t, [](const vekString& name) { return name == "walk"; });
    Action::OnAnimationFinish(t, nullptr, vekString("gone"), 1);
    EXPECT_EQ(ran, (std::vector<std::string>{"A:any", "A:moved"}));
    ran.clear();
    Action::OnAnimationFinish(t, nullptr, vekString("walk"), 2);
    EXPECT_EQ(ran, (std::vector<std::string>{"A:keep", "A:any", "A:moved"}));
    // The name inside the record changes along with its place, so the two agree afterwards.
    EXPECT_EQ(text(t->FirstRecord()->next->EventName()), "Any Animation");
}

TEST_F(Tables, ALaterTableOfTheSameNameKeepsItsEntries)
{
    Action* first = load("A", "", {keyDown(kUp, "1")});
    // This reference keeps the first table alive when the second one of its name is loaded; an
    // unheld table would be replaced and deleted at once.
    first->AddRef();
    Action* second = load("A", "", {keyDown(kUp, "2")});
    // The last reference goes and the first table is deleted. By now the entries for "A" belong to
    // the second table, so they may be removed only if they still point to the table being
    // deleted.
    Action::Release(first);
    Action* present = nullptr;
    EXPECT_TRUE(Action::Tables().FindValue(vekString("A"), present));
    EXPECT_EQ(present, second);
    EXPECT_TRUE(Action::KeyDownTables().FindValue(vekString("A"), present));
    EXPECT_EQ(present, second);
}

TEST_F(Tables, ScriptRecordsHoldTheirScriptThroughTheSeam)
{
    // Static, because functions passed as plain pointers cannot capture a test's variables. A
    // static keeps its contents between runs, hence the clear below.
    static std::vector<std::string> forgotten;
    static int scripts[2];
    forgotten.clear();
    Script* (*const loaded)(const vekString&) = [](const vekString& name) {
        // The comparison serves as the index: "exB" gives element 1 and other names element 0.
        // Only the addresses matter, as the tests compare pointers.
        return reinterpret_cast<Script*>(&scripts[name == "exB"]);
    };
    scriptsStandIn.put(eventServices().actionScripts,
                       {loaded, loaded, [](const vekString& name) { forgotten.push_back(text(name)); }});
    RecordImage script = on(EVENT_DRAW_ACTOR, "s").type(ACTION_SCRIPT).text(72, 32, "exA");
    RecordImage conditional = on(EVENT_DRAW_ACTOR, "c").type(ACTION_CONDITIONAL_SCRIPT).text(72, 32, "exB");
    Action* a = load("A", "", {script, conditional});
    Action* b = load("B", "", {script});
    EXPECT_EQ(a->FirstRecord()->script, reinterpret_cast<Script*>(&scripts[0]));
    // A conditional script record does not get its pointer at load, unlike the plain script record
    // before it.
    EXPECT_EQ(a->FirstRecord()->next->script, nullptr);
    // Puts the record back into the state of one whose script was not yet found, so that
    // ResolveScripts has something to fill in.
    b->FirstRecord()->script = nullptr;
    Action::ResolveScripts();
    EXPECT_EQ(b->FirstRecord()->script, reinterpret_cast<Script*>(&scripts[0]));
}

TEST_F(Tables, CreateEventFlagNests)
{
    EXPECT_FALSE(Action::CreateEventRunning());
    {
        Action::CreateEventScope outer;
        {
            Action::CreateEventScope inner;
        }
        // The end of the inner scope must not clear the flag, because the outer one is still
        // running.
        EXPECT_TRUE(Action::CreateEventRunning());
    }
    EXPECT_FALSE(Action::CreateEventRunning());
}

// A later table of the same name replaces an earlier one, which no one
// holds: it goes, and its key-table entry with it.
TEST_F(Tables, OldDefinitionsHoldTheirTablesInPlace)
{
    const stOldDefinitionLoaders saved = oldDefinitionLoaders;
    // Old definitions carry their action tables inside the definition, and the reader reaches them
    // through this hook, which is put back right after the read and before the first ASSERT can
    // leave the test.
    oldDefinitionLoaders.actionTables = Action::LoadAll;
    const Era era{"2.0.4", 8};
    ActionTableDef a, b, again;
    a.name = again.name = "A";
    a.records.push_back({keyDown(kUp, "a"), Packing::Raw});
    b.name = "B";
    // A size other than the record's, in the middle of the three tables: the third is found only
    // if the reader steps over B by its stored size.
    b.storedSize = 300;
    b.records.push_back({keyDown(kUp, "b"), Packing::Raw});
    again.records.push_back({on(EVENT_MOVE_FINISH, "m"), Packing::Raw});
    GameDefinitionDef def;
    def.oldActionTables = oldActionTables(era, {a, b, again});
    std::vector<uint8_t> bytes = writeDefinition(era, def);
    enterDefinitionSettings(era);
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
    stGameDefinition read;
    EXPECT_EQ(readGameDefinition(rw, read), DefinitionRead::Loaded) << SDL_GetError();
    SDL_RWclose(rw);
    oldDefinitionLoaders = saved;
    Action* table = nullptr;
    ASSERT_TRUE(Action::Tables().FindValue(vekString("A"), table));
    // The A that remains is the last one read, with a move finish event and no key record. The key
    // entry of the first A is gone, while B's stays.
    EXPECT_TRUE(Action::HasMoveFinishEvents(table, false));
    EXPECT_FALSE(Action::KeyDownTables().Find("A"));
    EXPECT_TRUE(Action::KeyDownTables().Find("B"));
}

// Tables loaded on demand from the game data through GameControl's index.
class TablesOnDemand : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        bodies.put(eventServices().actionBodies, &recordRuns);
        ran.clear();
        enterDefinitionSettings(kEra);
    }
    void TearDown() override
    {
        Action::DeleteAll();
        bodies.restore();
        // The stream reads from data, so it is closed while that vector still exists. The pointer
        // is cleared so that later cleanup does not close it again.
        if (gameData.gameStream) SDL_RWclose(gameData.gameStream);
        gameData.gameStream = nullptr;
        GameFixture::TearDown();
    }
    // The stored tables one after another, each indexed under its name.
    void store(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& tables)
    {
        for (const auto& t : tables) {
            // The size before the bytes are added is the offset at which this table starts.
            gameData.actionIndex.Add(vekString(t.first.c_str()), uint32_t(data.size()));
            data.insert(data.end(), t.second.begin(), t.second.end());
        }
        // Opened only after the last table is added, since growing the vector can move its storage
        // away from under the stream.
        gameData.gameStream = SDL_RWFromMem(data.data(), int(data.size()));
    }
    std::vector<uint8_t> data;
    StandIn<ActionBodies*> bodies;
};

TEST_F(TablesOnDemand, GetLoadsTheChainAndTheLastHolderFreesIt)
{
    store({{"A", tableBytes("A", "B", {on(EVENT_DRAW_ACTOR, "a")})}, {"B", tableBytes("B", "", {keyDown(kUp, "b")})}});
    Action* a = Action::Get(vekString("A"));
    ASSERT_NE(a, nullptr) << SDL_GetError();
    EXPECT_EQ(Action::Tables().Count(), 2u);
    EXPECT_TRUE(Action::KeyDownTables().Find("A"));  // through inheritance
    Action* b = a->Inherited();
    ASSERT_NE(b, nullptr);
    // The one reference to B is the one A holds for inheriting it.
    EXPECT_EQ(b->RefCount(), 1);
    EXPECT_EQ(Action::Get(vekString("missing")), nullptr);
    // Get does not count its caller as a holder. Adding one reference and releasing it therefore
    // brings A to zero and deletes it; that lets go of B in turn, and both leave the key lists.
    a->AddRef();
    Action::Release(a);
    EXPECT_EQ(Action::Tables().Count(), 0u);
    EXPECT_EQ(Action::KeyDownTables().Count(), 0u);
}

TEST_F(TablesOnDemand, StoredNamesThatNeverMatchTheIndexEnd)
{
    // The index calls it X, the table calls itself Y and inherits X.
    store({{"X", tableBytes("Y", "X", {on(EVENT_DRAW_ACTOR, "y")})}});
    Action* y = Action::Get(vekString("X"));
    // Looking for the inherited X never finds a registered table of that name, because what loads
    // from there calls itself Y. Get has to give up at some point and still return the table.
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(text(y->Name()), "Y");
    Action::OnAnimation(y, nullptr, 1);
    // The draw record runs once, so the table is not run a second time as its own parent.
    EXPECT_EQ(ran.size(), 1u);
}

// Outside game mode a deleted table takes its scripts along; records of other
// tables that held the same script let go of it.
TEST_F(TablesOnDemand, ADeletedTableForgetsItsScriptsOutsideGameMode)
{
    static std::vector<std::string> forgotten;
    static int script;
    forgotten.clear();
    Script* (*const loaded)(const vekString&) = [](const vekString&) { return reinterpret_cast<Script*>(&script); };
    StandIn scripts(eventServices().actionScripts,
                    ActionScripts{loaded, loaded, [](const vekString& name) { forgotten.push_back(text(name)); }});
    const RecordImage record = on(EVENT_DRAW_ACTOR, "s").type(ACTION_SCRIPT).text(72, 32, "exShared");
    Action* a = load("A", "", {record});
    Action* b = load("B", "", {record});
    ASSERT_EQ(b->FirstRecord()->script, reinterpret_cast<Script*>(&script));
    // Set directly, so that the deletions below happen outside game mode without the other work of
    // SetGameMode.
    gameState.gameMode = 0;
    // A table cut short never ran: the scripts it loaded stay.
    std::vector<uint8_t> cut = tableBytes("C", "", {record});
    // One missing byte is enough to make the table fail after its script record has been read.
    cut.pop_back();
    SDL_RWops* rw = SDL_RWFromMem(cut.data(), int(cut.size()));
    EXPECT_EQ(Action::Load(rw, int32_t(kEra.definitionVersion)), nullptr);
    SDL_RWclose(rw);
    EXPECT_TRUE(forgotten.empty());
    delete a;
    EXPECT_EQ(forgotten, std::vector<std::string>{"exShared"});
    // Both records held the same pointer. Once A's script is forgotten, B's must become null, or
    // it would point to something that is gone.
    EXPECT_EQ(b->FirstRecord()->script, nullptr);
}

TEST_F(TablesOnDemand, GameModeEntersInheritedKeyTablesAndResolvesScripts)
{
    static int script;
    // The first function is left null, so loading cannot supply a script. The pointer checked
    // below can only come from the second one, when game mode starts.
    StandIn scripts(eventServices().actionScripts,
                    ActionScripts{nullptr, [](const vekString&) { return reinterpret_cast<Script*>(&script); }});
    load("B", "", {keyDown(kUp, "b")});
    Action* a = load("A", "B", {on(EVENT_DRAW_ACTOR, "s").type(ACTION_SCRIPT).text(72, 32, "exA")});
    // Loading alone does not list A, which merely inherits its key record. Starting game mode
    // does.
    EXPECT_FALSE(Action::KeyDownTables().Find("A"));
    ASSERT_TRUE(game->SetGameMode(true));
    EXPECT_TRUE(Action::KeyDownTables().Find("A"));
    EXPECT_EQ(a->FirstRecord()->script, reinterpret_cast<Script*>(&script));
    ASSERT_TRUE(game->SetGameMode(false));
}

TEST_F(TablesOnDemand, KeyRulesReadGameControlsKeys)
{
    Action* t =
        load("A", "",
             {keyDown(vekKeyPressedInOrder, "inOrder", {kLeft, kUp}), keyDown(vekKeyAllPressed, "all", {kLeft, kUp})});
    // Only kLeft is held, while the recent keys read kUp, kLeft with the newest first. The order
    // rule looks at the recent keys and passes; the all-pressed rule looks at the held ones,
    // misses kUp and does not run.
    gameInput.heldKeys.Add(SDLKey(kLeft), 1);
    gameInput.lastKeys = {kUp, kLeft, 0};
    Action::OnKeyDown(t, nullptr, kUp, 0, 1, gameKeyboard());
    EXPECT_EQ(ran, std::vector<std::string>{"A:inOrder"});
}
