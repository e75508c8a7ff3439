// The script record's traffic and the state operations: each keeps the
// record, its copy and the image in step.
#include "runtime/world/actor_sequences.h"
#include "runtime/world/actor_slow_canvas.h"
#include "sprite/canvas_resource.h"
#include "sprite/paint.h"
#include "sprite/sprite.h"
#include "sprite/vault.h"
#include "tests/runtime/actor_fixture.h"
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

class ActorState : public ActorFixture {
protected:
    // A sprite actor "ball" whose animation "walk" has `frames` frames of
    // 4 x 3 pixels (no pixel data: sizes and counts only).
    Actor* ballWithFrames(int frames)
    {
        KrSpriteResource* resource = KrSpriteResource::CreateInMemory("ball");
        KrAction* walk = KrAction::CreateInMemory("walk", "", 1, 1, 0, 0, 30);
        for (int i = 0; i < frames; ++i) {
            KrFrame* f = new KrFrame;
            f->width = 4;
            f->height = 3;
            walk->AddFrame(f);
        }
        resource->AddAction(walk);
        krEngine->Vault()->AddResource(resource);
        Actor* ball = new ActorEdit("ball", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
        ball->AddAnimation("walk", "", 1, 1, 0, 0, 30);
        ball->SetAnimation("walk", false);
        return ball;
    }
    static void script(Actor* a, const std::function<void(stActorVars&)>& body, int32_t usage = -1)
    {
        a->PrepareScriptVars(usage);
        body(*a->vars);
        a->ApplyScriptVars(usage);
    }
};

TEST_F(ActorState, ScriptWritesReachTheImage)
{
    Actor* ball = ballWithFrames(5);
    const struct {
        const char* what;
        std::function<void(stActorVars&)> write;
        std::function<void(Actor*)> expect;
    } cases[] = {
        {"angle and speed give velocities",
         [](stActorVars& v) {
             v.angle = 90;
             v.directional_velocity = 2;
         },
         [](Actor* a) {
             EXPECT_NEAR(a->vars->xvelocity, 0, 1e-12);
             EXPECT_DOUBLE_EQ(a->vars->yvelocity, -2);
         }},
        {"position truncates toward zero in fixed point", [](stActorVars& v) { v.x = -1.3; },
         [](Actor* a) { EXPECT_EQ(a->GetImage()->Transform().x, -2661); }},
        {"a frame beyond the end shows the last", [](stActorVars& v) { v.animpos = 99; },
         [](Actor* a) {
             EXPECT_EQ(a->Sprite()->Frame(), 4);
             EXPECT_EQ(a->vars->animpos, 4);
         }},
        {"a negative frame shows the first", [](stActorVars& v) { v.animpos = -3.5; },
         [](Actor* a) { EXPECT_EQ(a->vars->animpos, 0); }},
        {"NaN and huge values convert as the 32-bit platform does",
         [](stActorVars& v) {
             v.y = std::nan("");
             v.animpos = 1e300;
             v.r = -1e300;
         },
         [](Actor* a) {
             EXPECT_EQ(a->GetImage()->Transform().y, INT32_MIN);
             EXPECT_EQ(a->vars->animpos, 0);  // INT32_MIN limited to the first frame
             EXPECT_EQ(a->vars->r, 0);
         }},
        {"colour is limited", [](stActorVars& v) { v.g = 300; },
         [](Actor* a) { EXPECT_EQ(a->GetImage()->Color().m[KR_GREEN], 255); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script(ball, c.write);
        c.expect(ball);
    }
}

TEST_F(ActorState, DerivedVelocitiesLastOneScript)
{
    Actor* ball = new ActorEdit("ball", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    ball->SetPos(10, 10);
    ball->SaveAnteriorPosition();
    ball->SetPos(13, 6);
    ball->PrepareScriptVars(-1);
    EXPECT_EQ(ball->vars->xvelocity, 3);
    EXPECT_EQ(ball->vars->yvelocity, -4);
    EXPECT_EQ(ball->vars->xprevious, 10);
    ball->vars->yvelocity = 1;  // the script keeps what it wrote
    ball->ApplyScriptVars(-1);
    EXPECT_EQ(ball->vars->xvelocity, 0);
    EXPECT_EQ(ball->vars->yvelocity, 1);
}

// A new actor, whose first frame has not ended, sees the place it was put
// as its previous one; from its first saved position on, that one.
TEST_F(ActorState, ANewActorsPreviousPlaceIsWhereItStands)
{
    Actor* ball = new ActorEdit("ball", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    ball->SetPos(35, 25);
    ball->PrepareScriptVars(-1);
    EXPECT_EQ(ball->vars->xprevious, 35);
    EXPECT_EQ(ball->vars->yprevious, 25);
    EXPECT_EQ(ball->vars->xvelocity, 0);
    ball->ApplyScriptVars(-1);
    ball->SaveAnteriorPosition();
    ball->SetPos(40, 20);
    ball->PrepareScriptVars(-1);
    EXPECT_EQ(ball->vars->xprevious, 35);
    EXPECT_EQ(ball->vars->yprevious, 25);
    ball->ApplyScriptVars(-1);
}

// Going back to the anterior position needs one to have been saved: a new
// actor (whose first frame has not ended) stays where it was placed.
TEST_F(ActorState, TheAnteriorPositionIsRestoredOnlyOnceSaved)
{
    Actor* ball = new ActorEdit("ball", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    ball->SetPos(35, 25);
    ball->vars->pathxpos = 4;
    for (const char* when : {"none saved", "saved at (35, 25)"}) {
        SCOPED_TRACE(when);
        ball->RestoreAnteriorPosition();
        EXPECT_EQ(ball->vars->x, 35);
        EXPECT_EQ(ball->vars->y, 25);
        EXPECT_EQ(ball->vars->pathxpos, 4);
        ball->SaveAnteriorPosition();
        ball->SetPos(40, 20);
        ball->vars->pathxpos = 5;
    }
}

// The angle a script reads is the direction of the velocities, screen y
// growing downwards; a motion straight to the right reads 0, never -0.
TEST_F(ActorState, TheAngleOfTheVelocities)
{
    Actor* ball = new Actor("ball", nullptr, ACTOR_TYPE_FRAME, 10, 10, nullptr, false, -1);
    const struct {
        double xvelocity, yvelocity, angle;
    } cases[] = {
        {5, 0, 0}, {0, -2, 90}, {-3, 0, 180}, {0, 4, 270}, {1, -1, 45}, {0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.xvelocity) + ", " + std::to_string(c.yvelocity));
        ball->vars->xvelocity = c.xvelocity;
        ball->vars->yvelocity = c.yvelocity;
        ball->PrepareScriptVars(2);
        EXPECT_DOUBLE_EQ(ball->vars->angle, c.angle);
        EXPECT_FALSE(std::signbit(ball->vars->angle));
        ball->ApplyScriptVars(2);
    }
}

TEST_F(ActorState, TheViewIgnoresScreenPositionWrites)
{
    Actor* view = new ActorEdit("view", nullptr, true, 0, 0, 0);
    Actor* ball = new ActorEdit("ball", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    for (Actor* a : {view, ball}) script(a, [](stActorVars& v) { v.xscreen = 50; });
    EXPECT_EQ(view->vars->xscreen, 0);
    EXPECT_EQ(view->varsCopy->xscreen, 0);
    EXPECT_EQ(ball->vars->xscreen, 50);
    EXPECT_EQ(ball->GetImage()->CompositeTransform().x, 50 * 2048);
}

TEST_F(ActorState, PositionsColoursAndTransparency)
{
    Actor* plain = new Actor("ball", nullptr, ACTOR_TYPE_FRAME, 10, 10, nullptr, false, -1);
    plain->SetPos(0, 0);  // the record starts at 2147483647: the first position counts
    EXPECT_EQ(plain->vars->x, 0);
    krEngine->DirtyList()->Clear();
    plain->SetPos(0, 0);
    EXPECT_EQ(krEngine->DirtyList()->Count(), 0);

    plain->SetColor(300, -5, 128);
    EXPECT_EQ(plain->vars->r, 255);
    EXPECT_EQ(plain->vars->g, 0);
    EXPECT_EQ(plain->vars->b, 128);
    const KrColorFilter& filter = plain->GetImage()->Color();
    EXPECT_EQ(filter.m[KR_RED], 255);
    EXPECT_EQ(filter.m[KR_BLUE], 128);

    plain->SetTransparency(1.5);
    EXPECT_EQ(plain->vars->transp, 1);
    EXPECT_EQ(plain->GetImage()->Color().Alpha(), 0);
    plain->SetTransparency(0.5);
    EXPECT_EQ(plain->GetImage()->Color().Alpha(), 127);
}

// Actors moved several times a frame, now and then back to where they were
// drawn or hidden: each frame drawn through the dirty list is the picture
// a full redraw of the tree gives.
TEST_F(ActorState, MovesBetweenFramesRedrawWhatAFullRedrawShows)
{
    root->GetImage()->SetPos(0, 0);
    std::vector<Actor*> squares;
    for (int i = 0; i < 6; ++i) squares.push_back(squareActor("square", 4 + 9 * i, 3 + 6 * i));
    FullRedraw full(firstScreen);
    for (int frame = 0; frame < 24; ++frame) {
        for (size_t i = 0; i < squares.size(); ++i) {
            Actor* a = squares[i];
            const double x = a->vars->x, y = a->vars->y;
            const int dx = frame % 8 < 4 ? 1 : -1, dy = (frame + int(i)) % 6 < 3 ? 1 : -1;
            a->SetPos(x + dx, y);
            a->SetPos(x + dx, y + dy);
            if ((frame + int(i)) % 5 == 0) a->SetPos(x, y);  // back where it was drawn
            if (frame % 7 == int(i)) a->OwnImage()->SetVisible(a->OwnImage()->Visible() ? 0 : 1);
        }
        krEngine->Draw();
        ASSERT_EQ(full.firstDifferentRow(), -1) << "frame " << frame;
    }
}

TEST_F(ActorState, AnimationsAndFrames)
{
    Actor* ball = ballWithFrames(3);
    EXPECT_EQ(ball->GetAnimIndex("walk"), 0);
    EXPECT_EQ(ball->GetAnimIndex("icon"), -1);
    EXPECT_TRUE(ball->GetAnimName(0) == "icon");
    EXPECT_TRUE(ball->GetAnimName(2) == "walk");
    EXPECT_EQ(ball->GetAnimName(3).GetLength(), 0);
    EXPECT_EQ(ball->vars->nframes, 3);
    EXPECT_EQ(ball->vars->animindex, 0);
    ball->SetFrame(2);
    ball->SetAnimation("nothing", false);
    EXPECT_TRUE(ball->AnimationName() == "walk");
    EXPECT_EQ(ball->Sprite()->Frame(), 2);
    ball->SetAnimation("icon", false);  // no frames: -1
    EXPECT_EQ(ball->vars->animpos, -1);
    ball->SetAnimation("walk", true);  // keeps frame -1? no: only a frame >= 0 is kept
    EXPECT_EQ(ball->vars->animpos, 0);
    ball->SetFrame(7);
    EXPECT_EQ(ball->vars->animpos, 2);

    ball->SetAnimationDirection(BACKWARD);
    EXPECT_FALSE(ball->Has(ACTOR_ANIMATION_FORWARD));
    ball->SetAnimationDirection(STOPPED);
    EXPECT_EQ(ball->animationCounter, 0);
    ball->SetAnimationDirection(99);
    EXPECT_EQ(ball->animationCounter, 0);
}

// An animation's rate arrives as an unsigned 16-bit value and the action
// keeps it signed: a value above 32767 is a negative rate -r, r / 10000
// frames per second.
TEST_F(ActorState, AnAnimationRateAbove32767IsASlowRate)
{
    Actor* ball = new ActorEdit("ball", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    // 45536 is -20000: 2 frames per second, every 16th tick at 32 a second.
    ASSERT_TRUE(ball->AddAnimation("slow", "slow.bmp", 1, 1, 0, 0, 45536));
    KrAction* slow = ball->SpriteResource()->GetAction("slow");
    ASSERT_NE(slow, nullptr);
    double acc = 0;
    std::string due;
    for (int tick = 0; tick < 32; ++tick) due += slow->FrameTimerDue(acc, 32) ? '1' : '0';
    const std::string period = "1" + std::string(15, '0');
    EXPECT_EQ(due, period + period);
}

// An animation the resource already has takes the settings an actor
// gives it only while it names no image, as the animations the container
// holds do: a packed game's animations run at the rates their actors give.
TEST_F(ActorState, AnAnimationWithoutAnImageNameTakesTheGivenSettings)
{
    const struct {
        const char* storedImage;
        const char* givenImage;
        int32_t rate;
        const char* image;
    } cases[] = {
        {"", "walk.bmp", 12, "walk.bmp"},
        {"", "", 12, ""},
        {"own.bmp", "", 30, "own.bmp"},
        {"own.bmp", "walk.bmp", 30, "own.bmp"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.storedImage) + " / " + c.givenImage);
        const vekString name(("ball" + std::to_string(n++)).c_str());
        KrSpriteResource* resource = KrSpriteResource::CreateInMemory(name);
        resource->AddAction(KrAction::CreateInMemory("walk", c.storedImage, 1, 1, 0, 0, 30));
        krEngine->Vault()->AddResource(resource);
        Actor* ball = new ActorEdit(name, nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
        ASSERT_TRUE(ball->AddAnimation("walk", c.givenImage, 2, 1, 3, 4, 12));
        const KrAction* walk = resource->GetAction("walk");
        EXPECT_EQ(walk->FrameRate(), c.rate);
        EXPECT_TRUE(walk->SecondName() == c.image);
        EXPECT_EQ(walk->Param(0), c.rate == 12 ? 2 : 1);
    }
}

TEST_F(ActorState, ParentsAndPaths)
{
    Actor* a = new ActorEdit("a", nullptr, false, ACTOR_TYPE_FRAME, 10, 10);
    Actor* b = new ActorEdit("b", a, false, ACTOR_TYPE_FRAME, 10, 10);
    a->SetPos(100, 0);
    b->SetPos(5, 0);
    krEngine->Tree()->Walk();
    EXPECT_EQ(a->SetParent(b), 2);  // its own child
    EXPECT_EQ(a->Parent(), root);
    EXPECT_EQ(b->SetParent(a), 3);  // the same parent
    EXPECT_EQ(b->SetParent(nullptr), 1);
    EXPECT_EQ(b->Parent(), root);
    krEngine->Tree()->Walk();
    EXPECT_EQ(b->vars->x, 5);  // outside game mode the local position stays

    gameState.gameMode = 1;
    EXPECT_EQ(b->SetParent(a), 3);
    EXPECT_EQ(b->vars->x, -95);  // the same screen spot under a
    EXPECT_EQ(b->originX, -95);
    gameState.gameMode = 0;

    Path* path = reinterpret_cast<Path*>(a);
    b->xPath = b->yPath = path;
    b->vars->pathxpos = 7;
    b->Set(ACTOR_MOVING, true);
    b->SetPath("any", 3);
    EXPECT_EQ(b->xPath, path);
    EXPECT_EQ(b->vars->pathxpos, 0);
    EXPECT_FALSE(b->Has(ACTOR_MOVING));
    b->SetPath("missing", X_AXIS);
    EXPECT_EQ(b->xPath, nullptr);
    EXPECT_EQ(b->yPath, nullptr);
}

TEST_F(ActorState, SizesCursorsAndTimersByKind)
{
    Actor* empty = new Actor("ghost", nullptr, ACTOR_TYPE_SPRITE, 0, 0, nullptr, false, -1);
    EXPECT_EQ(empty->GetWidth(), 0);  // the shared empty image
    EXPECT_TRUE(empty->GetBounds().xmin == 0 && empty->GetBounds().xmax == 0);
    Actor* canvas = new ActorEdit("board", nullptr, false, ACTOR_TYPE_CANVAS, 30, 20);
    EXPECT_EQ(canvas->GetWidth(), 30);
    EXPECT_EQ(canvas->GetArea(), 600);
    EXPECT_EQ(canvas->CanvasResource()->Store().Row(0)[3], 1);  // black with alpha 1
    Actor* region = new Actor("zone", nullptr, ACTOR_TYPE_REGION, 8, 8, nullptr, false, -1);
    EXPECT_EQ(region->cursor.framesAcross, 0);  // no cursor until one is loaded
    region->SetCursor("hand.bmp", 1, 1, 0, 0);
    EXPECT_NE(region->GetCursor(), nullptr);
    gameState.gameMode = 1;
    EXPECT_EQ(region->GetCursor(), nullptr);
    gameState.gameMode = 0;

    // Outside a packed game a defined actor's timer stops at once.
    Actor* edit = new ActorEdit("ball", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    struct Timers : ActorActions {
        uint32_t run(Actor&, ActorEvent, uint32_t, const ActorEventArgs&) override { return 40; }
    } timers;
    StandIn fortyMilliseconds(worldServices().actorActions, &timers);
    edit->SetTable(fakeTable());
    empty->SetTable(fakeTable());
    EXPECT_EQ(fireEvent(*edit, ActorEvent::Timer, {nullptr, 1}), 0u);
    EXPECT_EQ(fireEvent(*empty, ActorEvent::Timer, {nullptr, 1}), 40u);
    gameState.packedGame = 1;
    edit->Register();
    EXPECT_EQ(fireEvent(*edit, ActorEvent::Timer, {nullptr, 1}), 40u);
    gameState.packedGame = 0;
    edit->SetTable(nullptr);
    empty->SetTable(nullptr);
}

}  // namespace
