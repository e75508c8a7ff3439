// The per-frame update: paths and velocities, vision, MoveTo, and the
// frame tick's actor steps with the cursor of the hovered actor.
#include "runtime/world/actor_frame.h"
#include "runtime/world/actor_sequences.h"
#include "runtime/world/actor_slow_canvas.h"
#include "runtime/game/program_frame_steps.h"
#include "runtime/game/frame_tick.h"
#include "sprite/sprite.h"
#include "tests/runtime/actor_fixture.h"
#include "tests/support/walking_sprite.h"
#include <algorithm>
#include <functional>

namespace {

// A path of `frames` frames whose points are (2f, 3f).
struct TestPath {
    int32_t frames;
};

struct TestPaths : ActorPaths {
    int32_t frameCount(Path* p) override { return reinterpret_cast<TestPath*>(p)->frames; }
    int32_t x(Path*, double f) override { return int32_t(2 * f); }
    int32_t y(Path*, double f) override { return int32_t(3 * f); }
};

struct Events : RecordingActions {
    bool outOfVision = true;
    // What the actor's actions do on an event, when set.
    std::function<void(Actor&, ActorEvent)> onEvent;
    bool hasOutOfVisionEvents(Action*) override { return outOfVision; }
    uint32_t run(Actor& actor, ActorEvent event, uint32_t serial, const ActorEventArgs& args) override
    {
        RecordingActions::run(actor, event, serial, args);
        if (onEvent) onEvent(actor, event);
        return 0;
    }
    int count(ActorEvent e) const
    {
        return int(std::count_if(events.begin(), events.end(), [&](const std::string& s) {
            return s.substr(s.rfind(' ') + 1) == std::to_string(int(e));
        }));
    }
};

class ActorFrame : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        pathsStandIn.put(worldServices().actorPaths, &paths);
        eventsStandIn.put(worldServices().actorActions, &events);
        gameState.gameMode = 1;
        gameState.firstFrameDone = 1;
        gameState.motionFactor = 1;
        view = new ActorEdit("view", nullptr, true, 0, 0, 0);
    }
    void TearDown() override
    {
        gameState.gameMode = 0;
        pathsStandIn.restore();
        eventsStandIn.restore();
        ActorFixture::TearDown();
    }
    // A live frame actor of 10 x 10 at (x, y) with a table.
    Actor* live(double x, double y)
    {
        Actor* a = new Actor("ball", nullptr, ACTOR_TYPE_FRAME, 10, 10, fakeTable(), false, -1);
        a->Register();
        a->SetPos(x, y);
        return a;
    }
    // A live sprite actor at the origin with a table, showing the plain
    // animation "walk" of four frames from its first frame.
    Actor* walker()
    {
        if (!krEngine->Vault()->GetResource("walker", KR_SPRITE_RESOURCE)) testdata::addWalkingSprite("walker");
        Actor* a = new Actor("walker", nullptr, ACTOR_TYPE_SPRITE, 0, 0, fakeTable(), false, -1);
        a->Register();
        a->AddAnimation("walk", "", 1, 1, 0, 0, 30);
        a->SetAnimation("walk", false);
        a->SetPos(0, 0);
        a->Set(ACTOR_ACTIVE, true);
        return a;
    }
    Path* path(int32_t frames)
    {
        paths_.push_back(std::make_unique<TestPath>(TestPath{frames}));
        return reinterpret_cast<Path*>(paths_.back().get());
    }

    TestPaths paths;
    Events events;
    StandIn<ActorPaths*> pathsStandIn;
    StandIn<ActorActions*> eventsStandIn;
    Actor* view = nullptr;
    std::vector<std::unique_ptr<TestPath>> paths_;
};

TEST_F(ActorFrame, PathsWrapWithOnePathFinish)
{
    const struct {
        const char* what;
        uint8_t direction;
        double start, expectedAfter;
        int frames;
    } cases[] = {
        {"forward reaches 99, then wraps to 0", FORWARD, 0, 0, 100},
        {"backward leaves 0 for the last frame", BACKWARD, 0, 99, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.events.clear();
        Actor* a = live(0, 0);
        a->xPath = a->yPath = path(100);
        a->xPathDirection = c.direction;
        a->yPathDirection = STOPPED;  // ignored while both paths exist
        a->vars->pathxpos = a->vars->pathypos = c.start;
        for (int i = 0; i < c.frames - 1 && c.direction == FORWARD; ++i) UpdateActorFrame(a);
        if (c.direction == FORWARD) {
            EXPECT_EQ(a->vars->pathxpos, 99);
            EXPECT_EQ(a->vars->x, 198);
            EXPECT_EQ(events.count(ActorEvent::PathFinish), 0);
        }
        UpdateActorFrame(a);
        EXPECT_EQ(events.count(ActorEvent::PathFinish), 1);
        EXPECT_EQ(a->vars->pathxpos, c.expectedAfter);
        EXPECT_EQ(a->vars->pathypos, c.expectedAfter);
        delete a;
    }
}

// Path Finish of an actor playing its path backward puts another path in
// place, as ChangePath does: the new path plays from its own last frame.
TEST_F(ActorFrame, ABackwardPathPutInPlaceAtPathFinishPlaysFromItsOwnEnd)
{
    const struct {
        const char* what;
        bool xPath, yPath;
    } cases[] = {{"both paths", true, true}, {"an x path", true, false}, {"a y path", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Actor* a = live(0, 0);
        a->xPath = c.xPath ? path(10) : nullptr;
        a->yPath = c.yPath ? path(10) : nullptr;
        a->xPathDirection = a->yPathDirection = BACKWARD;
        Path* shorter = path(4);
        events.onEvent = [&](Actor& actor, ActorEvent event) {
            if (event != ActorEvent::PathFinish) return;
            if (c.xPath) actor.xPath = shorter;
            if (c.yPath) actor.yPath = shorter;
            actor.vars->pathxpos = actor.vars->pathypos = 0;
        };
        UpdateActorFrame(a);
        if (c.xPath) {
            EXPECT_EQ(a->vars->pathxpos, 3);
            EXPECT_EQ(a->vars->x, 6);
        }
        if (c.yPath) {
            EXPECT_EQ(a->vars->pathypos, 3);
            EXPECT_EQ(a->vars->y, 9);
        }
        UpdateActorFrame(a);
        EXPECT_EQ(c.xPath ? a->vars->pathxpos : a->vars->pathypos, 2) << "and on backward from there";
        events.onEvent = nullptr;
        delete a;
    }
}

TEST_F(ActorFrame, VelocitiesBesideOnePath)
{
    Actor* xOnly = live(0, 0);
    xOnly->xPath = path(50);
    xOnly->vars->yvelocity = 2;
    Actor* yOnly = live(0, 0);
    yOnly->yPath = path(50);
    yOnly->vars->xvelocity = 3;
    yOnly->vars->yvelocity = 5;  // not applied beside a y path
    Actor* halfStep = live(0, 0);
    halfStep->xPath = path(50);
    halfStep->vars->yvelocity = 0.5;  // from whole pixels each frame: never moves
    for (int i = 0; i < 4; ++i)
        for (Actor* a : {xOnly, yOnly, halfStep}) UpdateActorFrame(a);
    EXPECT_EQ(xOnly->vars->x, 8);
    EXPECT_EQ(xOnly->vars->y, 8);
    EXPECT_EQ(yOnly->vars->x, 12);
    EXPECT_EQ(yOnly->vars->y, 12);
    EXPECT_EQ(halfStep->vars->y, 0.5);

    gameState.motionFactor = 2;
    Actor* fast = live(0, 0);
    fast->vars->xvelocity = 3;
    fast->Set(ACTOR_ACTIVE, false);  // inactive actors still move
    Actor* both = live(10, 20);
    both->vars->xvelocity = -1.5;
    both->vars->yvelocity = 4;
    Actor* down = live(10, 20);
    down->vars->yvelocity = -3;
    for (Actor* a : {fast, both, down}) UpdateActorFrame(a);
    EXPECT_EQ(fast->vars->x, 6);
    EXPECT_EQ(fast->vars->y, 0);
    EXPECT_EQ(both->vars->x, 7);
    EXPECT_EQ(both->vars->y, 28);
    EXPECT_EQ(both->OwnImage()->Transform().x, 7 * 2048);
    EXPECT_EQ(both->OwnImage()->Transform().y, 28 * 2048);
    EXPECT_EQ(down->vars->x, 10);
    EXPECT_EQ(down->vars->y, 14);
}

TEST_F(ActorFrame, VisionAgainstTheViewAndItsMargin)
{
    gameState.viewMargin = 20;
    view->SetPos(0, 0);
    root->GetImage()->SetPos(0, 0);
    krEngine->Tree()->Walk();
    const int viewWidth = 640;
    const struct {
        const char* what;
        double x;
        bool inVision;
    } cases[] = {
        {"inside", 100, true},
        {"just outside, within the margin", viewWidth + 15, true},
        {"beyond the margin", viewWidth + 25, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.events.clear();
        Actor* a = live(c.x, 10);
        UpdateActorFrame(a);
        UpdateActorFrame(a);
        EXPECT_EQ(a->Has(ACTOR_IN_VISION), c.inVision);
        EXPECT_EQ(a->Has(ACTOR_DESTROY_OUT_OF_VISION), !c.inVision);
        // Out of Vision fires on every frame outside.
        EXPECT_EQ(events.count(ActorEvent::OutOfVision), c.inVision ? 0 : 2);
        delete a;
    }
    // An empty rectangle never changes the flag.
    Actor* empty = new Actor("ghost", nullptr, ACTOR_TYPE_FRAME, 0, 0, nullptr, false, -1);
    empty->Register();
    empty->SetPos(5000, 5000);
    empty->Set(ACTOR_IN_VISION, true);
    UpdateActorFrame(empty);
    EXPECT_TRUE(empty->Has(ACTOR_IN_VISION));
}

// A stopped path leaves the positions a script wrote, fractions included,
// and places the actor at the path's point there: a script may drive the
// actor along the path at any speed.
TEST_F(ActorFrame, AStoppedPathKeepsThePositionsAScriptWrote)
{
    const struct {
        const char* what;
        bool xPath, yPath;
        double x, y;
    } cases[] = {
        {"both paths", true, true, 5, 7},
        {"the x path alone", true, false, 5, 0},
        {"the y path alone", false, true, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Actor* a = live(0, 0);
        a->xPath = c.xPath ? path(10) : nullptr;
        a->yPath = c.yPath ? path(10) : nullptr;
        a->xPathDirection = a->yPathDirection = STOPPED;
        a->vars->pathxpos = a->vars->pathypos = 2.5;
        UpdateActorFrame(a);
        EXPECT_EQ(a->vars->pathxpos, 2.5);
        EXPECT_EQ(a->vars->pathypos, 2.5);
        EXPECT_EQ(a->vars->x, c.x);
        EXPECT_EQ(a->vars->y, c.y);
        delete a;
    }
    EXPECT_EQ(events.count(ActorEvent::PathFinish), 0);
}

// Path values added to origins at the ends of the int range, and path
// positions stepped past them, wrap around as positions do.
TEST_F(ActorFrame, PathStepsAtTheEndsOfTheRangeWrapAround)
{
    const struct {
        const char* what;
        bool xPath, yPath;
        int32_t originX, originY;
        double start;
        uint8_t direction;
        double position, x, y;
        int finishes;
    } cases[] = {
        {"both paths past both ends", true, true, INT32_MAX, INT32_MIN, 0, FORWARD, 1, INT32_MIN + 1.0, INT32_MIN + 3.0,
         0},
        {"both paths from the far negative end", true, true, INT32_MIN, INT32_MAX, 2, BACKWARD, 1, INT32_MIN + 2.0,
         INT32_MIN + 2.0, 0},
        {"the x path alone", true, false, INT32_MAX - 1, 0, 1, FORWARD, 2, INT32_MIN + 2.0, 0, 0},
        {"the y path alone", false, true, 0, INT32_MAX, 0, FORWARD, 1, 0, INT32_MIN + 2.0, 0},
        {"a position stepped past the largest int", true, true, 0, 0, INT32_MAX, FORWARD, 99, 198, 297, 1},
        {"a position stepped below the smallest int", true, true, 0, 0, INT32_MIN, BACKWARD, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.events.clear();
        Actor* a = live(0, 0);
        a->xPath = c.xPath ? path(100) : nullptr;
        a->yPath = c.yPath ? path(100) : nullptr;
        a->xPathDirection = a->yPathDirection = c.direction;
        a->originX = c.originX;
        a->originY = c.originY;
        a->vars->pathxpos = a->vars->pathypos = c.start;
        UpdateActorFrame(a);
        EXPECT_EQ(c.xPath ? a->vars->pathxpos : a->vars->pathypos, c.position);
        EXPECT_EQ(a->vars->x, c.x);
        EXPECT_EQ(a->vars->y, c.y);
        EXPECT_EQ(events.count(ActorEvent::PathFinish), c.finishes);
        delete a;
    }
    // A velocity to just below the end of the fixed-point range: the screen
    // pixel rounds up to the next one.
    root->GetImage()->SetPos(0, 0);
    krEngine->Tree()->Walk();
    Actor* far = live(1048575, -1048575);
    far->vars->xvelocity = 0.99;
    far->vars->yvelocity = -0.99;
    UpdateActorFrame(far);
    EXPECT_EQ(far->vars->xscreen, 1048576);
    EXPECT_EQ(far->vars->yscreen, -1048576);
}

// View margins at the ends of the int range wrap the test area around as
// positions do: a margin that takes its right edge past the largest int
// leaves no area, one just short of that takes in every position.
TEST_F(ActorFrame, VisionWithMarginsAtTheEndsOfTheRange)
{
    view->SetPos(0, 0);
    root->GetImage()->SetPos(0, 0);
    krEngine->Tree()->Walk();
    const int32_t viewWidth = 640;
    const struct {
        int32_t margin;
        double x, y;
        bool inVision;
    } cases[] = {
        {INT32_MAX, 100, 10, false},
        {INT32_MAX, -1000000, -1000000, false},
        {INT32_MIN, 100, 10, false},
        {INT32_MIN + 1, 100, 10, false},
        {INT32_MAX - viewWidth + 1, 1000000, 1000000, true},
        {INT32_MAX - viewWidth + 1, -1000000, -1000000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "margin " << c.margin << " at " << c.x << "," << c.y);
        gameState.viewMargin = c.margin;
        Actor* a = live(c.x, c.y);
        UpdateActorFrame(a);
        EXPECT_EQ(a->Has(ACTOR_IN_VISION), c.inVision);
        EXPECT_EQ(a->Has(ACTOR_DESTROY_OUT_OF_VISION), !c.inVision);
        delete a;
    }
}

// A Draw Actor that changes the actor's image after the move: the vision
// test takes the bounds the change gives, not the ones the move computed.
TEST_F(ActorFrame, VisionSeesWhatDrawActorChangedAfterTheMove)
{
    gameState.viewMargin = 20;
    view->SetPos(0, 0);
    root->GetImage()->SetPos(0, 0);
    krEngine->Tree()->Walk();
    struct Changer : Events {
        std::function<void(Actor&)> change;
        uint32_t run(Actor& actor, ActorEvent event, uint32_t serial, const ActorEventArgs& args) override
        {
            Events::run(actor, event, serial, args);
            if (event == ActorEvent::Animation && change) change(actor);
            return 0;
        }
    } changer;
    StandIn changing(worldServices().actorActions, &changer);
    const struct {
        const char* what;
        double x;  // where the move puts the 8 x 8 frame; the view is 640 wide
        std::function<void(Actor&)> change;
        bool inVision;
    } cases[] = {
        {"moves its node out of the view", 100, [](Actor& a) { a.GetImage()->SetPos(-5000 * KR_FIXED_ONE, 0); }, false},
        {"scales it into the view", -100, [](Actor& a) { a.GetImage()->SetScale(20 * KR_FIXED_ONE, KR_FIXED_ONE); },
         true},
        {"shows a frame placed in the view", -100, [](Actor& a) { a.Sprite()->SetFrame(3); }, true},
        {"repeats it across the window", -100, [](Actor& a) { a.Sprite()->SetInfinite(KrSprite::INFINITE_X); }, true},
        {"changes nothing", -100, [](Actor&) {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Actor* a = walker();
        a->Sprite()->GetAction()->GetFrame(3)->offsetX = 150;
        a->SetPos(c.x - 1, 10);
        a->vars->xvelocity = 1;
        a->Set(ACTOR_IN_VISION, !c.inVision);
        changer.change = c.change;
        UpdateActorFrame(a);
        EXPECT_EQ(a->Has(ACTOR_IN_VISION), c.inVision);
        a->Sprite()->GetAction()->GetFrame(3)->offsetX = 0;
        delete a;
    }
}

// An actor following the mouse goes to the pointer in its parent's
// coordinates, on the axes its mode names, in whole pixels: the nearest
// ones, also under a parent whose place left of or above the origin lies
// a fraction of a pixel off its whole pixel.
TEST_F(ActorFrame, FollowingTheMouseInTheParentsCoordinates)
{
    root->GetImage()->SetPos(0, 0);
    const struct {
        double parentX, parentY;
        int32_t mode;
        double x, y;
    } cases[] = {{100, 50, BOTH_AXIS, 30, 21},  {100, 50, X_AXIS, 30, 7},    {100, 50, Y_AXIS, 5, 21},
                 {100, 50, NONE_AXIS, 5.5, 7.25}, {-60, -40, BOTH_AXIS, 190, 111}, {-60, -40, X_AXIS, 190, 7},
                 {-60, -40, Y_AXIS, 5, 111}};
    gameState.mouseX = 130;
    gameState.mouseY = 71;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.parentX) + " " + std::to_string(c.mode));
        Actor* parent = live(c.parentX, c.parentY);
        krEngine->Tree()->Walk();
        Actor* a = new Actor("ball", parent, ACTOR_TYPE_FRAME, 4, 4, nullptr, false, -1);
        a->Register();
        a->SetPos(5.5, 7.25);
        a->followMouseMode = c.mode;
        UpdateActorFrame(a);
        EXPECT_EQ(a->vars->x, c.x);
        EXPECT_EQ(a->vars->y, c.y);
        delete a;
        delete parent;
    }
    gameState.mouseX = gameState.mouseY = 0;
}

TEST_F(ActorFrame, AMoveToOnVelocitiesStopsAtItsTarget)
{
    Actor* a = live(0, 0);
    a->Set(ACTOR_MOVING, true);
    a->moveTargetX = 100;
    a->moveTargetY = 0;
    a->vars->xvelocity = 30;
    for (int i = 0; i < 3; ++i) UpdateActorFrame(a);
    EXPECT_TRUE(a->Has(ACTOR_MOVING));
    EXPECT_EQ(a->vars->x, 90);
    UpdateActorFrame(a);  // 120 passes the target
    EXPECT_FALSE(a->Has(ACTOR_MOVING));
    EXPECT_EQ(a->vars->x, 100);
    EXPECT_EQ(a->vars->xvelocity, 0);
}

TEST_F(ActorFrame, ActorsGoneDuringTheWalkAreSkipped)
{
    // Draw Actor of the first destroys the second: the walk goes on.
    struct Destroyer : Events {
        Actor* victim = nullptr;
        int updates = 0;
        uint32_t run(Actor& actor, ActorEvent event, uint32_t serial, const ActorEventArgs& args) override
        {
            if (event == ActorEvent::Animation) ++updates;
            if (event == ActorEvent::Animation && victim && &actor != victim) {
                delete victim;
                victim = nullptr;
            }
            return Events::run(actor, event, serial, args);
        }
    } destroyer;
    StandIn destroying(worldServices().actorActions, &destroyer);
    Actor* a = live(0, 0);
    Actor* b = live(0, 0);
    destroyer.victim = b;
    UpdateActorFrames();
    EXPECT_EQ(destroyer.victim, nullptr);
    EXPECT_EQ(destroyer.updates, 1);
    delete a;
}

TEST_F(ActorFrame, AnActorItsOwnHookDestroysIsLeftAtOnce)
{
    // Under the sanitizers a step after the hook would read freed memory.
    struct SelfDestroyer : Events {
        ActorEvent fatal = ActorEvent::Animation;
        bool destroyed = false;
        uint32_t run(Actor& actor, ActorEvent event, uint32_t serial, const ActorEventArgs& args) override
        {
            Events::run(actor, event, serial, args);
            if (event == fatal && !destroyed) {
                destroyed = true;
                delete &actor;
            }
            return 0;
        }
    } destroyer;
    StandIn destroying(worldServices().actorActions, &destroyer);
    for (ActorEvent fatal :
         {ActorEvent::PathFinish, ActorEvent::Animation, ActorEvent::OutOfVision, ActorEvent::AnimationFinish}) {
        SCOPED_TRACE(int(fatal));
        destroyer.fatal = fatal;
        destroyer.destroyed = false;
        Actor* a = walker();
        a->SetPos(fatal == ActorEvent::OutOfVision ? 5000 : 0, 0);
        a->vars->xvelocity = 1;
        if (fatal == ActorEvent::PathFinish) a->xPath = path(2);
        for (int i = 0; i < 8 && !destroyer.destroyed; ++i) UpdateActorFrames();
        EXPECT_TRUE(destroyer.destroyed);
    }
}

TEST_F(ActorFrame, ASequenceAddedUnderTheAnimationShownPlaysFromTheNextStep)
{
    Actor* a = walker();
    UpdateActorFrame(a);
    EXPECT_EQ(a->Sprite()->Frame(), 1);  // the plain animation steps
    auto hop = std::make_unique<Sequence>();
    hop->kind = 1;
    hop->name = hop->animationName = "walk";
    hop->frames = {3, 2};
    hop->frameRate = 30;
    a->Sequences()->Add(std::move(hop));
    UpdateActorFrame(a);
    EXPECT_EQ(a->Sprite()->Frame(), 3);
    UpdateActorFrame(a);
    EXPECT_EQ(a->Sprite()->Frame(), 2);
    delete a;
}

// Animation Finish of a listed sequence switches the actor to another
// animation: it shows that animation from its first frame, and a script
// that picks a frame keeps it.
TEST_F(ActorFrame, AnAnimationChosenAtASequencesFinishShowsItsOwnFrame)
{
    const struct {
        const char* what;
        std::function<void(Actor&)> finish;
        int frame;
    } cases[] = {
        {"the plain animation from its start", [](Actor& a) { a.SetAnimation("walk", false); }, 0},
        {"the frame a script set", [](Actor& a) { a.SetFrame(2); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Actor* a = walker();
        auto hop = std::make_unique<Sequence>();
        hop->kind = 1;
        hop->name = "hop";
        hop->animationName = "walk";
        hop->frames = {1, 3};
        hop->frameRate = 30;
        a->Sequences()->Add(std::move(hop));
        a->SetAnimation("hop", false);
        events.onEvent = [&](Actor& actor, ActorEvent event) {
            if (event == ActorEvent::AnimationFinish) c.finish(actor);
        };
        UpdateActorFrame(a);
        EXPECT_EQ(a->Sprite()->Frame(), 1);
        UpdateActorFrame(a);  // the sequence's last entry: Animation Finish
        EXPECT_EQ(a->Sprite()->Frame(), c.frame);
        events.onEvent = nullptr;
        delete a;
    }
}

TEST_F(ActorFrame, TheHoveredActorsCursor)
{
    FrameSteps steps;
    Actor* a = live(0, 0);
    EXPECT_EQ(steps.hoveredCursor(), nullptr);
    actorRegistry().hovered = ActorRef(a);
    EXPECT_EQ(steps.hoveredCursor(), nullptr);  // no cursor of its own
    a->SetCursor("hand.bmp", 1, 1, 0, 0);
    EXPECT_EQ(steps.hoveredCursor(), &a->cursor);
    Actor* other = live(0, 0);
    actorRegistry().PushInputOwner(other);
    EXPECT_EQ(steps.hoveredCursor(), nullptr);  // it may not receive input
    delete other;
    delete a;
    EXPECT_EQ(steps.hoveredCursor(), nullptr);
}

TEST_F(ActorFrame, TheViewLeadsTheWorldRoot)
{
    FrameSteps steps;
    view->SetPos(100, 50);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(steps.viewPosition(x, y));
    EXPECT_EQ(x, 100 * 2048);
    EXPECT_EQ(y, 50 * 2048);
    steps.moveWorldRoot(-x, -y);
    EXPECT_EQ(root->GetImage()->Transform().x, -100 * 2048);
    EXPECT_EQ(steps.worldRootZoom(), 1.0);
    root->SetZoom(0.01);
    EXPECT_EQ(root->zoom, 0.03125);
}

}  // namespace
