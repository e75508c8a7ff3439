// The script API as scripts see it: its constants, and every built-in
// called from a script, refused outside game mode and at work inside.
#include "platform/clock.h"
#include "runtime/events/action_execute.h"
#include "runtime/data/action_record.h"
#include "runtime/events/action_table.h"
#include "runtime/events/builtin_actions.h"
#include "runtime/world/canvas_pen.h"
#include "sprite/canvas_resource.h"
#include "sprite/engine.h"
#include "sprite/image.h"
#include "sprite/node_tree.h"
#include "tests/binding/script_fixture.h"
#include "tests/runtime/record_from_image.h"
#include "tests/support/eventually.h"
#include "tests/support/walking_sprite.h"
#include <SDL_mixer.h>
#include <algorithm>
#include <atomic>
#if !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#endif
#include <cmath>
#include <cstdio>

namespace {

// The bodies of the built-in actions, recording the calls they receive.
struct RecordingBodies : ActionBodies {
    std::vector<std::string> calls;
    std::string say(const std::string& what)
    {
        calls.push_back(what);
        return what;
    }
    static std::string t(vekString s) { return s.GetCharBuf(); }
    static std::string str(const vekString& v) { return t(v); }
    static std::string str(double v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }
    // Records the body's name and its arguments; answers 1.
    template <class... A> int rec(const char* name, const A&... args)
    {
        std::string what = name;
        ((what += " " + str(args)), ...);
        say(what);
        return 1;
    }
    int ChangeAnimationDirection(const vekString& a, int s) override { return rec("ChangeAnimationDirection", a, s); }
    int ChangeTransparency(const vekString& a, double v) override { return rec("ChangeTransparency", a, v); }
    int CollisionState(const vekString& a, int s) override { return rec("CollisionState", a, s); }
    int VisibilityState(const vekString& a, int s) override { return rec("VisibilityState", a, s); }
    int ChangePath(const vekString& a, const vekString& p, int axis) override { return rec("ChangePath", a, p, axis); }
    int FollowMouse(const vekString& a, int axis) override { return rec("FollowMouse", a, axis); }
    int ChangeParent(const vekString& a, const vekString& p) override { return rec("ChangeParent", a, p); }
    int SendActivationEvent(const vekString& r) override { return rec("SendActivationEvent", r); }
    int ChangeCursor(const vekString& a, const vekString& i, int fx, int fy, int hx, int hy) override
    {
        return rec("ChangeCursor", a, i, fx, fy, hx, hy);
    }
    int CreateTimer(const vekString& a, const vekString& n, uint32_t ms) override
    {
        return rec("CreateTimer", a, n, ms);
    }
    int DestroyTimer(const vekString& n) override { return rec("DestroyTimer", n); }
    int ChangeZDepth(const vekString& a, double d) override { return rec("ChangeZDepth", a, d); }
    int ToAnteriorPosition(const vekString& a) override { return rec("ToAnteriorPosition", a); }
    int EventEnable(const vekString& a, uint32_t m) override { return rec("EventEnable", a, m); }
    int EventDisable(const vekString& a, uint32_t m) override { return rec("EventDisable", a, m); }
    int PhysicalResponse(int mt, int ms, double em, double cm, double ev, double cv) override
    {
        return rec("PhysicalResponse", mt, ms, em, cm, ev, cv);
    }
    int PlayMusic(const vekString& f, int loops, int priority, double v) override
    {
        return rec("PlayMusic", f, loops, priority, v);
    }
    int ChangeAnimation(const vekString& a, const vekString& n, int s) override
    {
        say("ChangeAnimation " + t(a) + " " + t(n) + " " + std::to_string(s));
        return 1;
    }
    int DestroyActor(const vekString& a) override
    {
        say("DestroyActor " + t(a));
        return 1;
    }
    int MoveTo(const vekString& a, double x, double y, double v, const vekString& rel,
               const vekString& obstacle) override
    {
        say("MoveTo " + t(a) + " " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " " +
            std::to_string(int(v)) + " " + t(rel) + " [" + t(obstacle) + "]");
        return 1;
    }
    int PlaySound(const vekString& f, int loops, int pan, double volume) override
    {
        say("PlaySound " + t(f) + " " + std::to_string(loops) + " " + std::to_string(pan) + " " +
            std::to_string(int(volume * 100)));
        return 3;
    }
    int CollisionFree(const vekString& a, int x, int y) override
    {
        say("CollisionFree " + t(a) + " " + std::to_string(x) + " " + std::to_string(y));
        return 1;
    }
    int LoadGame(const vekString& path) override
    {
        say("LoadGame " + t(path));
        return 1;
    }
    int ActorCount(const vekString& a) override
    {
        say("ActorCount " + t(a));
        return 2;
    }
    int CreateActor(const vekString& a, const vekString&, const vekString&, const vekString&, int32_t x, int32_t y,
                    bool) override
    {
        say("CreateActor " + t(a));
        Actor* made = new ActorEdit(a, nullptr, false, ACTOR_TYPE_CANVAS, 4, 4);
        made->vars->x = x;
        made->vars->y = y;
        made->ApplyScriptVars(-1);
        return 1;
    }
};

class Builtins : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        bodiesStandIn.put(eventServices().actionBodies, &bodies);
        ball = actor("ball");
    }
    void TearDown() override
    {
        bodiesStandIn.restore();
        gameState.gameMode = 0;
        ScriptFixture::TearDown();
    }
    void run(const std::string& text)
    {
        Script* s = compile(text);
        ASSERT_TRUE(s->compiled) << text << ": " << scriptState().output;
        ASSERT_TRUE(Script::Execute(s, ball, nullptr));
    }
    // Runs `textNumber = <expression>;` on the ball and gives textNumber.
    double value(const std::string& expression)
    {
        Script* s = compile("textNumber = " + expression + ";");
        EXPECT_TRUE(s->compiled) << expression << ": " << scriptState().output;
        ball->vars->textNumber = -12345;
        EXPECT_TRUE(Script::Execute(s, ball, nullptr));
        return ball->vars->textNumber;
    }

    RecordingBodies bodies;
    StandIn<ActionBodies*> bodiesStandIn;
    Actor* ball = nullptr;
};

TEST_F(Builtins, TheApiDeclaresItsConstants)
{
    EXPECT_EQ(value("KEY_GP2X_BUTTON_A"), 429);
    EXPECT_EQ(value("KEY_z"), 122);
    EXPECT_EQ(value("KEY_F15"), 296);
    EXPECT_EQ(value("KEY_POCKET_AUX8"), 415);
    EXPECT_EQ(value("KEY_PAD_9"), 265);
    EXPECT_EQ(value("EVENTALL"), -1);
    EXPECT_EQ(value("PI"), 3.141593);
    EXPECT_EQ(value("vekMaxGameMem > 0"), 1);
    EXPECT_EQ(value("true + CLONE_NAME"), 43);
    EXPECT_EQ(value("sizeof(Actor)"), double(kActorRecordSize));
}

TEST_F(Builtins, Mathematics)
{
    const struct {
        const char* call;
        double result;
    } cases[] = {
        {"round(2.5)", 3},
        {"round(-2.5)", -2},
        {"round(-2.6)", -3},
        {"direction(0, 0, 0, -10)", 90},
        {"direction(0, 0, -10, 0)", 180},
        {"direction(0, 0, 10, 10)", 315},
        {"direction(3, 3, 3, 3)", 0},
        {"distance(0, 0, 3, 4)", 5},
        {"min(1, 2)", 1},
        {"max(1, 2)", 2},
        {"abs(-2.5)", 2.5},
        {"sign(-3)", -1},
        {"sign(0)", 0},
        {"radtodeg(PI)", 180.0 * 3.141593 / (4 * std::atan(1.0))},
        {"degtorad(180)", 4 * std::atan(1.0)},
        {"rand(0)", 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(value(c.call), c.result, 1e-9) << c.call;
    const double r = value("rand(10)");
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 10);
}

TEST_F(Builtins, VectorAddWritesThroughItsPointers)
{
    Script* s = compile("double a = 0, m = 3; vectoradd(&a, &m, 90, 4); x = a; y = m;");
    ASSERT_TRUE(Script::Execute(s, ball, nullptr)) << scriptState().output;
    EXPECT_NEAR(ball->vars->y, 5, 1e-9);
    // Up the screen and to the right.
    EXPECT_NEAR(ball->vars->x, std::atan2(4, 3) * 180 / (4 * std::atan(1.0)), 1e-9);
}

// Every built-in under the game-mode rule, one row each: what a call yields
// with game mode off (refused: 0, a null pointer, -1 for getAnimIndex; a
// built-in that works at any time gives its result) and the body it runs
// with game mode on. A void built-in is called as (call, 0).
TEST_F(Builtins, GameModeRule)
{
    const struct {
        const char* call;
        double off;
        const char* body;  // the body's record with game mode on, or null
    } cases[] = {
        // The actor API.
        {"ChangeAnimation(\"ball\", \"walk\", 1)", 0, "ChangeAnimation ball walk 1"},
        {"ChangeAnimationDirection(\"ball\", 5)", 0, "ChangeAnimationDirection ball 5"},
        {"ChangeTransparency(\"ball\", 0.5)", 0, "ChangeTransparency ball 0.5"},
        {"CollisionState(\"ball\", 1)", 0, "CollisionState ball 1"},
        {"VisibilityState(\"ball\", 2)", 0, "VisibilityState ball 2"},
        {"ChangePath(\"ball\", \"p\", 1)", 0, "ChangePath ball p 1"},
        {"FollowMouse(\"ball\", 3)", 0, "FollowMouse ball 3"},
        {"ChangeParent(\"ball\", \"wall\")", 0, "ChangeParent ball wall"},
        {"SendActivationEvent(\"ball.0\")", 0, "SendActivationEvent ball.0"},
        {"ChangeCursor(\"ball\", \"c\", 1, 2, 3, 4)", 0, "ChangeCursor ball c 1 2 3 4"},
        {"DestroyActor(\"ball\")", 0, "DestroyActor ball"},
        {"CreateTimer(\"ball\", \"t\", 10)", 0, "CreateTimer ball t 10"},
        {"DestroyTimer(\"t\")", 0, "DestroyTimer t"},
        {"ChangeZDepth(\"ball\", 0.5)", 0, "ChangeZDepth ball 0.5"},
        {"ToAnteriorPosition(\"ball\")", 0, "ToAnteriorPosition ball"},
        {"EventEnable(\"ball\", EVENTALL)", 0, "EventEnable ball 4.29497e+09"},
        {"EventDisable(\"ball\", EVENTKEYDOWN)", 0, "EventDisable ball 256"},
        {"MoveTo(\"ball\", 10, 20, 5, \"wall\", \"rock\")", 0, "MoveTo ball 10 20 5 wall []"},
        {"PhysicalResponse(0, 3, 1, 2, 3, 4)", 0, "PhysicalResponse 0 3 1 2 3 4"},
        {"ActorCount(\"ball\")", 0, "ActorCount ball"},
        {"getclone(\"ball\") == 0", 1, nullptr},
        {"getactor(1, 1) == 0", 1, nullptr},
        {"CreateActor(\"rock\", \"\", \"\", \"\", 1, 2, 1) == 0", 1, nullptr},
        // Sound.
        {"PlaySound(\"a.wav\", 0.5, 2)", 0, "PlaySound a.wav 2 0 50"},
        {"PlaySound2(\"a.wav\", 0.5, 2, -1)", 0, "PlaySound a.wav 2 -255 50"},
        {"PlayMusic(\"m.ogg\", 0.5, 1)", 0, "PlayMusic m.ogg 1 0 0.5"},
        {"PlayMusic2(\"m.ogg\", 1, 1, 2)", 0, "PlayMusic m.ogg 1 2 1"},
        {"(setPan(2, 0.5), 0)", 0, nullptr},
        {"(setVolume(1, 0.5), 0)", 0, nullptr},
        {"(stopSound(0), 0)", 0, nullptr},
        // Game control.
        {"ExitGame()", 0, nullptr},
        {"LoadGame(\"next.dat\")", 0, "LoadGame next.dat"},
        {"(saveVars(\"s.sav\", \"g\"), 0)", 0, nullptr},
        {"(loadVars(\"s.sav\", \"g\"), 0)", 0, nullptr},
        {"(openUrl(\"example.org\"), 0)", 0, nullptr},
        {"(remapKey(KEY_a, KEY_b), 0)", 0, nullptr},
        // Input and the event actor's animations.
        {"getLastKey()", 0, nullptr},
        {"getAnimIndex(\"walk\")", -1, nullptr},
        {"getKeyText(97) == 0", 1, nullptr},
        {"GetKeyState() == 0", 1, nullptr},
        {"getAnimName(0) == 0", 1, nullptr},
        {"getclone(\"ball\") == 0", 1, nullptr},
        {"getAllActorsInCollision(\"ball.0\", 0) == 0", 1, nullptr},
        {"CollisionFree(\"ball\", 1, 2)", 0, "CollisionFree ball 1 2"},
        {"CreateActor(\"rock\", \"\", \"\", \"\", 1, 2, 1) == 0", 1, nullptr},
        {"ChangeTransparency(\"ball\", 0.5) + CollisionState(\"ball\", 1) + VisibilityState(\"ball\", 1)", 0, nullptr},
        {"ChangePath(\"ball\", \"p\", 0) + FollowMouse(\"ball\", 0) + ChangeParent(\"ball\", \"wall\")", 0, nullptr},
        {"SendActivationEvent(\"ball.0\") + ChangeCursor(\"ball\", \"c\", 1, 1, 0, 0) + ToAnteriorPosition(\"ball\")",
         0, nullptr},
        {"CreateTimer(\"ball\", \"t\", 10) + DestroyTimer(\"t\") + ChangeZDepth(\"ball\", 0.5)", 0, nullptr},
        {"EventEnable(\"ball\", EVENTALL) + EventDisable(\"ball\", EVENTKEYDOWN)", 0, nullptr},
        {"PhysicalResponse(0, 3, 1, 1, 1, 1) + PlayMusic(\"m.ogg\", 1, 1) + PlayMusic2(\"m.ogg\", 1, 1, 0)", 0,
         nullptr},
        // At any time.
        {"getTime().year > 2000", 1, nullptr},
        {"getOwner()[0] == 0 && getHardwareID()[0] == 0", 1, nullptr},
        {"(PauseGameOn(), PauseGameOff(), SuspendGame(), 7)", 7, nullptr},
        {"abs(-2) + sign(-3) + min(1, 2) + max(1, 2) + round(2.5) + distance(0, 0, 3, 4)", 12, nullptr},
        {"radtodeg(0) + degtorad(0) + direction(0, 0, 0, -10) + rand(0)", 90, nullptr},
        {"(vectoradd(0, 0, 0, 1), screen_to_actor(0, 0), actor_to_screen(0, 0), 5)", 5, nullptr},
    };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    for (const auto& c : cases) EXPECT_EQ(value(c.call), c.off) << c.call;
    // Refused calls leave no trace either.
    EXPECT_TRUE(bodies.calls.empty());
    EXPECT_EQ(SDL_PollEvent(&e), 0) << "no quit, no reload";
    EXPECT_EQ(gameInput.remapTable.Count(), 0u);
    EXPECT_TRUE(gameState.suspended) << "SuspendGame works at any time";
    gameState.suspended = 0;
    gameState.gamePaused = 0;
    resumeGameClock();

    gameState.gameMode = 1;
    for (const auto& c : cases) {
        if (!c.body) continue;
        bodies.calls.clear();
        value(c.call);
        ASSERT_EQ(bodies.calls.size(), 1u) << c.call;
        EXPECT_EQ(bodies.calls[0], c.body);
    }
    EXPECT_EQ(value("ExitGame()"), 1);
    ASSERT_EQ(SDL_PollEvent(&e), 1);
    EXPECT_EQ(e.type, SDL_QUIT);
    EXPECT_EQ(value("strlen(getKeyText(97))"), 1);
    EXPECT_EQ(value("getKeyText(97)[0]"), 'A');
}

TEST_F(Builtins, ActorsAScriptReachesThroughPointersAreApplied)
{
    Actor* paddle = actor("paddle");
    gameState.gameMode = 1;
    Script* s = compile("Actor *p = getclone(\"paddle\"); Actor *r; p->x = x + 5; r = CreateActor(\"rock\", \"\", "
                        "\"\", \"\", 1, 2, 1); r->y = r->y + 10; textNumber = getclone(\"nobody\")->cloneindex;");
    ASSERT_TRUE(s->compiled) << scriptState().output;
    ball->vars->x = 3;
    ASSERT_TRUE(Script::Execute(s, ball, nullptr));
    EXPECT_EQ(paddle->vars->x, 8);
    EXPECT_EQ(paddle->GetImage()->Transform().x, toFixed(8));
    const GlDynArray<Actor*>* rocks = actorRegistry().Clones(vekString("rock"));
    ASSERT_TRUE(rocks && rocks->Count() == 1);
    EXPECT_EQ(rocks->At(0)->vars->y, 12);
    EXPECT_EQ(ball->vars->textNumber, -1);
}

// CreateActor of a clone name copies that clone; the script gets the new
// clone, which bears the actor's name.
TEST_F(Builtins, CreateActorOfACloneNameGivesTheNewClone)
{
    struct CreatingBodies : RecordingBodies {
        int CreateActor(const vekString& a, const vekString& an, const vekString& p, const vekString& pa, int32_t x,
                        int32_t y, bool absolute) override
        {
            return builtin::CreateActor(a, an, p, pa, x, y, absolute) ? 1 : 0;
        }
    } creating;
    StandIn<ActionBodies*> created(eventServices().actionBodies, &creating);
    gameState.gameMode = 1;
    gameState.packedGame = 1;  // clone names find alive actors
    (new Actor("paddle", nullptr, ACTOR_TYPE_CANVAS, 8, 8, nullptr, false, -1))->Register();
    const struct {
        const char* name;
        double clone;
    } cases[] = {{"paddle.0", 1}, {"paddle", 2}, {"paddle.1", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(value("CreateActor(\"" + std::string(c.name) + "\", \"\", \"\", \"\", 1, 2, 1)->cloneindex"), c.clone)
            << c.name;
    EXPECT_EQ(value("CreateActor(\"nobody.0\", \"\", \"\", \"\", 1, 2, 1)->cloneindex"), -1);
}

// Bodies whose MoveTo is the real one.
struct MovingBodies : RecordingBodies {
    int MoveTo(const vekString& a, double x, double y, double v, const vekString& rel,
               const vekString& obstacle) override
    {
        return builtin::MoveTo(a, x, y, v, rel, obstacle);
    }
};

// The built-ins in game mode with the real MoveTo.
class BuiltinMoves : public Builtins {
protected:
    void SetUp() override
    {
        Builtins::SetUp();
        movingStandIn.put(eventServices().actionBodies, &moving);
        gameState.gameMode = 1;
    }
    void TearDown() override
    {
        movingStandIn.restore();
        Builtins::TearDown();
    }

    MovingBodies moving;
    StandIn<ActionBodies*> movingStandIn;
};

// A script's empty relative name is given: the point is in the world's
// coordinates, as with "Game Center". Only a null one moves nothing.
TEST_F(BuiltinMoves, MoveToOfAnEmptyRelativeNameGoesToAPointOfTheWorld)
{
    const struct {
        const char* name;
        const char* relative;
        bool moves;
    } cases[] = {{"empty", "\"\"", true}, {"centre", "\"Game Center\"", true}, {"null", "0", false}};
    for (const auto& c : cases) {
        Actor* paddle = new Actor(c.name, nullptr, ACTOR_TYPE_CANVAS, 8, 8, nullptr, false, -1);
        paddle->Register();
        EXPECT_EQ(value("MoveTo(\"" + std::string(c.name) + "\", 100, 0, 4, " + c.relative + ", \"\")"), 1)
            << c.relative;
        EXPECT_EQ(paddle->Has(ACTOR_MOVING), c.moves) << c.relative;
        if (c.moves) {
            EXPECT_DOUBLE_EQ(paddle->moveTargetX, 100) << c.relative;
        }
    }
}

// A script's MoveTo of its own actor, as a Move Finish script starting the
// next leg does: the actor moved last frame and stands still now, so the
// script sees that move as its velocity; the velocity MoveTo gives it stays
// after the run, also when it equals that move.
TEST_F(BuiltinMoves, AMoveToFromTheMovingActorsOwnScriptKeepsItsVelocity)
{
    const struct {
        const char* what;
        double goalX, goalY, xvelocity, yvelocity;
    } cases[] = {
        {"on the way it came", 30, 10, 2, 0},  // it came 2 to the right
        {"back", -10, 10, -2, 0},
        {"down", 10, 30, 0, 2},
    };
    for (const auto& c : cases) {
        ball->Register();
        ball->SetPos(8, 10);
        ball->SaveAnteriorPosition();
        ball->SetPos(10, 10);
        ball->vars->xvelocity = ball->vars->yvelocity = 0;
        run("MoveTo(\"ball\", " + std::to_string(c.goalX) + ", " + std::to_string(c.goalY) +
            ", 2, \"Game Center\", \"\");");
        EXPECT_TRUE(ball->Has(ACTOR_MOVING)) << c.what;
        EXPECT_NEAR(ball->vars->xvelocity, c.xvelocity, 1e-9) << c.what;
        EXPECT_NEAR(ball->vars->yvelocity, c.yvelocity, 1e-9) << c.what;
    }
}

// Outside game mode getAllActorsInCollision does nothing, its count
// argument included.
TEST_F(Builtins, ActorsInCollisionOutsideGameModeLeaveTheCount)
{
    run("int n = 7; textNumber = (getAllActorsInCollision(\"ball.0\", &n) == 0) * 100 + n;");
    EXPECT_EQ(ball->vars->textNumber, 107);
}

TEST_F(Builtins, TheActorsInCollisionAreCopiesOfTheirRecords)
{
    gameState.gameMode = 1;
    gameState.packedGame = 1;  // clone names find alive actors
    // Box-only frames at x: "target" at 0 touches the two "near" ones.
    const std::pair<const char*, double> placed[] = {{"target", 0}, {"near", 3}, {"far", 50}, {"near", 4}};
    for (const auto& p : placed) {
        Actor* a = new Actor(p.first, nullptr, ACTOR_TYPE_FRAME, 10, 10, nullptr, false, -1);
        a->Register();
        a->GetImage()->SetBoxOnly(true);
        a->SetPos(p.second, 0);
    }
    krEngine->Tree()->Walk();
    Script* s = compile("int n = 9; Actor *list = getAllActorsInCollision(\"target.0\", &n); "
                        "list[0].y = 77; textNumber = n * 100 + list[0].x + list[1].x; "
                        "n = 9; getAllActorsInCollision(\"near\", &n); x = n * 10; "
                        "memset(malloc(2 * sizeof(Actor)), 0, 2 * sizeof(Actor)); "
                        "yprevious = list[0].x + list[1].x; "
                        "x = x + (getAllActorsInCollision(\"far.0\", &n) == 0) + n;");
    ASSERT_TRUE(s->compiled) << scriptState().output;
    ASSERT_TRUE(Script::Execute(s, ball, nullptr)) << scriptState().output;
    EXPECT_EQ(ball->vars->textNumber, 200 + 3 + 4) << scriptState().output;
    EXPECT_EQ(ball->vars->x, 1);  // a plain name and an actor touching none give none
    // A call that selects no actor keeps the copies of the last one.
    EXPECT_EQ(ball->vars->yprevious, 3 + 4);
    for (const ActorRef& ref : actorRegistry().Snapshot()) {
        if (Actor* a = ref.get()) {
            EXPECT_NE(a->vars->y, 77) << a->CloneName();  // copies only
        }
    }
}

TEST_F(Builtins, TextArgumentsStayInsideTheirObjects)
{
    gameState.gameMode = 1;
    // A text with no terminator inside its array is refused, not read on.
    Script* s = compile("char t[4]; t[0] = 'b'; t[1] = 'a'; t[2] = 'l'; t[3] = 'l'; DestroyActor(t);");
    ASSERT_TRUE(Script::Execute(s, ball, nullptr)) << scriptState().output;
    ASSERT_EQ(bodies.calls.size(), 1u);
    EXPECT_EQ(bodies.calls[0], "DestroyActor ");
}

// A null text is no name: the call is refused before any body runs, where
// an empty text still reaches the body.
TEST_F(Builtins, NullTextArgumentsAreRefused)
{
    gameState.gameMode = 1;
    const struct {
        const char* call;
        double result;
        const char* body;  // the body's record, or null for none
    } cases[] = {
        {"ChangeAnimation(\"ball\", 0, FORWARD)", 0, nullptr},
        {"ChangeAnimation(\"ball\", \"\", FORWARD)", 1, "ChangeAnimation ball  4"},
        {"ChangePath(\"ball\", 0, BOTH_AXIS)", 0, nullptr},
        {"CreateActor(\"rock\", 0, \"\", \"\", 1, 2, 1)->cloneindex", -1, nullptr},
        {"CreateActor(\"rock\", \"\", 0, \"\", 1, 2, 1)->cloneindex", -1, nullptr},
        {"CreateActor(\"rock\", \"\", \"\", 0, 1, 2, 1)->cloneindex", -1, nullptr},
    };
    for (const auto& c : cases) {
        bodies.calls.clear();
        EXPECT_EQ(value(c.call), c.result) << c.call;
        if (c.body) {
            ASSERT_EQ(bodies.calls.size(), 1u) << c.call;
            EXPECT_EQ(bodies.calls[0], c.body);
        } else {
            EXPECT_TRUE(bodies.calls.empty()) << c.call;
        }
    }
}

// A script run as an action of its event actor, with these bodies.
struct ScriptBodies : ActionBodies {
    void ExecuteScript(Script* script, Actor* event, Actor* collide) override
    {
        Script::Execute(script, event, collide);
    }
};

TEST_F(Builtins, ScriptsDrawOnTheEventActorsCanvasAtAnyTime)
{
    ScriptBodies scriptBodies;
    StandIn scripted(eventServices().actionBodies, &scriptBodies);
    auto runOn = [&](Actor* event, const std::string& text) {
        Script* s = compile(text);
        ASSERT_TRUE(s->compiled) << scriptState().output;
        stAction r = recordFromImage(testdata::RecordImage().type(ACTION_SCRIPT));
        r.script = s;
        Action::Execute(nullptr, &r, event, nullptr, false, false);
    };
    const uint8_t* pixels = ball->CanvasResource()->Store().Row(0);  // 8 x 8, black of alpha 1
    auto pixel = [&](int x, int y) { return pixels + (y * 8 + x) * 4; };
    runOn(ball, "erase(0, 0, 255, 0); setpen(255, 0, 0, 0, 1); moveto(1, 1); lineto(6, 1); putpixel(7, 7);");
    EXPECT_EQ(pixel(0, 0)[0], 255);  // blue, the erase
    for (int x = 1; x <= 6; ++x) EXPECT_EQ(pixel(x, 1)[2], 255) << x;
    EXPECT_EQ(pixel(7, 1)[2], 0);
    EXPECT_EQ(pixel(7, 7)[2], 255);
    runOn(ball, "savecanvas(); erase(0, 0, 0, 1); putpixel(0, 0);");
    EXPECT_EQ(pixel(3, 3)[3], 0);
    runOn(ball, "restorecanvas();");
    EXPECT_EQ(pixel(3, 3)[0], 255);
    EXPECT_EQ(pixel(3, 3)[3], 255);
    // A sprite actor has no canvas: the same calls change nothing.
    Actor* ghost = new Actor("ghost", nullptr, ACTOR_TYPE_SPRITE, 0, 0, nullptr, false, -1);
    runOn(ghost, "setpen(1, 1, 1, 0, 3); moveto(0, 0); lineto(5, 5); putpixel(1, 1); erase(1, 1, 1, 0); "
                 "savecanvas(); restorecanvas();");
    EXPECT_EQ(ghost->pen, nullptr);
}

TEST_F(Builtins, GetactorGivesTheActorShownAtAPointOfTheWorld)
{
    root->SetPos(-10, 0);
    Actor* paddle = squareActor("paddle", 40, 30);
    squareActor("wall", 20, 0);
    gameState.gameMode = 1;
    // The world point (42, 32) is on the screen at (32, 32), where the paddle is.
    EXPECT_EQ(value("strcmp(getactor(42, 32)->name, \"paddle\") == 0"), 1);
    EXPECT_EQ(value("strcmp(getactor(22, 2)->name, \"wall\") == 0"), 1);
    EXPECT_EQ(value("getactor(12, 2)->cloneindex"), -1) << "on the screen (12, 2) is the wall, not in the world";
    // What the script writes through the pointer is applied to the actor.
    value("getactor(42, 32)->y = 55");
    EXPECT_EQ(paddle->vars->y, 55);
}

// The event actor's animations as scripts count them (the first visible
// one is 0); an index that names none gives the empty text.
TEST_F(Builtins, TheEventActorsAnimationsByNameAndIndex)
{
    testdata::addWalkingSprite("walker");
    Actor* walker = new ActorEdit("walker", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    walker->AddAnimation("walk", "", 1, 1, 0, 0, 30);
    walker->SetAnimation("walk", false);
    gameState.gameMode = 1;
    const struct {
        const char* expression;
        double result;
    } cases[] = {
        {"getAnimIndex(\"walk\")", 0}, {"getAnimIndex(\"run\")", -1},  {"strcmp(getAnimName(0), \"walk\") == 0", 1},
        {"strlen(getAnimName(1))", 0}, {"strlen(getAnimName(-1))", 0}, {"strlen(getAnimName(2147483647))", 0},
    };
    pushEventContext();
    setEventContext(walker, nullptr);
    for (const auto& c : cases) {
        Script* s = compile(std::string("textNumber = ") + c.expression + ";");
        ASSERT_TRUE(s->compiled) << c.expression << ": " << scriptState().output;
        ASSERT_TRUE(Script::Execute(s, walker, nullptr));
        EXPECT_EQ(walker->vars->textNumber, c.result) << c.expression;
    }
    popEventContext();
}

// Points between the screen and the event actor's image, on both sides of
// the actor's origin.
TEST_F(Builtins, PointsGoBetweenTheScreenAndTheEventActor)
{
    root->SetPos(0, 0);
    ball->SetPos(100, 50);
    krEngine->Tree()->Walk();
    const struct {
        const char* call;
        int32_t x, y, toX, toY;
    } cases[] = {
        {"actor_to_screen", 0, 0, 100, 50},  {"actor_to_screen", -5, -7, 95, 43}, {"actor_to_screen", 6, 2, 106, 52},
        {"screen_to_actor", 95, 43, -5, -7}, {"screen_to_actor", 106, 52, 6, 2},
    };
    pushEventContext();
    setEventContext(ball, nullptr);
    for (const auto& c : cases) {
        const std::string text = "int a = " + std::to_string(c.x) + ", b = " + std::to_string(c.y) + "; " + c.call +
                                 "(&a, &b); textNumber = a * 1000 + b;";
        Script* s = compile(text);
        ASSERT_TRUE(s->compiled) << text << ": " << scriptState().output;
        ASSERT_TRUE(Script::Execute(s, ball, nullptr));
        EXPECT_EQ(ball->vars->textNumber, c.toX * 1000 + c.toY) << text;
    }
    popEventContext();
}

// The player's own keys past SDL's: their names, in upper case as scripts
// get them; codes without a key are unknown.
TEST_F(Builtins, KeyTextNamesThePlayersOwnKeys)
{
    const char* const extended[] = {
        "POCKET UP   ",
        "POCKET DOWN ",
        "POCKET LEFT ",
        "POCKET RIGHT",
        "POCKET A    ",
        "POCKET B    ",
        "POCKET C    ",
        "POCKET START",
        "POCKET AUXILIARY KEY 1",
        "POCKET AUXILIARY KEY 2",
        "POCKET AUXILIARY KEY 3",
        "POCKET AUXILIARY KEY 4",
        "POCKET AUXILIARY KEY 5",
        "POCKET AUXILIARY KEY 6",
        "POCKET AUXILIARY KEY 7",
        "POCKET AUXILIARY KEY 8",
        "ANY KEY",
        "ALL KEYS ARE PRESSED",
        "KEYS ARE PRESSED IN ORDER",
        "AT LEAST ONE KEY IS PRESSED",
        "GP2X JOYSTICK UP",
        "GP2X JOYSTICK DOWN",
        "GP2X JOYSTICK LEFT",
        "GP2X JOYSTICK RIGHT",
        "GP2X JOYSTICK UP LEFT",
        "GP2X JOYSTICK UP RIGHT",
        "GP2X JOYSTICK DOWN LEFT",
        "GP2X JOYSTICK DOWN RIGHT",
        "GP2X JOYSTICK CLICK",
        "GP2X BUTTON A",
        "GP2X BUTTON B",
        "GP2X BUTTON X",
        "GP2X BUTTON Y",
        "GP2X BUTTON L",
        "GP2X BUTTON R",
        "GP2X START",
        "GP2X SELECT",
        "GP2X VOLUME UP",
        "GP2X VOLUME DOWN",
    };
    gameState.gameMode = 1;
    Script* s = compile("strcpy(text, getKeyText((int)textNumber));");
    ASSERT_TRUE(s->compiled) << scriptState().output;
    auto keyText = [&](int code) {
        ball->vars->textNumber = code;
        ball->vars->text[0] = 0;
        EXPECT_TRUE(Script::Execute(s, ball, nullptr));
        return std::string(ball->vars->text);
    };
    for (int code = 323; code < 400; ++code) EXPECT_EQ(keyText(code), "UNKNOWN KEY") << code;
    for (int code = 400; code <= 438; ++code) EXPECT_EQ(keyText(code), extended[code - 400]) << code;
    EXPECT_EQ(keyText(439), "UNKNOWN KEY");
    EXPECT_EQ(keyText(SDLK_ESCAPE), "ESCAPE");
}

TEST_F(Builtins, RemapKeyMapsKeysForTheDispatch)
{
    gameState.gameMode = 1;
    run("remapKey(KEY_a, KEY_b); remapKey(KEY_c, KEY_d);");
    EXPECT_EQ(gameInput.RemapKey(SDLK_a), SDLK_b);
    EXPECT_EQ(gameInput.RemapKey(SDLK_c), SDLK_d);
    // Equal keys remove the entry; keys out of range change nothing.
    run("remapKey(KEY_a, KEY_a); remapKey(KEY_c, 439); remapKey(-1, KEY_d);");
    EXPECT_EQ(gameInput.RemapKey(SDLK_a), SDLK_a);
    EXPECT_EQ(gameInput.RemapKey(SDLK_c), SDLK_d);
    EXPECT_EQ(gameInput.remapTable.Count(), 1u);
    gameInput.remapTable.Clear();
}

// The last key stays what was pressed last while the recent keys are
// forgotten (suspension, focus loss, a reload), until a game starts.
TEST_F(Builtins, TheLastKeyOutlastsForgottenKeysUntilAGameStarts)
{
    ASSERT_TRUE(game->SetGameMode(true));
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.keysym.sym = SDLK_a;
    ASSERT_TRUE(game->HandleEvent(down));
    EXPECT_EQ(value("getLastKey()"), SDLK_a);
    EXPECT_EQ(value("(SuspendGame(), getLastKey())"), SDLK_a);
    game->Pause(false);
    gameInput.ForgetKeys();
    EXPECT_EQ(value("getLastKey()"), SDLK_a);
    ASSERT_TRUE(game->SetGameMode(false));
    ASSERT_TRUE(game->SetGameMode(true));
    EXPECT_EQ(value("getLastKey()"), 0);
    ASSERT_TRUE(game->SetGameMode(false));
}

}  // namespace

// Leaving game mode pans every channel back to the middle, those a script
// panned with setPan as well as those PlaySound panned.
TEST_F(Builtins, LeavingGameModeCentresTheChannelsSetPanMoved)
{
    ASSERT_TRUE(game->SetGameMode(true));
    ASSERT_EQ(gameSound.audioOpen, 1);
    run("setPan(3, -1); setPan(4, 0.5); setPan(5, 0);");
    EXPECT_TRUE(gameSound.Panned(1));
    EXPECT_TRUE(gameSound.Panned(2));
    EXPECT_FALSE(gameSound.Panned(3)) << "the middle needs no panning back";
    ASSERT_TRUE(game->SetGameMode(false));
    EXPECT_FALSE(gameSound.Panned(1));
    EXPECT_FALSE(gameSound.Panned(2));
}

namespace {

// The loudest left and right samples of the mixer's output since the last
// reset, and how many buffers it mixed meanwhile.
struct MixedOutput {
    std::atomic<int> left{0}, right{0}, buffers{0};
    static void take(void* data, Uint8* stream, int length)
    {
        auto* heard = static_cast<MixedOutput*>(data);
        const auto* samples = reinterpret_cast<const int16_t*>(stream);
        int left = 0, right = 0;
        for (int i = 0; i + 1 < length / 2; i += 2) {
            left = std::max(left, std::abs(int(samples[i])));
            right = std::max(right, std::abs(int(samples[i + 1])));
        }
        heard->left = left;
        heard->right = right;
        ++heard->buffers;
    }
};

}  // namespace

// setPan of channel 0 or below pans every mixing channel: the sounds that
// play on them are then heard on one side only.
TEST_F(Builtins, SetPanOfChannelZeroPansEverySoundThatPlays)
{
    ASSERT_TRUE(game->SetGameMode(true));
    ASSERT_EQ(gameSound.audioOpen, 1);
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_TRUE(Mix_QuerySpec(&frequency, &format, &channels));
    ASSERT_EQ(format, AUDIO_S16LSB);
    ASSERT_EQ(channels, 2);
    std::vector<int16_t> level(4096, 8000);
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(level.data()), Uint32(level.size() * 2));
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(Mix_PlayChannel(0, chunk, -1), 0);
    ASSERT_EQ(Mix_PlayChannel(3, chunk, -1), 3);
    MixedOutput heard;
    const struct {
        const char* call;
        int left, right;
    } cases[] = {{"setPan(0, 1);", 0, 16000}, {"setPan(-4, -1);", 16000, 0}, {"setPan(0, 0);", 16000, 16000}};
    for (const auto& c : cases) {
        run(c.call);
        Mix_SetPostMix(MixedOutput::take, &heard);
        heard.buffers = 0;
        EXPECT_TRUE(testdata::eventually([&] { return heard.buffers >= 2; })) << c.call;
        EXPECT_EQ(heard.left, c.left) << c.call;
        EXPECT_EQ(heard.right, c.right) << c.call;
    }
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltChannel(-1);
    Mix_FreeChunk(chunk);
    ASSERT_TRUE(game->SetGameMode(false));
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator statistics; GCC ships no header declaring them.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The bytes the process holds from its C allocator, which SDL_mixer uses.
size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace

// A channel number past the mixer's channels names no channel: setPan
// leaves the mixer alone, which would otherwise grow its panning table to
// reach it (8 bytes a channel, gigabytes for a large number).
TEST_F(Builtins, SetPanOfAChannelTheMixerLacksDoesNothing)
{
    ASSERT_TRUE(game->SetGameMode(true));
    ASSERT_EQ(gameSound.audioOpen, 1);
    ASSERT_LT(Mix_AllocateChannels(-1), 100);
    const size_t before = heapInUse();
    run("setPan(10000002, 0.5);");
    EXPECT_LT(heapInUse(), before + (size_t(1) << 24));
    ASSERT_TRUE(game->SetGameMode(false));
    EXPECT_LT(heapInUse(), before + (size_t(1) << 24)) << "centring the channels again";
}
