#include "engine_fixture.h"
#include <algorithm>
#include <functional>
#include <map>

namespace {

std::vector<KrImNode*> children(KrImNode* parent)
{
    std::vector<KrImNode*> out;
    for (KrImNode* c = parent->FirstChild(); c; c = c->NextSibling()) out.push_back(c);
    return out;
}

KrImNode* child(KrNodeTree* tree, int depth, KrImNode* parent = nullptr)
{
    KrImNode* n = new KrImNode;
    n->SetZDepth(depth);
    tree->AddNode(n, parent);
    return n;
}

}  // namespace

using NodeTree = EngineTest;

TEST_F(NodeTree, DepthOrderAndTies)
{
    KrImNode* p = child(Tree(), 0);
    KrImNode* n1 = child(Tree(), 0, p);
    KrImNode* n2 = child(Tree(), 1, p);
    KrImNode* n3 = child(Tree(), 1, p);
    n1->SetZDepth(1);  // stops before siblings of equal depth
    EXPECT_EQ(children(p), (std::vector<KrImNode*>{n1, n2, n3}));
    KrImNode* n4 = child(Tree(), 1, p);  // added after equal depths
    EXPECT_EQ(children(p), (std::vector<KrImNode*>{n1, n2, n3, n4}));
    n1->SetZDepth(2);
    EXPECT_EQ(children(p), (std::vector<KrImNode*>{n2, n3, n4, n1}));
    n1->SetZDepth(1);  // moving back lands after equal depths
    EXPECT_EQ(children(p), (std::vector<KrImNode*>{n2, n3, n4, n1}));
    n1->SetZDepth(0);
    EXPECT_EQ(children(p), (std::vector<KrImNode*>{n1, n2, n3, n4}));

    KrImNode* q = child(Tree(), 0);
    KrImNode* a = child(Tree(), 0, q);
    KrImNode* b = child(Tree(), 0, q);
    KrImNode* c = child(Tree(), 1, q);
    c->SetZDepth(0);
    EXPECT_EQ(children(q), (std::vector<KrImNode*>{a, b, c}));
}

// The sibling order against a plain model that walks the list as the tree
// once did: insertion after every sibling of equal or smaller depth, a depth
// raised past the next sibling lands before the first one as deep, a depth
// lowered past the previous one after the last one as shallow.
TEST_F(NodeTree, DepthOrderMatchesSiblingWalkUnderRandomChanges)
{
    using List = std::vector<KrImNode*>;
    std::map<KrImNode*, List> model;
    std::map<KrImNode*, KrImNode*> parentOf;
    std::map<KrImNode*, int> depthOf;
    auto insert = [&](List& list, KrImNode* n, int d) {
        size_t i = 0;
        while (i < list.size() && depthOf[list[i]] <= d) ++i;
        list.insert(list.begin() + long(i), n);
    };
    std::vector<KrImNode*> parents{Tree()->DefaultParent(), child(Tree(), 0), child(Tree(), 0)};
    for (KrImNode* p : parents) model[p] = children(p);
    for (KrImNode* c : model[Tree()->DefaultParent()]) depthOf[c] = 0, parentOf[c] = Tree()->DefaultParent();

    std::vector<KrImNode*> leaves;
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 3000; ++step) {
        const uint32_t op = next(10);
        if (op < 4 || leaves.empty()) {
            KrImNode* p = parents[next(3)];
            const int d = int(next(5));
            KrImNode* n = child(Tree(), d, p);
            depthOf[n] = d;
            parentOf[n] = p;
            insert(model[p], n, d);
            leaves.push_back(n);
        } else if (op < 8) {
            KrImNode* n = leaves[next(uint32_t(leaves.size()))];
            const int d = int(next(5));
            List& list = model[parentOf[n]];
            const long at = std::find(list.begin(), list.end(), n) - list.begin();
            const bool forward = at + 1 < long(list.size()) && depthOf[list[size_t(at) + 1]] < d;
            const bool back = !forward && at > 0 && depthOf[list[size_t(at) - 1]] > d;
            depthOf[n] = d;
            if (forward || back) {
                list.erase(list.begin() + at);
                size_t i = 0;
                if (forward)
                    while (i < list.size() && depthOf[list[i]] < d) ++i;
                else
                    while (i < list.size() && depthOf[list[i]] <= d) ++i;
                list.insert(list.begin() + long(i), n);
            }
            n->SetZDepth(d);
        } else if (op < 9) {
            const size_t i = next(uint32_t(leaves.size()));
            KrImNode* n = leaves[i];
            KrImNode* p = parents[next(3)];
            List& from = model[parentOf[n]];
            if (Tree()->ReparentNode(n, p)) {
                from.erase(std::find(from.begin(), from.end(), n));
                insert(model[p], n, depthOf[n]);
                parentOf[n] = p;
            }
        } else {
            const size_t i = next(uint32_t(leaves.size()));
            KrImNode* n = leaves[i];
            List& from = model[parentOf[n]];
            from.erase(std::find(from.begin(), from.end(), n));
            leaves.erase(leaves.begin() + long(i));
            Tree()->DeleteNode(n);
        }
        for (KrImNode* p : parents) ASSERT_EQ(children(p), model[p]) << "step " << step;
    }
}

TEST_F(NodeTree, TransformsAndColours)
{
    KrImNode* parent = new KrImNode;
    parent->SetPos(100 * 2048, 0);
    parent->SetScale(4096, 4096);
    KrColorFilter half;
    half.SetAlpha(128);
    half.UpdateFlags();
    parent->SetColor(half);
    Tree()->AddNode(parent, nullptr);
    KrImNode* kid = new KrImNode;
    kid->SetPos(10 * 2048, 3 * 2048);
    kid->SetColor(half);
    Tree()->AddNode(kid, parent);
    Tree()->Walk();

    EXPECT_EQ(kid->CompositeTransform().x, 120 * 2048);
    EXPECT_EQ(kid->CompositeTransform().y, 6 * 2048);
    EXPECT_EQ(kid->CompositeTransform().xScale, 4096);
    EXPECT_EQ(kid->CompositeColor().Alpha(), 64);
    int32_t ox, oy;
    parent->ScreenToObject(110, 0, &ox, &oy);
    EXPECT_EQ(ox, 10240);
    // Truncating, not flooring: -1 screen pixel left of x 100 at scale 2 is -0.5.
    parent->ScreenToObject(99, 0, &ox, &oy);
    EXPECT_EQ(ox, -1024);
    int32_t X, Y;
    parent->ObjectToScreen(5, 1, &X, &Y);
    EXPECT_EQ(X, 110 * 2048);
    EXPECT_EQ(Y, 2 * 2048);

    KrColorFilter id;
    id.Compose(half);
    EXPECT_EQ(id.Alpha(), 128);
    EXPECT_TRUE(id.hasAlpha);
    // The addend wraps and is taken with the child's old multiplier.
    KrColorFilter c, p;
    c.b[0] = 250;
    c.m[0] = 255;
    p.b[0] = 10;
    c.UpdateFlags();
    p.UpdateFlags();
    c.Compose(p);
    EXPECT_EQ(c.b[0], 4);
}

// Far positions wrap to 32 bits, as the fuzzed actor record 2147434496 +
// 49152 showed, unscaled and scaled alike.
TEST_F(NodeTree, FarPositionsWrap)
{
    for (int32_t scale : {2048, 4096}) {
        KrImNode* parent = new KrImNode;
        parent->SetPos(2147434496, -2147434496);
        parent->SetScale(scale, scale);
        Tree()->AddNode(parent, nullptr);
        KrImNode* kid = new KrImNode;
        kid->SetPos(49152 * 2048 / scale, -49154 * 2048 / scale);
        Tree()->AddNode(kid, parent);
        Tree()->Walk();
        EXPECT_EQ(kid->CompositeTransform().x, INT32_MIN) << scale;
        EXPECT_EQ(kid->CompositeTransform().y, INT32_MAX - 1) << scale;
        Tree()->DeleteNode(parent);
    }
}

TEST_F(NodeTree, ReparentRefusalsAndNewColour)
{
    KrImNode* a = child(Tree(), 0);
    KrImNode* b = child(Tree(), 0, a);
    KrImNode* other = child(Tree(), 0);
    EXPECT_FALSE(Tree()->ReparentNode(a, b));        // a descendant
    EXPECT_FALSE(Tree()->ReparentNode(a, a));        // itself
    EXPECT_FALSE(Tree()->ReparentNode(b, a));        // current parent
    EXPECT_FALSE(Tree()->ReparentNode(b, nullptr));  // null
    EXPECT_EQ(b->Parent(), a);

    KrColorFilter tint;
    tint.m[KR_RED] = 0;
    tint.UpdateFlags();
    other->SetColor(tint);
    Tree()->Walk();
    ASSERT_TRUE(Tree()->ReparentNode(b, other));
    EXPECT_TRUE(b->IsInvalid());
    Tree()->Walk();
    EXPECT_EQ(b->CompositeColor().m[KR_RED], 0);
}

TEST_F(NodeTree, IdMapKeepsOtherNodesEntries)
{
    KrImNode* older = new KrImNode;
    older->SetNodeId(7);
    Tree()->AddNode(older, nullptr);
    KrImNode* newer = new KrImNode;
    newer->SetNodeId(7);
    Tree()->AddNode(newer, nullptr);
    EXPECT_EQ(Tree()->FindNodeById(7), newer);
    EXPECT_TRUE(Tree()->DeleteNode(older));
    EXPECT_EQ(Tree()->FindNodeById(7), newer);

    newer->SetNodeId(-1);
    EXPECT_EQ(Tree()->FindNodeById(7), nullptr);
    EXPECT_EQ(Tree()->FindNodeById(-1), nullptr);

    EXPECT_FALSE(Tree()->DeleteNode(nullptr));
}

// A node knows the tree it was inserted in, whichever engine was made last:
// its id, its moves and its dirty areas go there, and before the insertion
// nowhere.
TEST_F(NodeTree, NodesReachTheTreeTheyAreInsertedIn)
{
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> otherSurface(
        SDL_CreateRGBSurface(SDL_SWSURFACE, 32, 32, 32, 0, 0, 0, 0), SDL_FreeSurface);
    auto other = std::make_unique<KrSpriteEngine>(otherSurface.get());
    ASSERT_EQ(krEngine, other.get());
    Tree()->Walk();
    other->Tree()->Walk();
    engine->DirtyList()->Clear();
    other->DirtyList()->Clear();

    SolidImage* img = new SolidImage(4, 4, 0, 0, 255);
    img->SetNodeId(9);
    img->SetPos(4 * 2048, 4 * 2048);
    EXPECT_EQ(img->Tree(), nullptr);
    EXPECT_EQ(other->Tree()->FindNodeById(9), nullptr);
    EXPECT_FALSE(other->Tree()->needsWalk);
    Tree()->AddNode(img, nullptr);
    EXPECT_EQ(img->Tree(), Tree());
    EXPECT_EQ(Tree()->FindNodeById(9), img);
    EXPECT_TRUE(Tree()->needsWalk);  // it moved before it was inserted
    Tree()->Walk();

    img->SetNodeId(10);
    img->SetPos(8 * 2048, 4 * 2048);
    EXPECT_EQ(Tree()->FindNodeById(9), nullptr);
    EXPECT_EQ(Tree()->FindNodeById(10), img);
    EXPECT_TRUE(Tree()->needsWalk);
    Tree()->Walk();
    EXPECT_GT(engine->DirtyList()->Count(), 0);
    EXPECT_TRUE(Tree()->DeleteNode(img));
    EXPECT_EQ(Tree()->FindNodeById(10), nullptr);
    EXPECT_EQ(other->Tree()->FindNodeById(10), nullptr);
    EXPECT_FALSE(other->Tree()->needsWalk);
    EXPECT_EQ(other->DirtyList()->Count(), 0);
    other.reset();
    krEngine = engine.get();
}

TEST_F(NodeTree, HitTestAndRectQuery)
{
    SolidImage* back = new SolidImage(20, 20, 0, 0, 255);
    SolidImage* front = new SolidImage(20, 20, 0, 255, 0);
    back->SetPos(0, 0);
    front->SetPos(10 * 2048, 10 * 2048);
    front->SetZDepth(1);
    KrImNode* group = new KrImNode;
    Tree()->AddNode(group, nullptr);
    Tree()->AddNode(back, group);
    Tree()->AddNode(front, group);
    Tree()->Walk();

    KrImageList hits;
    Tree()->HitTest(15, 15, 0, &hits);
    EXPECT_EQ(listed(hits), (std::vector<KrImage*>{front}));
    Tree()->HitTest(15, 15, KrNodeTree::HIT_COLLECT_ALL, &hits);
    EXPECT_EQ(listed(hits), (std::vector<KrImage*>{front, back}));
    EXPECT_EQ(hits.Capacity(), 2);
    // Each query starts by releasing the list's storage.
    Tree()->HitTest(500, 500, KrNodeTree::HIT_COLLECT_ALL, &hits);
    EXPECT_EQ(hits.Count(), 0);
    EXPECT_EQ(hits.Capacity(), 0);

    // Still hit while not drawn; a hidden parent hides its children.
    front->SetVisible(KR_DONT_DRAW_ONLY);
    Tree()->Walk();
    Tree()->HitTest(15, 15, 0, &hits);
    EXPECT_EQ(listed(hits), (std::vector<KrImage*>{front}));
    group->SetVisible(0);
    Tree()->Walk();
    Tree()->HitTest(15, 15, 0, &hits);
    EXPECT_EQ(hits.Count(), 0);
    EXPECT_FALSE(front->Bounds().IsEmpty());  // computed though hidden

    // Every node whose subtree meets the rectangle, non-images as null.
    Tree()->QueryRect(KrRect(0, 0, 5, 5), nullptr, &hits);
    EXPECT_EQ(listed(hits), (std::vector<KrImage*>{back, nullptr, nullptr}));
}

TEST_F(NodeTree, HidingDirtiesOnce)
{
    SolidImage* img = new SolidImage(8, 8, 1, 2, 3);
    img->SetPos(4 * 2048, 4 * 2048);
    Tree()->AddNode(img, nullptr);
    engine->Draw();
    ASSERT_EQ(engine->DirtyList()->Count(), 0);
    img->SetVisible(0);
    Tree()->Walk();
    ASSERT_EQ(engine->DirtyList()->Count(), 1);
    EXPECT_EQ(engine->DirtyList()->Rect(0), KrRect(4, 4, 11, 11));
    engine->DirtyList()->Clear();
    img->SetPos(20 * 2048, 4 * 2048);
    Tree()->Walk();
    EXPECT_EQ(engine->DirtyList()->Count(), 0);
    EXPECT_FALSE(Tree()->needsWalk);
}

namespace {
// Stands in for the pixel test: the area two images' bounds share.
int sharedArea(KrImage* a, KrImage* b)
{
    KrRect r = a->Bounds();
    intersectRect(r, b->Bounds());
    return r.IsEmpty() ? 0 : r.Width() * r.Height();
}
}  // namespace

// The children test stays with direct children; the whole-tree test
// descends wherever the image meets a subtree.
TEST_F(NodeTree, CollisionQueries)
{
    SolidImage* probe = new SolidImage(10, 10, 0, 0, 255);
    SolidImage* sibling = new SolidImage(4, 4, 0, 0, 255);
    SolidImage* far = new SolidImage(4, 4, 0, 0, 255);
    SolidImage* nested = new SolidImage(2, 2, 0, 0, 255);
    sibling->SetPos(8 * 2048, 8 * 2048);
    far->SetPos(40 * 2048, 0);
    nested->SetPos(-40 * 2048 + 1 * 2048, 0);  // under far, back at x 1
    Tree()->AddNode(probe, nullptr);
    Tree()->AddNode(sibling, nullptr);
    Tree()->AddNode(far, nullptr);
    Tree()->AddNode(nested, far);
    Tree()->Walk();

    KrNodeTree::CollisionCountFn keep = KrNodeTree::collisionCount;
    KrNodeTree::collisionCount = sharedArea;
    KrImageList hits;
    EXPECT_EQ(Tree()->CheckChildrenCollision(Tree()->DefaultParent(), probe, &hits), 4);
    EXPECT_EQ(listed(hits), (std::vector<KrImage*>{sibling}));
    EXPECT_TRUE(Tree()->CheckAllCollisions(probe, &hits));
    EXPECT_EQ(listed(hits), (std::vector<KrImage*>{sibling, nested}));
    EXPECT_FALSE(Tree()->CheckAllCollisions(far, &hits));
    EXPECT_EQ(hits.Count(), 0);
    KrNodeTree::collisionCount = keep;
}

// The images a frame draws, collected for an area: every visible image whose
// bounds meet it, in tree order, against a plain walk of the tree. A group
// of many children is searched through its index or walked, by how much of
// it the area takes in; the table covers both and their edges.
TEST_F(NodeTree, CollectDrawnFindsTheImagesMeetingAnAreaInTreeOrder)
{
    uint32_t seed = 99;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    KrImNode* crowd = child(Tree(), 0);
    KrImNode* nested = child(Tree(), 0, crowd);
    for (int i = 0; i < 300; ++i) {
        KrImage* img = new SolidImage(int(1 + next(30)), int(1 + next(30)), 1, 2, 3);
        img->SetPos(int(next(420)) * KR_FIXED_ONE - 40 * KR_FIXED_ONE,
                    int(next(320)) * KR_FIXED_ONE - 30 * KR_FIXED_ONE);
        if (i % 17 == 3) img->SetVisible(0);
        Tree()->AddNode(img, i % 50 == 7 ? nested : crowd);
    }
    Tree()->Walk();
    const KrRect subtree = crowd->SubtreeBounds();
    std::vector<KrImage*> want, got;
    std::vector<KrRect> wantBounds, gotBounds;
    std::function<void(KrImNode*, const KrRect&)> walk = [&](KrImNode* n, const KrRect& area) {
        if (!n->Visible()) return;
        KrImage* img = n->ToImage();
        if (img && !n->Bounds().IsEmpty() && n->Bounds().Intersect(area)) {
            want.push_back(img);
            wantBounds.push_back(n->Bounds());
        }
        for (KrImNode* c = n->FirstChild(); c; c = c->NextSibling()) walk(c, area);
    };
    const KrRect areas[] = {
        subtree,                                                                                  // all of it
        KrRect(subtree.xmin + 20, subtree.ymin + 20, subtree.xmax - 20, subtree.ymax - 20),       // most of it
        KrRect(subtree.xmin, subtree.ymin, subtree.xmax, (subtree.ymin + subtree.ymax) / 2),      // half or a line more
        KrRect(subtree.xmin, subtree.ymin, subtree.xmax, (subtree.ymin + subtree.ymax) / 2 - 1),  // a line less
        KrRect(40, 30, 200, 150),                                                                 // a quarter
        KrRect(100, 0, 100, 400),                                                                 // one column
        KrRect(57, 61, 57, 61),                                                                   // one pixel
        KrRect(500, 500, 600, 600),                                                               // outside
    };
    for (const KrRect& area : areas) {
        want.clear();
        wantBounds.clear();
        walk(Tree()->Root(), area);
        Tree()->CollectDrawn(area, &got, &gotBounds);
        EXPECT_EQ(got, want) << area.xmin << "," << area.ymin << " " << area.xmax << "," << area.ymax;
        EXPECT_EQ(gotBounds.size(), wantBounds.size());
        for (size_t i = 0; i < std::min(gotBounds.size(), wantBounds.size()); ++i)
            EXPECT_EQ(gotBounds[i], wantBounds[i]);
    }
}
