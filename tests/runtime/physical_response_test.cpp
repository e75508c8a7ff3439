// The contact normal, the push-apart and the momentum exchange on box-only
// actors, whose overlaps are exact; and a bounce over several frames
// against positions computed from the exchange formula.
#include "runtime/events/action_execute.h"
#include "runtime/events/builtin_actions.h"
#include "runtime/world/physical_response.h"
#include "tests/runtime/collision_fixture.h"
#include "tests/runtime/record_from_image.h"
#include "tests/support/walking_sprite.h"
#include "sprite/sprite.h"
#include <cmath>

using namespace collisiontest;

namespace {

testdata::RecordImage responseRecord(uint32_t moveType, uint32_t massType, double eventMass, double collideMass,
                                     double eventMultiplier, double collideMultiplier)
{
    testdata::RecordImage r;
    r.type(ACTION_PHYSICAL_RESPONSE).u32(72, moveType).u32(76, massType).f64(80, eventMass).f64(88, collideMass);
    // The collide actor's multiplier is stored first.
    r.f64(96, collideMultiplier).f64(104, eventMultiplier);
    return r;
}

bool overlap(Actor* a, Actor* b)
{
    return KrImage::CollisionCount(b->GetImage(), a->GetImage()) != 0;
}

}  // namespace

class Response : public CollisionFixture {
protected:
    // PhysicalResponse run from its record in that event context; its answer.
    int respond(Actor* event, Actor* collide, int moveType, int massType, double me, double mk, double em = 1,
                double km = 1)
    {
        struct Answering : ActionBodies {
            int answer = -1;
            int PhysicalResponse(int m, int t, double me, double mk, double em, double km) override
            {
                return answer = builtin::PhysicalResponse(m, t, me, mk, em, km);
            }
        } bodies;
        stAction r = recordFromImage(responseRecord(uint32_t(moveType), uint32_t(massType), me, mk, em, km));
        StandIn answering(eventServices().actionBodies, &bodies);
        Action::Execute(nullptr, &r, event, collide, false, false);
        answering.restore();
        return bodies.answer;
    }
    static void velocity(Actor* a, double vx, double vy)
    {
        a->vars->xvelocity = vx;
        a->vars->yvelocity = vy;
    }
};

TEST_F(Response, FallingOntoAHeavyFloorGoesBackUp)
{
    Actor* ball = make("ball", 0, 2);
    Actor* floor = make("floor", -20, 10, 100, 10);
    velocity(ball, 0, 5);
    EXPECT_EQ(respond(ball, floor, MOVE_EVENT_ACTOR_ONLY, USE_SPECIFIED_MASS, 1, 1e6, 2), 1);
    EXPECT_FALSE(overlap(ball, floor));
    EXPECT_EQ(ball->vars->y, 0.5);  // three half-pixel steps up
    EXPECT_NEAR(ball->vars->x, 0, 1e-15);
    EXPECT_NEAR(ball->vars->yvelocity, 2 * (5 - 2 * 1e6 * 5 / (1e6 + 1)), 1e-9);
    EXPECT_NEAR(ball->vars->xvelocity, 0, 1e-12);
    EXPECT_EQ(floor->vars->y, 10);
    EXPECT_EQ(floor->vars->yvelocity, 0);
}

TEST_F(Response, EqualMassesHeadOnExchangeTheirVelocities)
{
    Actor* a = make("a", 0, 0);
    Actor* b = make("b", 8, 0);
    velocity(a, 3, 0);
    velocity(b, -3, 0);
    EXPECT_EQ(respond(a, b, MOVE_BOTH_ACTORS, USE_SPECIFIED_MASS, 2, 2), 1);
    EXPECT_NEAR(a->vars->xvelocity, -3, 1e-12);
    EXPECT_NEAR(b->vars->xvelocity, 3, 1e-12);
    EXPECT_FALSE(overlap(a, b));
    EXPECT_EQ(a->vars->x, -1);  // both stepped apart, one pixel each
    EXPECT_EQ(b->vars->x, 9);
}

TEST_F(Response, ExchangedVelocitiesAreLimitedByTheActorsSize)
{
    struct Case {
        double eventVy, collideVx;  // a massless event actor gets (2 collideVx, eventVy)
        double vx, vy;
    };
    const Case cases[] = {{20, 10, 9.8, 9.8}, {0, 15, 14, 0}, {0, 5, 10, 0}};
    for (const Case& c : cases) {
        Actor* a = make("a", 0, 0, 20, 20);
        Actor* b = make("b", 18, 0, 20, 20);
        velocity(a, 0, c.eventVy);
        velocity(b, c.collideVx, 0);
        EXPECT_EQ(respond(a, b, MOVE_EVENT_ACTOR_ONLY, USE_SPECIFIED_MASS, 1e-12, 1), 1);
        EXPECT_NEAR(a->vars->xvelocity, c.vx, 1e-6) << c.collideVx;
        EXPECT_NEAR(a->vars->yvelocity, c.vy, 1e-6) << c.collideVx;
        EXPECT_EQ(b->vars->xvelocity, c.collideVx);  // not moved by type 0
        delete a;
        delete b;
    }
}

TEST_F(Response, WhatCannotActChangesNothing)
{
    Actor* a = make("a", 0, 0);
    Actor* b = make("b", 5, 0);
    velocity(a, 3, 0);
    struct Case {
        Actor* collide;
        int moveType, massType;
        double me, mk;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {nullptr, MOVE_BOTH_ACTORS, USE_SPECIFIED_MASS, 1, 1},  // no collide actor
        {b, 3, USE_SPECIFIED_MASS, 1, 1},
        {b, -1, USE_SPECIFIED_MASS, 1, 1},
        {b, MOVE_BOTH_ACTORS, 5, 1, 1},
        {b, MOVE_BOTH_ACTORS, USE_SPECIFIED_MASS, 0, 1},
        {b, MOVE_BOTH_ACTORS, USE_SPECIFIED_MASS, 1, nan},
        {b, MOVE_BOTH_ACTORS, USE_CALCULATED_MASS, 1, 1},  // areas of 0: no NaN
    };
    for (const Case& c : cases) {
        EXPECT_EQ(respond(a, c.collide, c.moveType, c.massType, c.me, c.mk), 0);
        EXPECT_EQ(a->vars->x, 0);
        EXPECT_EQ(b->vars->x, 5);
        EXPECT_EQ(a->vars->xvelocity, 3);
        EXPECT_EQ(b->vars->xvelocity, 0);
    }
}

TEST_F(Response, TheAngleAloneLeavesBothActorsExactlyInPlace)
{
    Actor* a = make("a", 3.25, 0.75);
    Actor* b = make("b", 3.5, 1);  // deep: the velocities back them off
    velocity(a, 1, 0.5);
    velocity(b, -1, 0);
    const double angle = GetCollisionNormal(a, b, MOVE_BOTH_ACTORS, true);
    EXPECT_TRUE(std::isfinite(angle));
    EXPECT_EQ(a->vars->x, 3.25);
    EXPECT_EQ(a->vars->y, 0.75);
    EXPECT_EQ(b->vars->x, 3.5);
    EXPECT_EQ(b->vars->y, 1);
    EXPECT_TRUE(overlap(a, b));
}

TEST_F(Response, ThePushApartEndsAtTheFirstActorsLimit)
{
    // A 4 x 4 actor inside a 40 x 40 one, standing still: no normal, angle 0.
    Actor* small = make("small", 18, 18, 4, 4);
    Actor* big = make("big", 0, 0, 40, 40);
    EXPECT_EQ(GetCollisionNormal(small, big, MOVE_BOTH_ACTORS, false), 0);
    // 0.7 x 4 = 2.8: five steps of 0.5, then the sixth would pass it and
    // ends the push-apart for both.
    EXPECT_EQ(small->vars->x, 18 - 2.5);
    EXPECT_EQ(big->vars->x, 2.5);
    EXPECT_EQ(small->vars->y, 18);
    EXPECT_TRUE(overlap(small, big));
    // A NaN velocity counts as none, and a deep pair still ends.
    velocity(small, std::nan(""), 0);
    EXPECT_EQ(GetCollisionNormal(small, big, MOVE_EVENT_ACTOR_ONLY, false), 0);
    EXPECT_TRUE(std::isfinite(small->vars->x));
}

TEST_F(Response, ABounceEndsTheContactAndFollowsTheFormulaFrameByFrame)
{
    loadTable("ball", "", {hit("wall", "bounce", 0, true), finish("wall", "end")});
    Actor* ball = make("ball", 0, 0);
    Actor* wall = make("wall", 20, -15, 10, 40);
    velocity(ball, 3, 0);
    const testdata::RecordImage bounce = responseRecord(MOVE_EVENT_ACTOR_ONLY, USE_SPECIFIED_MASS, 1, 1e6, 1, 1);
    onRun() = [&](Actor* event, Actor* collide, const std::string& tag) {
        if (tag != "bounce") return;
        stAction r = recordFromImage(bounce);
        Action::Execute(nullptr, &r, event, collide, false, false);
    };
    // The oracle: 3 px a frame until the ball's right edge passes the wall's
    // left edge at x = 12; pushed back to 10.5, then the exchanged velocity.
    const double back = 3 - 2 * 1e6 * 3 / (1e6 + 1);
    const double expected[] = {3, 6, 9, 10.5, 10.5 + back, 10.5 + 2 * back, 10.5 + 3 * back};
    std::vector<std::vector<std::string>> events;
    for (double x : expected) {
        ball->SetPos(ball->vars->x + ball->vars->xvelocity, ball->vars->y);
        events.push_back(pass());
        ball->SaveAnteriorPosition();
        wall->SaveAnteriorPosition();
        EXPECT_NEAR(ball->vars->x, x, 1e-9);
    }
    // The Finish ran inside the bounce: the contact is over at once.
    EXPECT_EQ(events[3], (std::vector<std::string>{"ball.0:bounce/wall.0", "ball.0:end/wall.0"}));
    for (size_t i = 0; i < events.size(); ++i)
        if (i != 3) {
            EXPECT_TRUE(events[i].empty()) << i;
        }
    EXPECT_EQ(wall->vars->x, 20);
    EXPECT_FALSE(isInCollision(ball, wall));
}

TEST_F(Response, AnActorWithoutASavedAnteriorPositionStandsStillForTheExchange)
{
    // Actors that have just entered the game: no frame has ended with them
    // in view, so nothing has moved them yet, wherever they stand.
    const auto fresh = [&](const char* name, double x, double y, int w, int h) {
        Actor* a = make(name, x, y, w, h);
        a->Set(ACTOR_ANTERIOR_SAVED, false);
        a->anteriorX = a->anteriorY = 0;
        return a;
    };
    Actor* ball = fresh("ball", 100, 40, 10, 10);
    Actor* floor = fresh("floor", 90, 48, 40, 10);
    velocity(ball, 0, 5);
    EXPECT_EQ(respond(ball, floor, MOVE_EVENT_ACTOR_ONLY, USE_SPECIFIED_MASS, 1, 1e6), 1);
    EXPECT_NEAR(ball->vars->xvelocity, 0, 1e-9);
    EXPECT_NEAR(ball->vars->yvelocity, 5 - 2 * 1e6 * 5 / (1e6 + 1), 1e-9);
    // Two resting actors pushed apart give each other nothing.
    Actor* a = fresh("a", 60, 20, 10, 10);
    Actor* b = fresh("b", 68, 20, 10, 10);
    EXPECT_EQ(respond(a, b, MOVE_BOTH_ACTORS, USE_SPECIFIED_MASS, 1, 1), 1);
    EXPECT_FALSE(overlap(a, b));
    EXPECT_NEAR(a->vars->xvelocity, 0, 1e-9);
    EXPECT_NEAR(a->vars->yvelocity, 0, 1e-9);
    EXPECT_NEAR(b->vars->xvelocity, 0, 1e-9);
    EXPECT_NEAR(b->vars->yvelocity, 0, 1e-9);
}

TEST_F(Response, AnAnimatedActorWithoutASavedAnteriorFrameHasNotChangedItsFrame)
{
    // A ball that came 3 px since the last frame meets an animated actor
    // that has just entered the game, showing its third frame: the actor
    // rests, so with equal masses the ball stops.
    if (!krEngine->Vault()->GetResource("walker", KR_SPRITE_RESOURCE)) testdata::addWalkingSprite("walker");
    Actor* ball = make("ball", 0, 0);
    ball->anteriorX = -3;
    velocity(ball, 3, 0);
    Actor* walker = new Actor("walker", nullptr, ACTOR_TYPE_SPRITE, 0, 0, nullptr, false, -1);
    walker->Register();
    walker->AddAnimation("walk", "", 1, 1, 0, 0, 30);
    walker->SetAnimation("walk", false);
    walker->SetPos(9, 0);
    walker->Sprite()->SetFrame(2);
    EXPECT_EQ(respond(ball, walker, MOVE_EVENT_ACTOR_ONLY, USE_SPECIFIED_MASS, 1, 1), 1);
    EXPECT_NEAR(ball->vars->xvelocity, 0, 1e-9);
    // Once its frame is saved, a frame that moved on counts again.
    walker->SaveAnteriorPosition();
    walker->Sprite()->SetFrame(3);
    velocity(ball, 3, 0);
    EXPECT_EQ(respond(ball, walker, MOVE_EVENT_ACTOR_ONLY, USE_SPECIFIED_MASS, 1, 1), 1);
    EXPECT_NEAR(ball->vars->xvelocity, 3, 1e-9);
}
