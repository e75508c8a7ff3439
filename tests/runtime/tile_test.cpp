// Tile sets read from actor records: elements as child sprites of the
// actor, duplicate keys, clamped frames, missing image names, the size and
// area caches, copies, and the pixels the engine draws for them.
#include "runtime/world/actor_frame.h"
#include "runtime/world/tile.h"
#include "sprite/engine.h"
#include "sprite/node_tree.h"
#include "sprite/sprite.h"
#include "sprite/vault.h"
#include "tests/runtime/actor_fixture.h"
#include "tools/writer/sprite_writer.h"

using namespace testdata;

namespace {

struct Colour {
    uint8_t r, g, b;
};
const Colour red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};

FrameRecord square(Colour c)
{
    SpritePicture picture(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) picture.set(x, y, c.b, c.g, c.r);
    return frameFromPicture(picture);
}

// A sequence entry: the sequence's name, the animation it shows, its frames.
AnimationEntryDef listedSequence(const char* sequence, const char* animation, std::vector<uint16_t> frames)
{
    AnimationEntryDef entry;
    entry.kind = 1;
    entry.name = animation;
    entry.sequenceName = sequence;
    entry.frames = std::move(frames);
    return entry;
}

class TileTest : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        Era era;
        // "bricks": the animation "warm" (red, green) first, then "cold" (blue).
        SpriteRecord sprite{"bricks", 1, {{"warm", 1, {square(red), square(green)}}, {"cold", 2, {square(blue)}}}};
        ContainerWriter container(era);
        container.add({"bricks", KR_SPRITE_RESOURCE, writeSpriteBody(sprite, {era.minor(), true}), true});
        bytes = container.build(0);
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        ASSERT_TRUE(krEngine->Vault()->LoadDataFile(rw));  // the vault owns the stream
    }

    Actor* loadTiles(const std::vector<TileDef::Element>& elements, int32_t x = 10, int32_t y = 8)
    {
        ActorDef d;
        d.name = "bricks";
        d.x = x;
        d.y = y;
        d.hasTiles = true;
        d.tiles.name = "wall";
        d.tiles.images = {"warm", "cold", "none"};
        d.tiles.elements = elements;
        Actor* actor = load(record(49, d), 49);
        EXPECT_NE(actor, nullptr) << SDL_GetError();
        return actor;
    }

    Bytes bytes;
};

TEST_F(TileTest, ElementsSizesAndCopies)
{
    Actor* actor = loadTiles({{1, 0, 1, 4, 0},    // warm frame 1: green, replaced below
                              {2, 1, 0, 6, 2},    // cold: blue
                              {3, 2, 0, -4, 3},   // no animation "none": the first (warm), red
                              {4, 1, 200, 2, 5},  // frame beyond the animation: its last
                              {5, 9, 0, 8, 8},    // an index without a name: the first animation
                              {1, 0, 1, 2, 0}});  // the same key again
    ASSERT_NE(actor, nullptr);
    ASSERT_TRUE(actor->tiles);
    Tile& tiles = *actor->tiles;
    EXPECT_EQ(tiles.Count(), 5);
    int children = 0;
    for (KrImNode* n = tiles.BaseNode()->FirstChild(); n; n = n->NextSibling()) ++children;
    EXPECT_EQ(children, 5) << "the replaced element's sprite is gone";
    EXPECT_TRUE(tiles.GetImageName(1) == "cold");
    EXPECT_EQ(tiles.GetImageName(3).GetLength(), 0);
    EXPECT_EQ(tiles.GetImageName(-1).GetLength(), 0);
    // Covered: x -4 ... 9, y 0 ... 9 (with the origin).
    EXPECT_EQ(tiles.Width(), 14);
    EXPECT_EQ(tiles.Height(), 10);
    EXPECT_EQ(tiles.Area(), 5 * 4);
    EXPECT_EQ(actor->GetWidth(), 14);
    EXPECT_EQ(actor->GetArea(), 5) << "an actor's area counts its tiles";

    Actor* copy = Actor::Clone(actor, false, true, 30, 30, false, false);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->tiles);
    EXPECT_EQ(copy->tiles->Count(), 5);
    EXPECT_EQ(copy->tiles->Width(), 14);
    EXPECT_EQ(copy->tiles->Height(), 10);
    EXPECT_EQ(copy->tiles->Area(), 20);
    delete copy;
    delete actor;
}

TEST_F(TileTest, EmptyAndHiddenSetsCoverTheOrigin)
{
    Actor* none = loadTiles({});
    ASSERT_TRUE(none && none->tiles);
    EXPECT_EQ(none->tiles->Width(), 1);
    EXPECT_EQ(none->tiles->Height(), 1);
    EXPECT_EQ(none->tiles->Area(), 0);
    delete none;

    Actor* far = loadTiles({{1, 1, 0, 20, 30}});
    ASSERT_TRUE(far && far->tiles);
    EXPECT_EQ(far->tiles->Width(), 22) << "from the origin to the tile";
    EXPECT_EQ(far->tiles->Height(), 32);
    delete far;

    Actor* hidden = loadTiles({{1, 1, 0, 20, 30}, {2, 0, 0, -3, -3}});
    ASSERT_TRUE(hidden && hidden->tiles);
    hidden->tiles->BaseNode()->SetVisible(0);
    EXPECT_EQ(hidden->tiles->Area(), 0);
    EXPECT_EQ(hidden->tiles->Width(), 1);
    EXPECT_EQ(hidden->tiles->Height(), 1);
    delete hidden;
}

// A copy of a tile set without elements shows the set's animation; a copy
// with elements, like a loaded set, keeps showing only its tiles.
TEST_F(TileTest, ACopyOfAnEmptySetShowsTheSetsAnimation)
{
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty" : "with a tile");
        ActorDef d;
        d.name = "bricks";
        d.animations = {listedSequence("chill", "cold", {0})};
        d.hasTiles = true;
        d.tiles.name = "chill";
        d.tiles.images = {"warm"};
        if (!empty) d.tiles.elements = {{1, 0, 0, 0, 0}};
        Actor* actor = load(record(49, d), 49);
        ASSERT_TRUE(actor && actor->tiles) << SDL_GetError();
        EXPECT_TRUE(actor->AnimationName() == "text");

        Actor* copy = Actor::Clone(actor, false, true, 30, 30, false, false);
        ASSERT_TRUE(copy && copy->tiles);
        EXPECT_TRUE(copy->AnimationName() == (empty ? "chill" : "text"));
        ASSERT_NE(copy->Sprite()->GetAction(), nullptr);
        EXPECT_TRUE(copy->Sprite()->GetAction()->Name() == (empty ? "cold" : "text"));
        delete copy;
        delete actor;
    }
}

TEST_F(TileTest, TheEngineDrawsEveryTileWhereItsPositionPutsIt)
{
    const std::vector<TileDef::Element> elements = {{1, 0, 0, 0, 0}, {2, 0, 1, 2, 0}, {3, 1, 0, 0, 2}, {4, 1, 0, 6, 1}};
    Actor* actor = loadTiles(elements);
    ASSERT_TRUE(actor && actor->tiles);
    actor->Register();
    SDL_Surface* screen = firstScreen;
    krEngine->Tree()->Walk();
    const KrTransform& at = actor->tiles->BaseNode()->CompositeTransform();
    const int ox = at.x >> 11, oy = at.y >> 11;
    ASSERT_TRUE(ox > 0 && oy > 0 && ox + 8 < screen->w && oy + 4 < screen->h) << ox << "," << oy;
    krEngine->DirtyList()->AddRect(krEngine->ScreenBounds());
    krEngine->Draw();

    // The image built from the tiles: each element's 2 x 2 colour at its place.
    const Colour colours[2][2] = {{red, green}, {blue, blue}};
    auto pixel = [&](int x, int y) {
        return static_cast<uint32_t*>(screen->pixels)[y * screen->pitch / 4 + x] & 0xFFFFFF;
    };
    const uint32_t background = pixel(0, 0);
    auto expectPicture = [&](bool tilesShown, const char* what) {
        int wrong = 0;
        for (int y = 0; y < screen->h; ++y)
            for (int x = 0; x < screen->w; ++x) {
                uint32_t want = background;
                for (const TileDef::Element& e : elements)
                    if (tilesShown && x >= ox + e.x && x < ox + e.x + 2 && y >= oy + e.y && y < oy + e.y + 2) {
                        const Colour c = colours[e.image][e.frame];
                        want = SDL_MapRGB(screen->format, c.r, c.g, c.b);
                    }
                if (pixel(x, y) != want && wrong++ < 5)
                    ADD_FAILURE() << what << " " << x << "," << y << ": " << std::hex << pixel(x, y) << " want "
                                  << want;
            }
        EXPECT_EQ(wrong, 0) << what;
    };
    expectPicture(true, "shown");

    // Drawn only while the actor and every node above the tiles is fully
    // visible: an actor that is not drawn but still takes events hides its
    // tiles, which the pointer still finds.
    actor->GetImage()->SetVisible(KR_DONT_DRAW_ONLY);
    krEngine->Draw();
    expectPicture(false, "not drawn");
    KrImageList hits;
    krEngine->Tree()->HitTest(ox, oy, 0, &hits);
    EXPECT_EQ(hits.Count(), 1);
    actor->GetImage()->SetVisible(KR_VISIBLE);
    krEngine->Draw();
    expectPicture(true, "shown again");
}

// The frame update of an actor showing a listed sequence over the same
// sprite: the sequence's order and rate pick the sprite's frames.
TEST_F(TileTest, AListedSequenceDrivesItsActorsFrames)
{
    ActorDef d;
    d.name = "bricks";
    AnimationEntryDef flash = listedSequence("flash", "warm", {1, 0, 7});  // 7 is beyond "warm": its last frame shows
    flash.frameRate = 15;                                                 // every second frame at 30
    d.animations = {flash};
    Actor* actor = load(record(49, d), 49);
    ASSERT_NE(actor, nullptr) << SDL_GetError();
    actor->Register();
    actor->SetAnimation("flash", false);
    ASSERT_EQ(actor->Sprite()->Frame(), 1);
    gameState.frameRate = 30;
    std::vector<int> frames, animpos;
    for (int i = 0; i < 6; ++i) {
        UpdateActorFrame(actor);
        frames.push_back(actor->Sprite()->Frame());
        animpos.push_back(actor->vars->animpos);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(animpos, (std::vector<int>{1, 1, 1, 0, 0, 1})) << "the frame before each step";
}

}  // namespace
