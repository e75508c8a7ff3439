// Tile sets in collisions: the tiles' own pixels count, the gaps between
// them do not, tiles never meet tiles, and the contact angle is measured
// with the other actor's image moved. As path-finding obstacles they are
// their tiles, too.
#include "core/globals.h"
#include "pathfind/geo_path_finder.h"
#include "pathfind/path_requests.h"
#include "runtime/events/builtin_actions.h"
#include "runtime/world/collision_queries.h"
#include "runtime/world/physical_response.h"
#include "runtime/world/tile.h"
#include "sprite/sprite.h"
#include "sprite/vault.h"
#include "tests/runtime/collision_fixture.h"
#include "tools/writer/sprite_writer.h"
#include <algorithm>

using namespace collisiontest;
using namespace testdata;
using Log = std::vector<std::string>;

class TileCollisions : public CollisionFixture {
protected:
    void SetUp() override
    {
        CollisionFixture::SetUp();
        // "bricks": one opaque 4 x 4 frame.
        SpritePicture picture(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) picture.set(x, y, 255, 255, 255);
        Era era;
        SpriteRecord sprite{"bricks", 1, {{"brick", 1, {frameFromPicture(picture)}}}};
        ContainerWriter container(era);
        container.add({"bricks", KR_SPRITE_RESOURCE, writeSpriteBody(sprite, {era.minor(), true}), true});
        bytes = container.build(0);
        ASSERT_TRUE(krEngine->Vault()->LoadDataFile(SDL_RWFromConstMem(bytes.data(), int(bytes.size()))));
    }
    // A tile set at (x, y) with bricks at (0, 0) and (8, 0) relative to it:
    // its pixels are x .. x + 3 and x + 8 .. x + 11.
    Actor* wall(int32_t x, int32_t y)
    {
        ActorDef d;
        d.name = "bricks";
        d.x = x;
        d.y = y;
        d.hasTiles = true;
        d.tiles.name = "wall";
        d.tiles.images = {"brick"};
        d.tiles.elements = {{1, 0, 0, 0, 0}, {2, 0, 0, 8, 0}};
        Actor* a = load(record(49, d), 49);
        EXPECT_TRUE(a && a->tiles) << SDL_GetError();
        actorRegistry().AdoptLoadedActor(a);  // alive, as at start-up
        a->SaveAnteriorPosition();
        actorRegistry().EnterVision(a);
        krEngine->Tree()->Walk();
        return a;
    }

    Bytes bytes;
};

TEST_F(TileCollisions, TheTilesPixelsCountAndTheGapsDoNot)
{
    loadTable("box", "", {hit("bricks", "boxHit", COLLISION_LEFT_SIDE), finish("bricks", "boxEnd")});
    loadTable("bricks", "", {hit("box", "wallHit", COLLISION_LEFT_SIDE), finish("box", "wallEnd")});
    Actor* w = wall(10, 8);
    Actor* box = make("box", 14, 8, 2, 2);  // in the gap
    EXPECT_EQ(pass(), Log{});
    // Against the first brick's right edge: the box's overlap grows moving
    // left, which for the wall's own test too (the box's image is the one
    // moved) is the angle 180, not "Left Side".
    box->SetPos(13, 8);
    EXPECT_EQ(pass(), Log{});
    // Against the second brick's left edge: 0 degrees, "Left Side" for both.
    box->SetPos(17, 9);
    EXPECT_EQ(pass(), (Log{"bricks.0:wallHit/box.0", "box.0:boxHit/bricks.0"}));
    box->SetPos(14, 9);
    EXPECT_EQ(pass(), (Log{"bricks.0:wallEnd/box.0", "box.0:boxEnd/bricks.0"}));
    EXPECT_EQ(builtin::CollisionFree(vekString("box.0"), 14, 0), 1);
    EXPECT_EQ(builtin::CollisionFree(vekString("box.0"), 11, 9), 0);
    EXPECT_EQ(box->vars->x, 14);
    // Beside the first brick, apart: the overlap would grow moving left.
    EXPECT_EQ(GetCollisionNormal(box, w, MOVE_BOTH_ACTORS, true), pi);
    EXPECT_EQ(GetCollisionNormal(w, box, MOVE_BOTH_ACTORS, true), pi);
}

TEST_F(TileCollisions, TilesNeverMeetTiles)
{
    loadTable("bricks", "", {hit("Any Actor", "hit")});
    wall(10, 8);
    wall(12, 9);
    EXPECT_EQ(pass(), Log{});
}

TEST_F(TileCollisions, AMoveToRoutesAroundEachTileNotTheWholeSet)
{
    Actor* w = wall(10, 8);
    w->SetPos(30, 20);
    make("box", 0, 20, 2, 2);
    gamePathRequests().Stop();  // the request waits: only the boxes are judged
    GeoPathFinder::DestroyAll();
    ASSERT_EQ(builtin::MoveTo(vekString("box.0"), 60, 20, 2, vekString("Game Center"), vekString("bricks")), 1);
    EXPECT_EQ(gamePathRequests().Pending(), 1);
    gamePathRequests().ClearPathRequests();

    // A box centred on each tile's position relative to the world root, as
    // wide as its 4 pixels, the gap between them left free.
    std::vector<Box> boxes = GeoPathFinder::GetOrCreate("bricks")->Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.cx < b.cx; });
    const float cx[] = {30, 38};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(boxes[size_t(i)].cx, cx[i]);
        EXPECT_EQ(boxes[size_t(i)].cy, 20);
        EXPECT_EQ(boxes[size_t(i)].w, 4);
        EXPECT_EQ(boxes[size_t(i)].h, 4);
    }
    GeoPathFinder::DestroyAll();
}
