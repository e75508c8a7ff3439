// The actors joined to their tables: a game written to a file whose actor
// runs the stored actions of its Create Actor and Timer events, and the
// deferred messages and paths that the actor side hands on.
#include "core/shuffled_random.h"
#include "platform/clock.h"
#include "platform/timers.h"
#include "runtime/events/action_execute.h"
#include "runtime/events/action_table.h"
#include "runtime/events/actor_messages.h"
#include "runtime/events/actor_tables.h"
#include "runtime/events/game_timers.h"
#include "runtime/data/path.h"
#include "runtime/data/path_store.h"
#include "runtime/game/program_frame_steps.h"
#include "sprite/image.h"
#include "tests/runtime/actor_fixture.h"
#include "tools/writer/action_writer.h"
#include "tools/writer/actor_writer.h"
#include "tools/writer/definition_blobs.h"
#include "tools/writer/path_writer.h"

using namespace testdata;

namespace {

// Builds the bytes of one stored action that runs on the given event. Unless a test names a target
// the action acts on "Event Actor", the actor that receives the event. Further arguments are
// written by byte position: a 32-byte text at 72 ends at 104, where the next value starts.
RecordImage action(uint16_t type, uint32_t event, const std::string& target = "Event Actor")
{
    RecordImage r;
    r.type(type).target(target).event(event);
    return r;
}

}  // namespace

// Each test describes an action table, has it written into a real game file by loadBall and then
// drives events, timers and messages by hand, because no game loop runs here.
class ActorTables : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        installActorTables();
    }
    // Game mode ends while the tables are still installed, and the base fixture goes last because
    // both steps before it still work on its game and actors.
    void TearDown() override
    {
        game->SetGameMode(false);  // no parked copies of what goes next
        removeActorTables();
        ActorFixture::TearDown();
    }

    // Loads a game of one actor "ball" with the table given; the loaded actor.
    Actor* loadBall(const ActionTableDef& table)
    {
        // One Era is handed to every writer below, so that the table, the actor record, the
        // container and the file around them agree on their layout.
        Era era;
        GameDefinitionDef def;
        def.actions = {{"ball", 0}};
        def.actors = {{"ball", 0}};
        ActorDef ball;
        ball.x = 10;
        ball.y = 20;
        GameFileDef g;
        ContainerWriter c(era);
        c.addTextData("note", 1, "hello");
        g.container = c.build(0);
        // The two blobs stand in the order in which the definition lists them: the action table
        // first, then the actor record.
        g.definition = definitionWith(era, def, {actionTable(era, table), writeActorRecord(era, ball)});
        put("game.dat", buildGameFile(era, g));
        game->setHomeDirectory(dir.path());
        if (!game->LoadGame("game.dat")) return nullptr;
        Actor* actor = actorRegistry().GetActor(vekString("ball"));
        // The registry can answer with a code in place of an actor. Both null and a code have to
        // be ruled out before the pointer is used.
        if (!actor || isActorCode(actor)) return nullptr;
        // What loading the actor's region does for an actor created at start.
        actor->FireCreateEvent();
        return actor;
    }
};

// Loading fires the create event, which runs fade and start at once. The hide record waits for the
// Timer event named "tick", so the ball is still visible after loading and disappears only when a
// due timer is run.
TEST_F(ActorTables, CreateActorAndTimerEventsRunTheirStoredActions)
{
    ActionTableDef table;
    table.name = "ball";
    RecordImage fade = action(ACTION_CHANGE_TRANSPARENCY, EVENT_CREATE_ACTOR);
    fade.f64(80, 0.5);
    RecordImage start = action(ACTION_CREATE_TIMER, EVENT_CREATE_ACTOR);
    start.text(72, 32, "tick").u32(104, 1);
    RecordImage hide = action(ACTION_VISIBILITY_STATE, EVENT_TIMER);
    hide.eventName("tick").u8(72, 0);
    table.records = {{fade}, {start}, {hide}};

    Actor* ball = loadBall(table);
    ASSERT_NE(ball, nullptr) << SDL_GetError();
    ASSERT_EQ(gameState.gameMode, 1);
    EXPECT_DOUBLE_EQ(ball->vars->transp, 0.5);
    EXPECT_EQ(gameTimerCount(), 1u);
    EXPECT_EQ(ball->GetImage()->Visible(), 1);

    // Timers run only when runDueTimers is called. The loop ends as soon as the ball is hidden and
    // gives up after 400 rounds of 5 ms, about two seconds.
    for (int i = 0; i < 400 && ball->GetImage()->Visible() != 0; ++i) {
        SDL_Delay(5);
        gameServices().runDueTimers();
    }
    EXPECT_EQ(ball->GetImage()->Visible(), 0);

    // The game's end takes the timer with the actor.
    game->NewGame();
    EXPECT_EQ(gameTimerCount(), 0u);
    EXPECT_EQ(Action::Tables().Count(), 0u);
}

// A timer started for 0 ms goes on after its first event: forever without
// a definition, and for the count of the definition of its name.
TEST_F(ActorTables, ATimerOfNoTimeGoesOnForItsCount)
{
    const struct {
        const char* what;
        bool defined;
    } cases[] = {{"forever", false}, {"three times", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ActionTableDef table;
        table.name = "ball";
        // The timer hangs on the draw event and not on the create event, which loadBall fires
        // itself. This leaves room to clear or set the timer definition after loading and before
        // the timer starts.
        RecordImage start = action(ACTION_CREATE_TIMER, EVENT_DRAW_ACTOR);
        start.text(72, 32, "tick").u32(104, 0);
        RecordImage tick = action(ACTION_VISIBILITY_STATE, EVENT_TIMER);
        tick.eventName("tick");
        table.records = {{start}, {tick}};
        Actor* ball = loadBall(table);
        ASSERT_NE(ball, nullptr) << SDL_GetError();
        clearGameTimerDefinitions();
        if (c.defined) {
            stTimerRecord three;
            three.name = "tick";
            three.interval = 100;
            three.minimum = 0;
            three.count = 3;
            three.type = 2;
            ASSERT_TRUE(defineGameTimer(three));
        }
        fireEvent(*ball, ActorEvent::Animation);
        ASSERT_EQ(gameTimerCount(), 1u);
        // Counts the timer's actions without performing them. It is put in place only after the
        // Animation event above, since the real bodies are needed to run the action that creates
        // the timer.
        struct Count : ActionBodies {
            int ticks = 0;
            void RunRecord(Action*, stAction*, Actor*, Actor*) override { ++ticks; }
        } count;
        StandIn<ActionBodies*> bodies;
        bodies.put(eventServices().actionBodies, &count);
        // A fourth tick is enough to tell an endless timer from one of three. The counted timer
        // ends the loop by disappearing, and 2000 rounds of 2 ms bound the wait at about four
        // seconds.
        for (int i = 0; i < 2000 && count.ticks < 4 && gameTimerCount() > 0; ++i) {
            SDL_Delay(2);
            gameServices().runDueTimers();
        }
        bodies.restore();
        if (c.defined) {
            EXPECT_EQ(count.ticks, 3);
            EXPECT_EQ(gameTimerCount(), 0u);
        } else {
            EXPECT_GE(count.ticks, 4);
            EXPECT_EQ(gameTimerCount(), 1u);
        }
        game->NewGame();
    }
    clearGameTimerDefinitions();
}

// A Timer dispatch takes the next serial as every other event does, so that
// the frame queue never takes the records of two events for one event's.
TEST_F(ActorTables, EveryDispatchTimersIncludedTakesTheNextSerial)
{
    ActionTableDef table;
    table.name = "ball";
    RecordImage tick = action(ACTION_VISIBILITY_STATE, EVENT_TIMER);
    tick.eventName("tick");
    table.records = {{action(ACTION_VISIBILITY_STATE, EVENT_DRAW_ACTOR)}, {tick}};
    Actor* ball = loadBall(table);
    ASSERT_NE(ball, nullptr) << SDL_GetError();
    // Notes the serial that each record carries when it is run. All records of one dispatch share
    // a serial, so one record per event gives one number per dispatch.
    struct Serials : ActionBodies {
        std::vector<uint32_t> seen;
        void RunRecord(Action*, stAction* record, Actor*, Actor*) override { seen.push_back(record->serial); }
    } serials;
    StandIn<ActionBodies*> bodies;
    bodies.put(eventServices().actionBodies, &serials);
    // The timer is entered in the table by hand under the id 7, with no clock behind it, so the
    // test alone decides when its event comes. The dispatch below finds it by that id and answers
    // its interval, 10.
    ball->Table()->AddTimerEvent(7, vekString("tick"), 10, ball->Serial());
    fireEvent(*ball, ActorEvent::Animation);
    fireEvent(*ball, ActorEvent::Animation);
    EXPECT_EQ(fireEvent(*ball, ActorEvent::Timer, {nullptr, 7}), 10u);
    fireEvent(*ball, ActorEvent::Animation);
    bodies.restore();
    ASSERT_EQ(serials.seen.size(), 4u);
    // Four dispatches must give a run such as 5, 6, 7, 8, with the Timer event third. A timer that
    // took no serial of its own would repeat the 6.
    for (size_t i = 1; i < serials.seen.size(); ++i) EXPECT_EQ(serials.seen[i], serials.seen[i - 1] + 1) << i;
}

// The action runs in the create event, so loadBall itself already triggers it. The actor has to
// outlive that call, because its own event is still being dispatched: it is hidden at once and
// deleted when the messages are drained.
TEST_F(ActorTables, DestroyActorDeletesTheActorAtTheMessageDrain)
{
    ActionTableDef table;
    table.name = "ball";
    table.records = {StoredRecord{action(ACTION_DESTROY_ACTOR, EVENT_CREATE_ACTOR)}};
    table.records[0].image.text(72, 32, "Event Actor");
    Actor* ball = loadBall(table);
    ASSERT_NE(ball, nullptr) << SDL_GetError();
    // The reference answers null once the actor is deleted, so the test can ask for it afterwards
    // without touching the old pointer.
    const ActorRef ref(ball);
    EXPECT_EQ(ball->GetImage()->Visible(), 0);
    EXPECT_NE(ref.get(), nullptr);
    gameServices().frameSteps->processActorMessages();
    EXPECT_EQ(ref.get(), nullptr);
}

TEST_F(ActorTables, FoundRouteMovesOnlyALiveActorInGameMode)
{
    Actor* ball = loadBall(ActionTableDef{"ball", "", kRecordBytes, 0, {}});
    ASSERT_NE(ball, nullptr) << SDL_GetError();
    // Makes a new path for each message, since a posted path is handed over with it: the first is
    // dropped with its message, the second becomes the ball's movePath.
    auto route = [] {
        Path* p = new Path(vekString(""), 2, 10);
        p->AddPoint(0, 0, 0);
        p->AddPoint(30, 0, 0);
        return p;
    };
    // A serial no actor has: the path goes with the message.
    ASSERT_TRUE(postActorMessage(ball->Serial() + 1000, vekString(""), 0, 0, ACTOR_MSG_PATH_FOUND, route()));
    Path* mine = route();
    ASSERT_TRUE(postActorMessage(ball->Serial(), vekString(""), 0, 0, ACTOR_MSG_PATH_FOUND, mine));
    gameServices().frameSteps->processActorMessages();
    EXPECT_EQ(ball->movePath, mine);
    EXPECT_TRUE(ball->Has(ACTOR_MOVING));
}

namespace {

// The time that the replaced raw clock reports; the test below moves it by hand.
Uint32 rawNow = 0;
Uint32 fakeRaw()
{
    return rawNow;
}

}  // namespace

// "random path" draws with the game clock as its seed.
TEST_F(ActorTables, RandomPathIsDrawnWithTheGameClock)
{
    Era era;
    std::vector<uint8_t> bytes;
    PathIndex index;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
        PathDef d;
        d.name = name;
        d.keys = {{0, 0}, {5, 0, 0, 0, 0, 1, 10}};
        // The offset is taken before the record is appended, so it is where this path's record
        // starts in the stream.
        index.Add(vekString(name), uint32_t(bytes.size()));
        const std::vector<uint8_t> record = pathRecord(era, d);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    enterDefinitionSettings(era);
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    pathStore().SetSource(rw, &index);
    setRawClock(fakeRaw);
    for (Uint32 gameTime : {1000u, 2345u, 7777u, 40001u, 123456u, 99u}) {
        // Shifts the raw clock by what the game clock lacks: from 1000 to 2345 it adds 1345. The
        // sum is unsigned, so the step back from 123456 to 99 wraps round and still lands on the
        // right time.
        rawNow += gameTime - vekGetTicks();
        ASSERT_EQ(vekGetTicks(), gameTime);
        Path* picked = worldServices().actorPaths->get(vekString("random path"));
        ASSERT_EQ(pathStore().Count(), 8u);
        ShuffledRandom random;
        // A fresh generator with the same seed repeats the pick: its first draw modulo 8 is the
        // index among the eight paths.
        random.Seed(gameTime);
        EXPECT_EQ(picked, pathStore().Find(pathStore().NameByIndex(int(random.Draw() % 8)))) << gameTime;
    }
    // The store holds pointers to the local index and stream, so it is emptied and detached before
    // either of them goes.
    setRawClock(nullptr);
    pathStore().DeleteAll();
    pathStore().SetSource(nullptr, nullptr);
    SDL_RWclose(rw);
}

// The cases show the rules: an interval of 0 is refused, and so is a count of 0 or -1. Type 1
// needs a minimum no greater than its interval (800 over 500 fails, 300 passes), while type 2
// accepts 800 over 500. A name already defined is refused.
TEST(TimerDefinitions, RefusedDefinitionsAreNotKeptAndTheFirstOfANameStays)
{
    clearGameTimerDefinitions();
    const struct {
        const char* name;
        uint32_t interval, minimum;
        int32_t count;
        uint8_t type;
        bool kept;
    } cases[] = {
        {"zero", 0, 0, kTimerForever, 2, false},
        {"random", 500, 800, kTimerForever, 1, false},
        {"ranged", 500, 300, kTimerForever, 1, true},
        {"fixed", 500, 800, 3, 2, true},
        {"never", 500, 0, 0, 2, false},
        {"minus", 500, 0, -1, 2, false},
        {"ranged", 900, 100, 1, 2, false},
    };
    for (const auto& c : cases) {
        stTimerRecord t;
        t.name = c.name;
        t.interval = c.interval;
        t.minimum = c.minimum;
        t.count = c.count;
        t.type = c.type;
        EXPECT_EQ(defineGameTimer(t), c.kept) << c.name;
    }
    stTimerRecord found;
    EXPECT_FALSE(findGameTimerDefinition(vekString("random"), found));
    // The lookup accepts a name followed by a space and a bracketed description, but not a bracket
    // that touches the name, as the last lookup shows.
    ASSERT_TRUE(findGameTimerDefinition(vekString("ranged (every 0.5 s)"), found));
    // 500 and 300 belong to the first "ranged"; the refused second one had 900 and 100.
    EXPECT_EQ(found.interval, 500u);
    EXPECT_EQ(found.minimum, 300u);
    EXPECT_FALSE(findGameTimerDefinition(vekString("ranged(x)"), found));
    clearGameTimerDefinitions();
}
