// CollisionFree and the actors touching an actor: answers on box-only
// actors, and the tested actor left exactly where it was.
#include "runtime/events/builtin_actions.h"
#include "runtime/world/collision_queries.h"
#include "tests/runtime/collision_fixture.h"

class Queries : public CollisionFixture {};

// A 10-pixel box at x 11 covers 11 to 20 and shares column 20 with B, which covers 20 to 29, while
// at x 10 it ends at 19 and is free. At x 29 the last column still meets and at 30 it is clear.
TEST_F(Queries, CollisionFreeTestsThePlaceAndPutsTheActorBack)
{
    Actor* a = make("A", 3, 4);
    make("B", 20, 0);
    Actor* off = make("Off", 40, 0);
    off->SetCollisionState(false);
    make("A", 100, 100);
    const KrRect bounds = a->GetImage()->Bounds();
    struct Case {
        const char* target;
        int x, y, free;
    };
    // A name that matches no actor answers 0, the same as a blocked place.
    const Case cases[] = {
        {"A.0", 0, 0, 1},    {"A.0", 10, 0, 1},     {"A.0", 11, 0, 0},
        {"A.0", 29, 9, 0},   {"A.0", 30, 0, 1},     {"A.0", 40, 0, 1},  // collisions off: not in the way
        {"A", 60, 60, 1},    {"A", 15, 0, 0},                           // every clone at the place
        {"Nobody", 0, 0, 0}, {"Nobody.3", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(builtin::CollisionFree(vekString(c.target), c.x, c.y), c.free) << c.target << " " << c.x;
        // The position is held both in the actor's variables and in the image's transform, so each
        // is checked after every case, blocked or free.
        EXPECT_EQ(a->vars->x, 3);
        EXPECT_EQ(a->GetImage()->Transform().x, toFixed(3));
        EXPECT_EQ(a->GetImage()->Transform().y, toFixed(4));
        EXPECT_EQ(a->GetImage()->Bounds(), bounds);
    }
}

// D starts at row 9, the last row of A, so one shared row already counts as touching. Off overlaps
// A but has collisions off. Both lists are sorted by address, so the order of the answer is left
// open.
TEST_F(Queries, TheActorsInCollisionAreEachOtherTouchingActorOnce)
{
    Actor* a = make("A", 0, 0);
    Actor* b = make("B", 5, 5);
    make("C", 50, 0);
    Actor* d = make("D", 0, 9);
    Actor* off = make("Off", 1, 1);
    off->SetCollisionState(false);
    std::vector<Actor*> found = actorsInCollision(a);
    std::sort(found.begin(), found.end());
    std::vector<Actor*> expected{b, d};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(collisionQueryActor(vekString("B.0")), b);
    EXPECT_EQ(collisionQueryActor(vekString("B")), nullptr);  // a plain name selects nothing
    EXPECT_EQ(collisionQueryActor(vekString("Collide Actor")), nullptr);
}
