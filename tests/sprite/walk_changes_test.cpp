// A frame draws only what changed: after idle frames, a change anywhere in
// the tree (deep down, or to a group) must give the picture that drawing the
// changed scene from nothing gives. And a group of many children, found
// through its index, draws, hits and collides as a walk over all would.
#include "engine_fixture.h"
#include <functional>

namespace {

// Groups and images over a 64 x 48 screen: top -> mid -> deep (two images),
// and a group beside them with two images of its own.
struct Scene {
    KrImNode *top, *mid, *side;
    SolidImage *deep, *deepOther, *sideA, *sideB;
    explicit Scene(KrNodeTree* tree)
    {
        top = add(tree, new KrImNode, nullptr, 4, 3);
        mid = add(tree, new KrImNode, top, 5, 2);
        deep = add(tree, new SolidImage(9, 7, 200, 10, 10), mid, 3, 4);
        deepOther = add(tree, new SolidImage(6, 6, 10, 200, 10, 128), mid, 8, 6);
        side = add(tree, new KrImNode, nullptr, 30, 20);
        sideA = add(tree, new SolidImage(12, 10, 10, 10, 200), side, 0, 0);
        sideB = add(tree, new SolidImage(5, 9, 90, 90, 90), side, 8, 4);
    }
    template <class T> static T* add(KrNodeTree* tree, T* node, KrImNode* parent, int x, int y)
    {
        node->SetPos(x * KR_FIXED_ONE, y * KR_FIXED_ONE);
        tree->AddNode(node, parent);
        return node;
    }
};

struct Change {
    const char* name;
    std::function<void(KrNodeTree*, Scene&)> apply;
};

const Change kChanges[] = {
    {"deep image moves", [](KrNodeTree*, Scene& s) { s.deep->SetPos(20 * KR_FIXED_ONE, 9 * KR_FIXED_ONE); }},
    {"deep image hides", [](KrNodeTree*, Scene& s) { s.deep->SetVisible(0); }},
    {"deep image turns translucent", [](KrNodeTree*, Scene& s) { s.deep->SetColor(halfAlpha()); }},
    {"deep image goes behind", [](KrNodeTree*, Scene& s) { s.deep->SetZDepth(-1); }},
    {"deep image goes in front", [](KrNodeTree*, Scene& s) { s.deep->SetZDepth(5); }},
    {"group moves", [](KrNodeTree*, Scene& s) { s.mid->SetPos(-2 * KR_FIXED_ONE, 15 * KR_FIXED_ONE); }},
    {"top group moves", [](KrNodeTree*, Scene& s) { s.top->SetPos(25 * KR_FIXED_ONE, 14 * KR_FIXED_ONE); }},
    {"group hides", [](KrNodeTree*, Scene& s) { s.side->SetVisible(0); }},
    {"group turns translucent", [](KrNodeTree*, Scene& s) { s.side->SetColor(halfAlpha()); }},
    {"deep image deleted", [](KrNodeTree* t, Scene& s) { t->DeleteNode(s.deep); }},
    {"group deleted", [](KrNodeTree* t, Scene& s) { t->DeleteNode(s.mid); }},
    {"image added deep down",
     [](KrNodeTree* t, Scene& s) { Scene::add(t, new SolidImage(4, 4, 250, 250, 0), s.mid, 1, 1); }},
    {"deep image reparented", [](KrNodeTree* t, Scene& s) { t->ReparentNode(s.deep, s.side); }},
    {"group's depth raised", [](KrNodeTree*, Scene& s) { s.top->SetZDepth(3); }},
};

class WalkChanges : public EngineTest, public ::testing::WithParamInterface<Change> {};

std::vector<uint32_t> screenPixels(SDL_Surface* s)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) out.push_back(static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x]);
    return out;
}

}  // namespace

TEST_P(WalkChanges, AfterIdleFramesTheChangeDrawsAsAFullRedraw)
{
    Scene scene(Tree());
    for (int i = 0; i < 3; ++i) engine->Draw();
    KrRectList idle;
    engine->Draw(&idle);
    EXPECT_TRUE(idle.empty());
    GetParam().apply(Tree(), scene);
    engine->Draw();
    const std::vector<uint32_t> changed = screenPixels(surface.get());
    // A second frame after it has nothing left to draw.
    engine->Draw(&idle);
    EXPECT_TRUE(idle.empty());

    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> fresh(
        SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 48, 32, 0xFF0000, 0xFF00, 0xFF, 0), SDL_FreeSurface);
    {
        KrSpriteEngine other(fresh.get());
        other.display.updateRects = DisplayLog::Update;
        Scene again(other.Tree());
        GetParam().apply(other.Tree(), again);
        other.Draw();
        EXPECT_EQ(changed, screenPixels(fresh.get()));
    }
    krEngine = engine.get();
}

INSTANTIATE_TEST_SUITE_P(Table, WalkChanges, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) {
                             std::string n;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
                             return n;
                         });

// A tree order read after nodes came and moved is the pre-order of the tree
// as it is then.
TEST_F(EngineTest, TreeOrderFollowsChangesBetweenWalks)
{
    Scene scene(Tree());
    engine->Draw();
    scene.deep->SetZDepth(5);
    EXPECT_GT(scene.deep->TreeOrder(), scene.deepOther->TreeOrder());
    SolidImage* late = Scene::add(Tree(), new SolidImage(2, 2, 1, 2, 3), scene.top, 0, 0);
    EXPECT_EQ(late->TreeOrder(), scene.deep->TreeOrder() + 1);
    EXPECT_EQ(Tree()->Root()->TreeOrder(), 2);
}

namespace {

// 40 x 30 tiles of 8 x 8 (320 x 240) under one group, over the 64 x 48 screen;
// every tenth one translucent, so that neighbours' order shows; they collide
// by their boxes.
class ManyChildren : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        group = Scene::add(Tree(), new KrImNode, nullptr, -40, -30);
        for (int j = 0; j < 30; ++j)
            for (int i = 0; i < 40; ++i) {
                const bool glass = (i + j) % 10 == 0;
                // Overlapping by two pixels, so that the order counts.
                tiles.push_back(
                    Scene::add(Tree(), new SolidImage(10, 10, uint8_t(i * 6), uint8_t(j * 8), 90, glass ? 100 : 255),
                               group, i * 8, j * 8));
                tiles.back()->SetBoxOnly(true);
            }
    }
    // The image a walk over every child finds under the point, front first.
    SolidImage* FrontAt(int x, int y)
    {
        for (auto t = tiles.rbegin(); t != tiles.rend(); ++t)
            if ((*t)->IsVisibleInTree() && (*t)->Bounds().HasInside(x, y)) return *t;
        return nullptr;
    }
    KrImNode* group = nullptr;
    std::vector<SolidImage*> tiles;
};

int boundsOverlap(KrImage* a, KrImage* b)
{
    KrRect r = a->Bounds();
    intersectRect(r, b->Bounds());
    return r.IsEmpty() ? 0 : int(r.Width() * r.Height());
}

}  // namespace

TEST_F(ManyChildren, DrawHitAndCollideAsAWalkOverAll)
{
    SolidImage* probe = Scene::add(Tree(), new SolidImage(12, 5, 255, 255, 255), nullptr, 20, 20);
    probe->SetBoxOnly(true);
    const KrNodeTree::CollisionCountFn real = KrNodeTree::collisionCount;
    for (int step = 0; step < 4; ++step) {
        switch (step) {
        case 1: group->SetPos(-45 * KR_FIXED_ONE, -33 * KR_FIXED_ONE); break;  // scrolled
        case 2: tiles[5 * 40 + 6]->SetVisible(0); break;                       // one tile hidden
        case 3: probe->SetPos(3 * KR_FIXED_ONE, 30 * KR_FIXED_ONE); break;     // only the probe moves
        }
        engine->Draw();
        engine->Draw();  // the index is built once the tiles settle
        const std::vector<uint32_t> drawn = screenPixels(surface.get());
        KrImageList found;
        for (int y = 0; y < 48; y += 5)
            for (int x = 0; x < 64; x += 7) {
                Tree()->HitTest(x, y, 0, &found);
                SolidImage* expected = probe->Bounds().HasInside(x, y) ? probe : FrontAt(x, y);
                ASSERT_EQ(listed(found), expected ? std::vector<KrImage*>{expected} : std::vector<KrImage*>{})
                    << "step " << step << " at " << x << ", " << y;
            }
        // The real pair test (the index serves it) against bounds overlap
        // counted over every tile.
        const int total = Tree()->CheckChildrenCollision(group, probe, &found);
        std::vector<KrImage*> expected;
        int expectedTotal = 0;
        for (SolidImage* t : tiles)
            if (t->IsVisibleInTree() && boundsOverlap(t, probe) > 0) {
                expected.push_back(t);
                expectedTotal += boundsOverlap(t, probe);
            }
        EXPECT_EQ(listed(found), expected) << "step " << step;
        EXPECT_EQ(total, expectedTotal) << "step " << step;
        ASSERT_EQ(KrNodeTree::collisionCount, real);

        std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> fresh(
            SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 48, 32, 0xFF0000, 0xFF00, 0xFF, 0), SDL_FreeSurface);
        {
            // The same scene drawn whole by an engine whose group has fewer
            // children than an index needs: the tiles in rows of their own.
            KrSpriteEngine other(fresh.get());
            other.display.updateRects = DisplayLog::Update;
            const KrTransform& g = group->Transform();
            for (int j = 0; j < 30; ++j) {
                KrImNode* row = new KrImNode;
                row->SetPos(g.x, g.y);
                other.Tree()->AddNode(row, nullptr);
                for (int i = 0; i < 40; ++i) {
                    const SolidImage* t = tiles[size_t(j * 40 + i)];
                    SolidImage* copy = new SolidImage(10, 10, t->pixel[0], t->pixel[1], t->pixel[2], t->pixel[3]);
                    copy->SetPos(t->Transform().x, t->Transform().y);
                    copy->SetVisible(t->Visible());
                    other.Tree()->AddNode(copy, row);
                }
            }
            SolidImage* p = new SolidImage(12, 5, 255, 255, 255);
            p->SetPos(probe->Transform().x, probe->Transform().y);
            other.Tree()->AddNode(p, nullptr);
            other.Draw();
            EXPECT_EQ(drawn, screenPixels(fresh.get())) << "step " << step;
        }
        krEngine = engine.get();
    }
}
