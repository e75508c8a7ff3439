// HandleEvent's input paths over a small fixture world: sprite actors of a
// solid square under the world root, key tables naming them, and a
// recording seam in place of their action tables. Events are synthetic
// SDL events handed straight to HandleEvent.
#include "runtime/events/action_table.h"
#include "runtime/events/event_dispatch.h"
#include "runtime/game/frame_tick.h"
#include "runtime/world/cursor.h"
#include "tests/runtime/actor_fixture.h"
#include "tests/sprite/sprite_data.h"
#include "tools/writer/action_writer.h"
#include "sprite/image.h"
#include "sprite/vault.h"
#include <algorithm>
#include <functional>
#include <map>
#include <unistd.h>

namespace {

// Every hook an actor hands over, as "<clone name> <what>".
struct InputRecorder : ActorActions {
    std::vector<std::string> log;
    bool dragOnDown = false;
    // Runs inside each hook, after it is logged.
    std::function<void(Actor&)> during;

    uint32_t run(Actor& actor, ActorEvent event, uint32_t, const ActorEventArgs& args) override
    {
        if (event == ActorEvent::MouseButtonDown) {
            note(actor, std::string(actor.CloneName()) + " press " + std::to_string(args.code));
            return dragOnDown;
        }
        static const std::map<ActorEvent, const char*> names = {{ActorEvent::KeyDown, "down"},
                                                                {ActorEvent::KeyUp, "up"},
                                                                {ActorEvent::MouseButtonUp, "release"},
                                                                {ActorEvent::MouseEnter, "enter"},
                                                                {ActorEvent::MouseLeave, "leave"}};
        const auto name = names.find(event);
        if (name == names.end()) return 0;  // creation and destruction
        std::string line = std::string(actor.CloneName()) + " " + name->second;
        if (event == ActorEvent::KeyDown || event == ActorEvent::KeyUp) line += " " + std::to_string(args.code);
        if (event == ActorEvent::KeyDown) line += "/" + std::to_string(args.repeat);
        note(actor, line);
        return 0;
    }
    void note(Actor& actor, const std::string& line)
    {
        log.push_back(line);
        if (during) during(actor);
    }
};

SDL_Event keyEvent(Uint8 type, int key)
{
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.keysym.sym = SDLKey(key);
    return e;
}

SDL_Event mouseEvent(Uint8 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT)
{
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.type = type;
        e.motion.x = Uint16(x);
        e.motion.y = Uint16(y);
    } else {
        e.button.type = type;
        e.button.button = button;
        e.button.x = Uint16(x);
        e.button.y = Uint16(y);
    }
    return e;
}

SDL_Event focusEvent(bool gain)
{
    SDL_Event e{};
    e.type = SDL_ACTIVEEVENT;
    e.active.type = SDL_ACTIVEEVENT;
    e.active.gain = gain;
    e.active.state = SDL_APPINPUTFOCUS;
    return e;
}

// The quit events waiting in SDL's queue, taken out.
int takeQuits()
{
    SDL_PumpEvents();
    SDL_Event e;
    int n = 0;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_QUITMASK) == 1) ++n;
    return n;
}

class EventDispatch : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        recorderStandIn.put(worldServices().actorActions, &recorder);
        gameState.gameMode = 1;
        gameState.packedGame = 1;
    }
    void TearDown() override
    {
        Action::KeyDownTables().Clear();
        Action::KeyUpTables().Clear();
        takeQuits();
        gameState.gameMode = 0;
        recorderStandIn.restore();
        ActorFixture::TearDown();
    }

    // A live sprite clone of name showing the 8 x 8 square with its top left
    // corner at (x, y) of the world; created later, it lies above.
    // A screen point inside the actor's square.
    static int screenX(Actor* a) { return (a->OwnImage()->CompositeTransform().x >> 11) + 3; }
    static int screenY(Actor* a) { return (a->OwnImage()->CompositeTransform().y >> 11) + 3; }

    bool handle(SDL_Event e) { return game->HandleEvent(e); }

    InputRecorder recorder;
    StandIn<ActorActions*> recorderStandIn;
};

using Log = std::vector<std::string>;

TEST_F(EventDispatch, KeysAreMappedHeldAndKeptTwelveDeep)
{
    const struct {
        int remapFrom, remapTo, pressed, seen;
    } cases[] = {
        {0, 0, 'q', 'q'},     {'q', 'w', 'q', 'w'}, {'q', 0, 'q', 'q'},  // a remap to 0 maps nothing
        {0, 0, 400, SDLK_UP},                                            // a device key
        {'q', 404, 'q', 'a'},                                            // remapped first, then the device key
        {0, 0, 407, 407},                                                // a device key without a mapping
    };
    for (const auto& c : cases) {
        gameInput.remapTable.Clear();
        if (c.remapFrom) gameInput.remapTable.Add(uint16_t(c.remapFrom), uint16_t(c.remapTo));
        SDL_Event down = keyEvent(SDL_KEYDOWN, c.pressed);
        EXPECT_TRUE(game->HandleEvent(down));
        EXPECT_EQ(down.key.keysym.sym, c.seen) << c.pressed;
        EXPECT_EQ(gameInput.lastKey, c.seen);
        EXPECT_TRUE(gameInput.heldKeys.Find(SDLKey(c.seen))) << c.pressed;
        SDL_Event up = keyEvent(SDL_KEYUP, c.pressed);
        game->HandleEvent(up);
        EXPECT_EQ(up.key.keysym.sym, c.seen);
        EXPECT_FALSE(gameInput.heldKeys.Find(SDLKey(c.seen))) << c.pressed;
    }
    gameState.gameMode = 0;  // outside a game the scripts' remapping is off
    gameInput.remapTable.Add('q', 'w');
    SDL_Event down = keyEvent(SDL_KEYDOWN, 'q');
    game->HandleEvent(down);
    EXPECT_EQ(down.key.keysym.sym, 'q');

    gameInput.lastKeys.assign(12, 0);
    for (int k = 1; k <= 13; ++k) handle(keyEvent(SDL_KEYDOWN, 'a' + k));
    const std::vector<uint16_t> recent = {'a' + 13, 'a' + 12, 'a' + 11, 'a' + 10, 'a' + 9, 'a' + 8,
                                          'a' + 7,  'a' + 6,  'a' + 5,  'a' + 4,  'a' + 3, 'a' + 2};
    EXPECT_EQ(gameInput.lastKeys, recent) << "the 13th key pushes the first out";
}

// A key's release lets go of the key its press was entered as: a game that
// asks for a control key remaps the key in that key's own press, and the
// key must not stay held, repeating for ever, once it is let go.
TEST_F(EventDispatch, AKeyRemappedWhileHeldIsLetGoOfAtItsRelease)
{
    squareActor("ship", 0, 0);
    Action::KeyDownTables().Add("ship", fakeTable());
    Action::KeyUpTables().Add("ship", fakeTable());
    gameInput.remapTable.Clear();
    recorder.during = [](Actor&) {
        if (gameInput.remapTable.Count() == 0) gameInput.remapTable.Add(uint16_t('q'), uint16_t('w'));
    };
    handle(keyEvent(SDL_KEYDOWN, 'q'));
    recorder.during = nullptr;
    handle(keyEvent(SDL_KEYUP, 'q'));
    EXPECT_EQ(gameInput.heldKeys.Count(), 0u) << "no key left to repeat";
    EXPECT_EQ(recorder.log, (Log{"ship.0 down 113/0", "ship.0 up 113"}));
    recorder.log.clear();

    // The next press and release go through the new mapping.
    handle(keyEvent(SDL_KEYDOWN, 'q'));
    EXPECT_TRUE(gameInput.heldKeys.Find(SDLKey('w')));
    handle(keyEvent(SDL_KEYUP, 'q'));
    EXPECT_EQ(gameInput.heldKeys.Count(), 0u);
    EXPECT_EQ(recorder.log, (Log{"ship.0 down 119/0", "ship.0 up 119"}));
    gameInput.remapTable.Clear();
}

// Every handled event ends with the tree's transforms current: an actor a
// key's script moved is seen at its new place by the events that follow
// in the same frame, by the pointer and by scripts alike.
TEST_F(EventDispatch, AnActorMovedByAnEventStandsAtItsNewPlaceForTheNextEventsOfTheFrame)
{
    Actor* a = squareActor("a", 0, 0);
    const int x = screenX(a), y = screenY(a);
    const double xscreen = a->vars->xscreen;
    a->PrepareScriptVars(-1);  // the key's script moves it
    a->vars->x += 10;
    a->ApplyScriptVars(-1);
    handle(keyEvent(SDL_KEYDOWN, 'q'));
    EXPECT_EQ(actorAtScreenPoint(x + 10, y), a);
    EXPECT_EQ(actorAtScreenPoint(x, y), nullptr);
    a->PrepareScriptVars(-1);
    EXPECT_EQ(a->vars->xscreen, xscreen + 10);
    a->ApplyScriptVars(-1);
}

TEST_F(EventDispatch, KeysReachActiveClonesOfKeyTablesThatMayReceiveInput)
{
    Actor* first = squareActor("ship", 0, 0);
    Actor* second = squareActor("ship", 20, 0);
    Actor* idle = squareActor("ship", 40, 0);
    squareActor("rock", 0, 20);  // its name has no key table
    idle->Set(ACTOR_ACTIVE, false);
    Action::KeyDownTables().Add("ship", fakeTable());
    Action::KeyUpTables().Add("ship", fakeTable());

    handle(keyEvent(SDL_KEYDOWN, 'k'));
    handle(keyEvent(SDL_KEYUP, 'k'));
    EXPECT_EQ(recorder.log, (Log{"ship.0 down 107/0", "ship.1 down 107/0", "ship.0 up 107", "ship.1 up 107"}));

    // An input owner keeps the keys to itself and its descendants.
    recorder.log.clear();
    actorRegistry().PushInputOwner(second);
    handle(keyEvent(SDL_KEYDOWN, 'k'));
    EXPECT_EQ(recorder.log, Log{"ship.1 down 107/0"});
    actorRegistry().PushInputOwner(nullptr);

    // A hook that destroys a later clone: the walk skips it.
    recorder.log.clear();
    recorder.during = [&](Actor& a) {
        if (&a == first) delete second;
    };
    handle(keyEvent(SDL_KEYDOWN, 'k'));
    EXPECT_EQ(recorder.log, Log{"ship.0 down 107/0"});
}

TEST_F(EventDispatch, EscapeEndsTheGameOnlyWhenItsPropertyAsks)
{
    squareActor("ship", 0, 0);
    Action::KeyDownTables().Add("ship", fakeTable());
    for (uint8_t ends : {1, 0}) {
        takeQuits();
        recorder.log.clear();
        gameState.escapeEndsGame = ends;
        EXPECT_TRUE(handle(keyEvent(SDL_KEYDOWN, SDLK_ESCAPE)));
        EXPECT_EQ(takeQuits(), ends);
        EXPECT_EQ(recorder.log, Log{"ship.0 down 27/0"}) << "the actors get Escape either way";
    }
    gameState.gameMode = 0;
    gameState.escapeEndsGame = 1;
    handle(keyEvent(SDL_KEYDOWN, SDLK_ESCAPE));
    EXPECT_EQ(takeQuits(), 0) << "outside a game";
}

TEST_F(EventDispatch, AClickGoesThroughActorsThatTakeNoButtonDown)
{
    Actor* below = squareActor("below", 0, 0, 1);
    Actor* above = squareActor("above", 2, 2, 2);
    KrImageList hits;
    krEngine->Tree()->HitTest(screenX(above), screenY(above), 0, &hits);
    ASSERT_EQ(hits.Count(), 1);
    ASSERT_EQ(hits.At(0), above->OwnImage()) << "the fixture's later square lies above";

    handle(mouseEvent(SDL_MOUSEBUTTONDOWN, screenX(above), screenY(above)));
    handle(mouseEvent(SDL_MOUSEBUTTONUP, screenX(above), screenY(above)));
    EXPECT_EQ(recorder.log, (Log{"above.0 press 1", "above.0 release"}));

    recorder.log.clear();
    above->eventMask &= ~EVENTMOUSEBUTTONDOWN;
    handle(mouseEvent(SDL_MOUSEBUTTONDOWN, screenX(above), screenY(above), SDL_BUTTON_RIGHT));
    handle(mouseEvent(SDL_MOUSEBUTTONUP, screenX(above), screenY(above), SDL_BUTTON_RIGHT));
    EXPECT_EQ(recorder.log, (Log{"below.0 press 3", "below.0 release"})) << "the pressed actor gets the release";
    (void)below;
}

TEST_F(EventDispatch, AReleaseWithoutAnActorUnderThePointerGoesToTheInputOwner)
{
    Actor* owner = squareActor("owner", 0, 0);
    Actor* other = squareActor("other", 20, 0);
    handle(mouseEvent(SDL_MOUSEBUTTONUP, 1, 1));
    EXPECT_TRUE(recorder.log.empty()) << "no owner: nobody";

    actorRegistry().PushInputOwner(owner);
    handle(mouseEvent(SDL_MOUSEBUTTONUP, 1, 1));
    handle(mouseEvent(SDL_MOUSEBUTTONUP, screenX(other), screenY(other)));
    handle(mouseEvent(SDL_MOUSEBUTTONUP, screenX(owner), screenY(owner)));
    EXPECT_EQ(recorder.log, (Log{"owner.0 release", "owner.0 release", "owner.0 release"}))
        << "nothing under the pointer, or an actor that may not receive input";
    actorRegistry().PushInputOwner(nullptr);
}

TEST_F(EventDispatch, AButtonDownThatStartsADragMovesTheActorWithThePointer)
{
    Actor* a = squareActor("box", 0, 0);
    const int x = screenX(a), y = screenY(a);
    recorder.dragOnDown = true;
    handle(mouseEvent(SDL_MOUSEBUTTONDOWN, x, y));
    EXPECT_EQ(actorRegistry().dragged.get(), a);
    handle(mouseEvent(SDL_MOUSEMOTION, x + 10, y + 4));
    EXPECT_EQ(a->vars->x, 10);
    EXPECT_EQ(a->vars->y, 4) << "the point taken stays under the pointer";

    gameState.gamePaused = 1;
    handle(mouseEvent(SDL_MOUSEMOTION, x + 20, y + 20));
    EXPECT_EQ(a->vars->x, 10) << "motion is skipped while the game is paused";
    gameState.gamePaused = 0;

    handle(mouseEvent(SDL_MOUSEBUTTONUP, x + 30, y + 30));
    EXPECT_EQ(actorRegistry().dragged.get(), nullptr);
    EXPECT_EQ(actorRegistry().pressed.get(), nullptr);
    EXPECT_EQ(recorder.log, (Log{"box.0 press 1", "box.0 release"}));

    // A dragged actor that goes while dragged is no longer moved.
    handle(mouseEvent(SDL_MOUSEBUTTONDOWN, screenX(a), screenY(a)));
    delete a;
    EXPECT_TRUE(handle(mouseEvent(SDL_MOUSEMOTION, 5, 5)));
    EXPECT_TRUE(handle(mouseEvent(SDL_MOUSEBUTTONUP, 5, 5)));
}

// The release belongs to the actor the press reached: when that actor is
// gone by then, nobody gets it, not the actor that now lies under the
// pointer.
TEST_F(EventDispatch, TheReleaseOfAPressedActorThatWentReachesNobody)
{
    for (bool drag : {false, true}) {
        Actor* below = squareActor("below", 0, 0, 1);
        Actor* above = squareActor("above", 2, 2, 2);
        const int x = screenX(above), y = screenY(above);
        recorder.log.clear();
        recorder.dragOnDown = drag;
        if (!drag)
            recorder.during = [&](Actor& a) {
                if (&a == above) delete above;  // its own press destroys it
            };
        handle(mouseEvent(SDL_MOUSEBUTTONDOWN, x, y));
        recorder.during = nullptr;
        if (drag) {
            ASSERT_EQ(actorRegistry().dragged.get(), above);
            delete above;  // destroyed while dragged
        }
        handle(mouseEvent(SDL_MOUSEMOTION, x, y));
        handle(mouseEvent(SDL_MOUSEBUTTONUP, x, y));
        handle(mouseEvent(SDL_MOUSEBUTTONUP, x, y));  // no press: the actor under the pointer
        EXPECT_EQ(recorder.log, (Log{"above.0 press 1", "below.0 enter", "below.0 release"})) << drag;
        delete below;
        actorRegistry().DeleteParkedActors(true);
        actorRegistry().hovered = ActorRef();
    }
    recorder.dragOnDown = false;
}

TEST_F(EventDispatch, ThePointerEntersAndLeavesActors)
{
    Actor* a = squareActor("a", 0, 0);
    Actor* b = squareActor("b", 20, 0);
    handle(mouseEvent(SDL_MOUSEMOTION, screenX(a), screenY(a)));
    handle(mouseEvent(SDL_MOUSEMOTION, screenX(a) + 1, screenY(a)));
    handle(mouseEvent(SDL_MOUSEMOTION, screenX(b), screenY(b)));
    handle(mouseEvent(SDL_MOUSEMOTION, 1, 1));
    EXPECT_EQ(recorder.log, (Log{"a.0 enter", "a.0 leave", "b.0 enter", "b.0 leave"}));

    // The hovered actor destroyed by its own enter event is not kept.
    recorder.log.clear();
    recorder.during = [&](Actor& actor) {
        if (&actor == a) delete a;
    };
    handle(mouseEvent(SDL_MOUSEMOTION, screenX(a), screenY(a)));
    EXPECT_EQ(actorRegistry().hovered.get(), nullptr);
    handle(mouseEvent(SDL_MOUSEMOTION, 1, 1));
    EXPECT_EQ(recorder.log, Log{"a.0 enter"});
}

// The custom cursor is drawn at the pointer above everything; the pointer
// still meets the actor below it, which stays hovered while it moves over
// it, and a release with nothing pressed reaches that actor.
TEST_F(EventDispatch, TheCustomCursorLeavesThePointerToTheActorBelowIt)
{
    Actor* a = squareActor("a", 0, 0);
    stCursor pointer;
    pointer.imageName = "a";
    const int x = screenX(a), y = screenY(a);
    for (int step = 0; step < 3; ++step) {
        handle(mouseEvent(SDL_MOUSEMOTION, x + step, y));
        drawCursor(&pointer, x + step, y);
        krEngine->Tree()->Walk();
    }
    EXPECT_EQ(actorAtScreenPoint(x + 2, y), a);
    handle(mouseEvent(SDL_MOUSEBUTTONUP, x + 2, y));
    EXPECT_EQ(recorder.log, (Log{"a.0 enter", "a.0 release"}));
    drawCursor(nullptr, 0, 0);
}

// The actor the pointer left has had its leave event: when the actor it
// moved onto goes in its own enter event, or in the leave event, the
// actor below it is entered anew, and left only once.
TEST_F(EventDispatch, AnActorLeftForOneThatGoesIsEnteredAgain)
{
    for (bool inLeave : {false, true}) {
        SCOPED_TRACE(inLeave);
        Actor* below = squareActor("below", 0, 0, 1);
        Actor* above = squareActor("above", 2, 2, 2);
        const int x = screenX(above), y = screenY(above);
        recorder.log.clear();
        handle(mouseEvent(SDL_MOUSEMOTION, x - 4, y - 4));  // over below alone
        recorder.during = [&](Actor& a) {
            if (&a == (inLeave ? below : above) && actorRegistry().IsActorValid(above)) delete above;
        };
        handle(mouseEvent(SDL_MOUSEMOTION, x, y));
        recorder.during = nullptr;
        handle(mouseEvent(SDL_MOUSEMOTION, x + 1, y));
        handle(mouseEvent(SDL_MOUSEMOTION, 200, 200));
        const Log entered = inLeave ? Log{"below.0 enter", "below.0 leave", "below.0 enter", "below.0 leave"}
                                    : Log{"below.0 enter", "below.0 leave", "above.0 enter", "below.0 enter",
                                          "below.0 leave"};
        EXPECT_EQ(recorder.log, entered);
        delete below;
        actorRegistry().DeleteParkedActors(true);
    }
}

TEST_F(EventDispatch, FocusLossSuspendsOnlyAfterTheFirstSecond)
{
    squareActor("ship", 0, 0);
    Action::KeyDownTables().Add("ship", fakeTable());
    std::vector<Uint8> widgetsSaw;
    static std::vector<Uint8>* seen;
    seen = &widgetsSaw;
    StandIn widgets(eventServices().widgetEventHandler, [](const SDL_Event& e) { seen->push_back(e.type); });

    gameState.frameRate = 30;
    gameState.frameCounter = 30;
    handle(focusEvent(false));
    EXPECT_FALSE(gameState.suspended) << "within the first second";

    gameState.frameCounter = 31;
    game->suspendOnFocusLoss = 0;
    handle(focusEvent(false));
    EXPECT_FALSE(gameState.suspended) << "the property is off";

    game->suspendOnFocusLoss = 1;
    handle(focusEvent(false));
    EXPECT_TRUE(gameState.suspended);
    handle(keyEvent(SDL_KEYDOWN, 'k'));
    EXPECT_TRUE(recorder.log.empty()) << "a suspended game takes no keys";

    handle(focusEvent(true));
    EXPECT_FALSE(gameState.suspended);
    handle(keyEvent(SDL_KEYDOWN, 'k'));
    EXPECT_EQ(recorder.log, Log{"ship.0 down 107/0"});
    EXPECT_EQ(widgetsSaw, (std::vector<Uint8>{SDL_ACTIVEEVENT, SDL_ACTIVEEVENT, SDL_ACTIVEEVENT, SDL_KEYDOWN,
                                              SDL_ACTIVEEVENT, SDL_KEYDOWN}));
    widgets.restore();
    gameState.frameCounter = 0;
}

TEST_F(EventDispatch, HeldKeysRepeatForClonesWhoseTableHasKeyDownActions)
{
    testdata::ActionTableDef def;
    def.name = "ship";
    testdata::RecordImage r;
    r.type(ACTION_DESTROY_ACTOR).target("x").event(EVENT_KEY_DOWN).u32(40, 416);
    def.records.push_back({r, testdata::Packing::Raw});
    const testdata::Era era{"2.1.5", 49};
    const std::vector<uint8_t> bytes = testdata::actionTable(era, def);
    testdata::enterDefinitionSettings(era);
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    Action* table = Action::Load(rw, 49);
    SDL_RWclose(rw);
    ASSERT_NE(table, nullptr) << SDL_GetError();
    Action::RegisterAllInheritedKeyTables();

    Actor* ship = new Actor("ship", nullptr, ACTOR_TYPE_FRAME, 4, 4, table, true, -1);
    ship->Register();
    Actor* parked = new Actor("ship", nullptr, ACTOR_TYPE_FRAME, 4, 4, table, true, -1);
    parked->Register();
    parked->Set(ACTOR_ALIVE, false);
    Actor* plain = new Actor("rock", nullptr, ACTOR_TYPE_FRAME, 4, 4, fakeTable(), false, -1);
    plain->Register();
    handle(keyEvent(SDL_KEYDOWN, 'a'));
    handle(keyEvent(SDL_KEYDOWN, 'b'));
    recorder.log.clear();

    gameInput.FireHeldKeysAll();
    ASSERT_EQ(recorder.log.size(), 2u) << "only the alive clone, once per held key";
    // The rank follows the held keys' map order.
    Log repeats = recorder.log;
    std::sort(repeats.begin(), repeats.end());
    const Log oneWay = {"ship.0 down 97/1", "ship.0 down 98/2"}, otherWay = {"ship.0 down 97/2", "ship.0 down 98/1"};
    EXPECT_TRUE(repeats == oneWay || repeats == otherWay) << repeats[0] << ", " << repeats[1];

    recorder.log.clear();
    gameState.gameMode = 0;
    gameInput.FireHeldKeysAll();
    EXPECT_TRUE(recorder.log.empty()) << "no repeats outside a game";
    gameState.gameMode = 1;

    delete ship;
    delete parked;
    delete plain;
    Action::DeleteAll();
}

TEST(DeviceKeys, TheDefaultTable)
{
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {400, 273}, {401, 274}, {402, 276}, {403, 275}, {404, 97},  {405, 98},  {406, 99},  {407, 0},   {408, 0},
        {409, 0},   {410, 0},   {411, 0},   {412, 0},   {413, 0},   {414, 0},   {415, 0},   {420, 273}, {421, 274},
        {422, 276}, {423, 275}, {424, 278}, {425, 280}, {426, 279}, {427, 281}, {428, 12},  {429, 97},  {430, 98},
        {431, 120}, {432, 121}, {433, 108}, {434, 114}, {435, 0},   {436, 0},   {437, 270}, {438, 269}};
    GameControl game;
    gameInput.deviceKeyMap.Add(999, 1);  // emptied first
    gameInput.InitDeviceKeyMap();
    EXPECT_EQ(gameInput.deviceKeyMap.Count(), expected.size());
    for (const auto& pair : expected) {
        uint16_t to = 0xFFFF;
        EXPECT_TRUE(gameInput.deviceKeyMap.FindValue(pair.first, to)) << pair.first;
        EXPECT_EQ(to, pair.second) << pair.first;
    }
}

TEST(ReloadPath, StaysInsideTheGameFolder)
{
    const struct {
        const char* path;
        bool safe;
    } cases[] = {
        {"next.dat", true},    {"levels/two.dat", true}, {"levels\\two", true},
        {"a..b.dat", true},    {"../other.dat", false},  {"levels/../../x", false},
        {"..", false},         {"levels\\..", false},    {"/etc/game.dat", false},
        {"\\game.dat", false}, {"C:game.dat", false},    {"c:\\game.dat", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSafeReloadPath(c.path), c.safe) << c.path;
}

TEST_F(EventDispatch, AFailedReloadEndsTheGame)
{
    char before[256];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    game->gameDirectory = dir.path();
    SDL_Event reload{};
    reload.type = kReloadEvent;
    for (const char* path : {"missing", "../escape"}) {
        // A packed game ends the loop at once.
        gameState.packedGame = 1;
        gameState.reloadPath = path;
        EXPECT_FALSE(game->HandleEvent(reload)) << path;
        // A plain game file ends it through a quit.
        takeQuits();
        gameState.packedGame = 0;
        EXPECT_TRUE(game->HandleEvent(reload)) << path;
        EXPECT_EQ(takeQuits(), 1) << path;
        char now[256];
        ASSERT_NE(getcwd(now, sizeof now), nullptr);
        EXPECT_STREQ(now, before) << "the working directory comes back";
    }
}

}  // namespace
