// A group of many sprites whose ancestor scrolls: children far from the
// window follow the move only when read. Beside it a twin group that also
// holds a plain node, which keeps its sprites from following lazily, so its
// walk recomputes them all. Frame by frame both must give the same shown
// rectangles, picture, hit tests, rectangle queries and collisions, and at
// the end the same values in every sprite.
#include "engine_fixture.h"
#include "sprite/sprite.h"
#include "sprite_data.h"
#include <functional>

namespace {

// The grid is 14 * 8 = 112 by 10 * 8 = 80 pixels and starts at (-20, -12), so it overhangs the 64
// x 48 window on every side. Scrolling therefore brings tiles in and takes others out.
const int kColumns = 14, kRows = 10, kPitch = 8;

// Frame 0: 8 x 8, opaque but for a translucent column; frame 1: 6 x 10 at
// an offset, so that a change of frame changes the bounds.
std::unique_ptr<KrSpriteResource> tileResource()
{
    // The record below is written with the writer's defaults, so the reader globals must match
    // them until readSprite returns.
    ReaderSettingsScope settings;
    SpriteRecord s;
    s.name = "tile";
    ActionRecord a{"a", 1, {}};
    for (int f = 0; f < 2; ++f) {
        const int w = f ? 6 : 8, h = f ? 10 : 8;
        SpritePicture p(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.set(x, y, uint8_t(30 * x), uint8_t(20 * y), uint8_t(90 + 80 * f), x == 2 ? 120 : 255);
        a.frames.push_back(frameFromPicture(p, f, -f));
    }
    s.actions.push_back(a);
    return readSprite(writeSpriteBody(s));
}

// One scene, built the same way in both trees except for the plain node. The probe is a child of
// world and not of group: it scrolls along, yet stays outside the group when the two are tested
// for collision. The pointers kept here are plain ones, so a step that deletes a tile must also
// drop it from tiles.
struct Level {
    KrImNode *world, *group;
    std::vector<KrSprite*> tiles;
    KrSprite* probe;

    Level(KrNodeTree* tree, KrSpriteResource* res, bool withPlainNode)
    {
        world = new KrImNode;
        tree->AddNode(world, nullptr);
        group = new KrImNode;
        group->SetPos(-20 * KR_FIXED_ONE, -12 * KR_FIXED_ONE);
        tree->AddNode(group, world);
        if (withPlainNode) tree->AddNode(new KrImNode, group);
        for (int j = 0; j < kRows; ++j)
            for (int i = 0; i < kColumns; ++i) {
                KrSprite* t = new KrSprite(res);
                // The extra offset runs 0, 700, 1400 fixed-point units and repeats, so
                // neighbouring columns are not all spaced alike and their positions need not round
                // the same way.
                t->SetPos(i * kPitch * KR_FIXED_ONE + (i % 3) * 700, j * kPitch * KR_FIXED_ONE);
                tree->AddNode(t, group);
                tiles.push_back(t);
            }
        probe = new KrSprite(res);
        probe->SetPos(30 * KR_FIXED_ONE, 20 * KR_FIXED_ONE);
        tree->AddNode(probe, world);
    }
    // Tiles by their place in the level, -1 for the probe, -2 for others.
    std::vector<int> Places(const KrImageList& list) const
    {
        // Pointers from the two trees can never be equal, so a list is turned into indices that
        // can be compared. The order of the list is kept and is part of the comparison.
        std::vector<int> out;
        for (KrImage* image : listed(list)) {
            auto t = std::find(tiles.begin(), tiles.end(), image);
            out.push_back(t != tiles.end() ? int(t - tiles.begin()) : image == probe ? -1 : -2);
        }
        return out;
    }
};

// The move is relative to the present position, so the steps add up, and both levels stay equal
// only if each step is applied to both.
void moveBy(KrImNode* n, int32_t dx, int32_t dy)
{
    n->SetPos(n->Transform().x + dx, n->Transform().y + dy);
}

struct Step {
    const char* name;
    std::function<void(KrNodeTree*, Level&)> apply;
};

const int32_t kOne = KR_FIXED_ONE;

const Step kSteps[] = {
    {"scroll", [](KrNodeTree*, Level& l) { moveBy(l.world, -3 * kOne, -2 * kOne); }},
    {"scroll on", [](KrNodeTree*, Level& l) { moveBy(l.world, -5 * kOne, -1 * kOne); }},
    {"scroll back", [](KrNodeTree*, Level& l) { moveBy(l.world, 4 * kOne, 3 * kOne); }},
    {"scroll by a fraction", [](KrNodeTree*, Level& l) { moveBy(l.world, kOne / 2, -kOne / 4); }},
    {"scroll again", [](KrNodeTree*, Level& l) { moveBy(l.world, -6 * kOne, -2 * kOne); }},
    {"scroll far", [](KrNodeTree*, Level& l) { moveBy(l.world, -40 * kOne, -20 * kOne); }},
    {"a tile far off changes frame while scrolling",
     [](KrNodeTree*, Level& l) {
         // Tile 3 is row 0, column 3. Its x is 24 - 20 - 49.5 = -45.5 before this step's move,
         // well left of the window, so its bounds change while it is out of sight.
         l.tiles[3]->SetFrame(1);
         moveBy(l.world, 2 * kOne, 0);
     }},
    {"scroll home", [](KrNodeTree*, Level& l) { moveBy(l.world, 44 * kOne, 22 * kOne); }},
    {"scroll hidden",
     [](KrNodeTree*, Level& l) {
         // Hidden before the move, and left hidden through the next step, so that two moves gather
         // up before the world is shown again.
         l.world->SetVisible(0);
         moveBy(l.world, -3 * kOne, 0);
     }},
    {"scroll hidden on", [](KrNodeTree*, Level& l) { moveBy(l.world, -3 * kOne, -3 * kOne); }},
    {"scroll shown",
     [](KrNodeTree*, Level& l) {
         l.world->SetVisible(1);
         moveBy(l.world, 2 * kOne, 1 * kOne);
     }},
    {"scroll translucent",
     [](KrNodeTree*, Level& l) {
         l.world->SetColor(halfAlpha());
         moveBy(l.world, -2 * kOne, 0);
     }},
    {"scroll scaled",
     [](KrNodeTree*, Level& l) {
         l.world->SetScale(2 * kOne, 3 * kOne / 2);
         moveBy(l.world, -7 * kOne, -3 * kOne);
     }},
    {"scroll scaled on", [](KrNodeTree*, Level& l) { moveBy(l.world, 9 * kOne, -1 * kOne); }},
    {"scroll computed from the root between walks",
     [](KrNodeTree*, Level& l) {
         moveBy(l.world, -2 * kOne, -2 * kOne);
         // Tile 70 is row 5, column 0. Computing it alone, after the move and before the walk,
         // leaves it ahead of its siblings, and the next Draw has to cope with that mix.
         l.tiles[70]->CalcTransformFromRoot();
     }},
    {"scroll with the group computed between walks",
     [](KrNodeTree*, Level& l) {
         moveBy(l.world, 3 * kOne, 0);
         // The group is computed halfway between two moves, so what it holds matches neither the
         // last frame nor the final position.
         l.group->CalcTransformFromRoot();
         moveBy(l.world, 1 * kOne, 2 * kOne);
     }},
    {"a lagging tile deleted",
     [](KrNodeTree* t, Level& l) {
         // Moving first means that the tile is deleted before any walk has seen the new position.
         // pop_back keeps tiles in line with the tree, so indices still match between the two
         // levels.
         moveBy(l.world, -1 * kOne, -1 * kOne);
         t->DeleteNode(l.tiles.back());
         l.tiles.pop_back();
     }},
    {"a lagging tile reparented", [](KrNodeTree* t, Level& l) { t->ReparentNode(l.tiles[kColumns * 9], l.world); }},
    {"scroll after", [](KrNodeTree*, Level& l) { moveBy(l.world, 5 * kOne, 4 * kOne); }},
};

class ScrolledChildren : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Same size and 32-bit layout as the picture it is compared with, since pixelsOf takes the
        // raw words.
        twinSurface.reset(SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 48, 32, 0xFF0000, 0xFF00, 0xFF, 0));
        twin.reset(new KrSpriteEngine(twinSurface.get()));
        twin->display.updateRects = DisplayLog::Update;
        krEngine = engine.get();
        resource = tileResource();
    }
    void TearDown() override
    {
        // Both engines go before the resource, because the sprites in their trees were built on
        // it. Left to member destruction, resource would go first: it is declared last here, and
        // engine belongs to the base class.
        twin.reset();
        engine.reset();
        resource.reset();
    }
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> twinSurface{nullptr, SDL_FreeSurface};
    std::unique_ptr<KrSpriteEngine> twin;
    std::unique_ptr<KrSpriteResource> resource;
};

// Reading a tile is what makes it follow its ancestors, so inside the step loop this is called for
// the group only. Calling it on tiles there would remove the lag under test.
std::vector<int32_t> valuesOf(const KrImNode* n)
{
    const KrRect &b = n->Bounds(), &s = n->SubtreeBounds();
    const KrTransform& t = n->CompositeTransform();
    return {b.xmin, b.ymin, b.xmax, b.ymax, s.xmin, s.ymin, s.xmax, s.ymax, t.x, t.y, t.xScale, t.yScale};
}

std::vector<uint32_t> pixelsOf(SDL_Surface* s)
{
    const uint32_t* p = static_cast<uint32_t*>(s->pixels);
    return std::vector<uint32_t>(p, p + s->h * (s->pitch / 4));
}

}  // namespace

TEST_F(ScrolledChildren, FollowAsAWalkOverAllWould)
{
    Level lazy(Tree(), resource.get(), false), full(twin->Tree(), resource.get(), true);
    // A first frame on both sides gives the steps a common starting point, so the rectangles
    // compared later come from the steps and not from the first painting.
    engine->Draw();
    twin->Draw();
    for (const Step& step : kSteps) {
        step.apply(Tree(), lazy);
        step.apply(twin->Tree(), full);
        KrRectList shown, shownFull;
        engine->Draw(&shown);
        twin->Draw(&shownFull);
        ASSERT_EQ(shown, shownFull) << step.name;
        ASSERT_EQ(pixelsOf(surface.get()), pixelsOf(twinSurface.get())) << step.name;
        ASSERT_EQ(valuesOf(lazy.group), valuesOf(full.group)) << step.name;
        KrImageList found, foundFull;
        // The grid has 16 rows and 13 columns, 208 points for each step, 3 and 5 pixels apart,
        // which is finer than the unscaled tiles.
        for (int y = 0; y < 48; y += 3)
            for (int x = 0; x < 64; x += 5) {
                Tree()->HitTest(x, y, KrNodeTree::HIT_COLLECT_ALL, &found);
                twin->Tree()->HitTest(x, y, KrNodeTree::HIT_COLLECT_ALL, &foundFull);
                ASSERT_EQ(lazy.Places(found), full.Places(foundFull)) << step.name << " at " << x << ", " << y;
            }
        EXPECT_EQ(Tree()->CheckChildrenCollision(lazy.group, lazy.probe, &found),
                  twin->Tree()->CheckChildrenCollision(full.group, full.probe, &foundFull))
            << step.name;
        EXPECT_EQ(lazy.Places(found), full.Places(foundFull)) << step.name;
    }
    // Every sprite, read only now, holds what recomputing it gave the twin's;
    // the queries that visit every child (which bring them all up to date)
    // come last.
    ASSERT_EQ(lazy.tiles.size(), full.tiles.size());
    for (size_t i = 0; i < lazy.tiles.size(); ++i)
        ASSERT_EQ(valuesOf(lazy.tiles[i]), valuesOf(full.tiles[i])) << "tile " << i;
    KrImageList found, foundFull;
    Tree()->QueryRect(KrRect(10, 5, 30, 25), nullptr, &found);
    twin->Tree()->QueryRect(KrRect(10, 5, 30, 25), nullptr, &foundFull);
    EXPECT_EQ(lazy.Places(found), full.Places(foundFull));
    EXPECT_EQ(Tree()->CheckAllCollisions(lazy.probe, &found), twin->Tree()->CheckAllCollisions(full.probe, &foundFull));
    EXPECT_EQ(lazy.Places(found), full.Places(foundFull));
}
