/*
 * Keeps nodes in sibling lists sorted by depth, brings their bounds up to date, and answers
 * drawing, hit and collision queries from those bounds. Adding, deleting and moving nodes relinks
 * the lists and marks what changed. Walk then recomputes the marked parts and unites bounds
 * upwards, while Renumber gives out tree orders separately. Queries prune their descent by the
 * stored subtree bounds. Under a parent with many children an index can replace the sibling list
 * in searches and let children follow a move lazily, which is why nodes are caught up before their
 * values are read.
 */
#include "sprite/node_tree.h"
#include "sprite/child_index.h"
#include "sprite/engine.h"
#include "sprite/image.h"
#include <iterator>

// CheckChildrenCollision compares this pointer with its default to decide whether the child index
// may narrow the search; with null, both collision queries find nothing.
KrNodeTree::CollisionCountFn KrNodeTree::collisionCount = KrImage::CollisionCount;

namespace {
// Given to the root and the default parent until a walk computes their real bounds, so that
// queries made earlier are not turned away at the top.
const KrRect kEverywhere(-1048575, -1048575, 1048575, 1048575);
}

KrNodeTree::KrNodeTree(KrSpriteEngine* e) : engine(e)
{
    root = new KrImNode;
    defaultParent = new KrImNode;
    const KrRect& w = engine->Window();
    // The root sits at the window's top left corner, converted from whole pixels to fixed point:
    // an xmin of 10 becomes 10 * KR_FIXED_ONE.
    root->SetPos(int32_t(w.xmin) * KR_FIXED_ONE, int32_t(w.ymin) * KR_FIXED_ONE);
    root->tree = defaultParent->tree = this;
    root->subtreeBounds = kEverywhere;
    defaultParent->subtreeBounds = kEverywhere;
    defaultParent->parent = root;
    LinkBefore(defaultParent, root, nullptr);
}

KrNodeTree::~KrNodeTree()
{
    // The default parent was linked below the root, so this frees it too. Unlike DeleteNode, it
    // neither unlinks nodes nor calls LeavingTree or touches the id map.
    DeleteSubtree(root);
    root = defaultParent = nullptr;
}

void KrNodeTree::DeleteSubtree(KrImNode* node)
{
    for (KrImNode* c = node->firstChild; c;) {
        // Read before the call, which deletes c.
        KrImNode* next = c->nextSibling;
        DeleteSubtree(c);
        c = next;
    }
    delete node;
}

// Takes n out of its parent's list but leaves n->parent and n->depth as they are; the caller sets
// these before linking it again. The catch-up comes first, while n still has its old place.
void KrNodeTree::Unlink(KrImNode* n)
{
    n->CatchUp();
    KrImNode* p = n->parent;
    // lastOfDepth maps a depth to the last child of that depth. With children A(1), B(5), C(5),
    // unlinking C makes B the entry for 5, and unlinking B after that erases the entry. This needs
    // the old depth and the sibling links, so it runs before either changes.
    if (p && p->lastOfDepth) {
        auto& groups = *p->lastOfDepth;
        auto group = groups.find(n->depth);
        if (group != groups.end() && group->second == n) {
            if (n->prevSibling && n->prevSibling->depth == n->depth)
                group->second = n->prevSibling;
            else
                groups.erase(group);
        }
    }
    if (n->prevSibling)
        n->prevSibling->nextSibling = n->nextSibling;
    else if (p)
        p->firstChild = n->nextSibling;
    if (n->nextSibling)
        n->nextSibling->prevSibling = n->prevSibling;
    else if (p)
        p->lastChild = n->prevSibling;
    n->prevSibling = n->nextSibling = nullptr;
    if (p) {
        --p->childCount;
        p->ChildrenChanged();
    }
}

// Puts n in front of before, or at the end when before is null. It sets no parent and checks no
// order: before must be a child of p, and the place must keep the depths ascending.
void KrNodeTree::LinkBefore(KrImNode* n, KrImNode* p, KrImNode* before)
{
    // A new child computes its values from the parent's.
    p->CatchUp();
    n->FollowsNow();
    n->nextSibling = before;
    n->prevSibling = before ? before->prevSibling : p->lastChild;
    if (n->prevSibling)
        n->prevSibling->nextSibling = n;
    else
        p->firstChild = n;
    if (before)
        before->prevSibling = n;
    else
        p->lastChild = n;
    ++p->childCount;
    p->ChildrenChanged();
    // n ends its depth group when nothing follows it or the next sibling has another depth. Placed
    // in front of a sibling of equal depth, it leaves that group's entry valid.
    if (!before || before->depth != n->depth) {
        if (!p->lastOfDepth) p->lastOfDepth = std::make_unique<std::map<int32_t, KrImNode*>>();
        (*p->lastOfDepth)[n->depth] = n;
    }
}

// Steps from the end of the preceding depth group to its next sibling, so the search costs a map
// lookup and not a pass over the children. With depths 1, 5, 5, 9 and depth 5, upper_bound finds
// group 9 and the last 5 leads to the 9; with orEqual, lower_bound finds group 5 and the 1 leads
// to the first 5. Past the deepest group the result is null, which LinkBefore takes as the end.
KrImNode* KrNodeTree::FirstChildFrom(KrImNode* p, int32_t depth, bool orEqual)
{
    if (!p->lastOfDepth) return p->firstChild;
    const auto& groups = *p->lastOfDepth;
    auto deeper = orEqual ? groups.lower_bound(depth) : groups.upper_bound(depth);
    return deeper == groups.begin() ? p->firstChild : std::prev(deeper)->second->nextSibling;
}

void KrNodeTree::InsertByDepth(KrImNode* node, KrImNode* parent)
{
    LinkBefore(node, parent, FirstChildFrom(parent, node->depth, false));
}

// n must have a parent. With siblings 1, 5, 9, changing the 1 to 9 is a forward move and lands
// before the old 9; changing the 9 to 1 is a move back and lands after the old 1. The direction is
// judged first, because Unlink clears the sibling links.
void KrNodeTree::ChangeDepth(KrImNode* n, int32_t depth)
{
    KrImNode* p = n->parent;
    if (n->tree) n->tree->orderChanged = true;
    KrImNode* before = n->nextSibling;
    const bool forward = before && before->depth < depth;
    const bool back = !forward && n->prevSibling && n->prevSibling->depth > depth;
    // Needed even when the node keeps its place: Unlink finds the group entry under the old depth,
    // and LinkBefore enters the node under the new one.
    Unlink(n);
    n->depth = depth;
    if (forward)
        before = FirstChildFrom(p, depth, true);
    else if (back)
        before = FirstChildFrom(p, depth, false);
    LinkBefore(n, p, before);
}

void KrNodeTree::EnterId(KrImNode* node)
{
    // Negative ids stay out of the map; cast to unsigned they would turn into large keys.
    if (node->id >= 0) idMap.Add(uint32_t(node->id), node);
}

void KrNodeTree::RemoveId(KrImNode* node)
{
    if (node->id < 0) return;
    KrImNode** entry = idMap.Find(uint32_t(node->id));
    if (entry && *entry == node) idMap.Remove(uint32_t(node->id));
}

KrImNode* KrNodeTree::FindNodeById(int32_t id) const
{
    if (id < 0) return nullptr;
    KrImNode** entry = idMap.Find(uint32_t(id));
    return entry ? *entry : nullptr;
}

// Steps past ids in use, going from 0 back to 0x7FFFFFFF. With 0x7FFFFFFF taken, the first call
// returns 0x7FFFFFFE. The loop relies on some id being free.
int32_t KrNodeTree::NewNodeId()
{
    while (FindNodeById(nextFreeId)) nextFreeId = nextFreeId > 0 ? nextFreeId - 1 : 0x7FFFFFFF;
    // The counter moves on at once, so a second call gives another id even if the first has not
    // been entered in the map yet.
    const int32_t id = nextFreeId;
    nextFreeId = nextFreeId > 0 ? nextFreeId - 1 : 0x7FFFFFFF;
    return id;
}

void KrNodeTree::AddNode(KrImNode* node, KrImNode* parent)
{
    if (!parent) parent = defaultParent;
    KrImNode::NoteChange();
    node->tree = this;
    // A move made before the node joined the tree is carried over as a request for a walk, and the
    // flag is then cleared.
    if (node->movedOutsideTree) needsWalk = true;
    node->movedOutsideTree = 0;
    node->parent = parent;
    InsertByDepth(node, parent);
    orderChanged = true;
    node->MarkInvalid();
    EnterId(node);
    node->AddedToTree();
}

// Deletes depth first, so a node has no children left when it is unlinked. The parent is marked
// for the walk while the node is still linked, and the id entry goes before the memory does.
bool KrNodeTree::DeleteNode(KrImNode* node)
{
    if (!node) return false;
    KrImNode::NoteChange();
    for (KrImNode* c = node->firstChild; c;) {
        KrImNode* next = c->nextSibling;
        DeleteNode(c);
        c = next;
    }
    // The parent's subtree bounds lose the node's.
    if (node->parent) node->parent->LeadWalkHere();
    orderChanged = true;
    Unlink(node);
    node->LeavingTree();
    RemoveId(node);
    delete node;
    return true;
}

bool KrNodeTree::ReparentNode(KrImNode* node, KrImNode* newParent)
{
    if (!node || !newParent || newParent == node->parent) return false;
    // Climbs from the new parent to the root: meeting the node on the way means it would become
    // its own ancestor. Starting at newParent itself also refuses a node as its own parent.
    for (KrImNode* n = newParent; n; n = n->parent)
        if (n == node) return false;
    KrImNode::NoteChange();
    // The old parent's subtree bounds must be united again without this node, so the walk has to
    // reach it too.
    if (node->parent) node->parent->LeadWalkHere();
    Unlink(node);
    node->parent = newParent;
    node->tree = this;
    InsertByDepth(node, newParent);
    orderChanged = true;
    EnterId(node);
    // It takes its new parent's transform, colour and transparency at the next walk.
    node->MarkInvalid();
    // Marks the whole screen for redrawing instead of working out the areas the subtree leaves and
    // enters.
    engine->DirtyList()->AddRect(engine->ScreenBounds());
    return true;
}

void KrNodeTree::Walk()
{
    KrImNode::NoteChange();
    // The count goes to the child indexes with their updates and searches, so it is raised before
    // the walk begins.
    ++walks;
    // compute comes from the root's visibility alone and passes down unchanged. Under a hidden
    // root the walk still clears flags but calculates no transforms or bounds.
    if (root->invalid || root->changedBelow) WalkRecurse(root, root->invalid != 0, root->visible != 0);
    needsWalk = false;
}

void KrNodeTree::Renumber()
{
    if (!orderChanged) return;
    orderChanged = false;
    // NumberRecurse raises the counter before using it, so the root gets 2 and its first child 3.
    // A parent is numbered before its children, and siblings follow in list order, which matches
    // the draw order.
    int32_t counter = 1;
    NumberRecurse(root, &counter);
}

void KrNodeTree::NumberRecurse(KrImNode* node, int32_t* counter)
{
    node->treeOrder = ++*counter;
    for (KrImNode* c = node->firstChild; c; c = c->nextSibling) NumberRecurse(c, counter);
}

// Visits what changed: an invalid node and its subtree are recomputed, a
// node that only leads to changes has its subtree bounds united again from
// its children's, and a subtree without changes keeps what it has.
void KrNodeTree::WalkRecurse(KrImNode* node, bool parentInvalid, bool compute)
{
    node->CatchUp();
    if (parentInvalid || node->invalid) {
        // The first call must precede CalcTransform, which replaces the bounds, so that the old
        // area is marked; the second marks the new one.
        node->Invalidate(true);
        if (compute) {
            node->CalcTransform();
            node->Invalidate(false);
        }
        // Children derive their values from this node, so from here down they count as invalid
        // too.
        parentInvalid = true;
    }
    KrChildIndex* index = node->childIndex.get();
    // The lazy path needs an unchanged subtree: a child with a change of its own would be missed
    // by it. When FollowWalk succeeds it has already set the bounds and cleared the flags.
    if (index && compute && parentInvalid && !node->changedBelow && FollowWalk(node)) return;
    // The children's subtree bounds may come out anew.
    if (index && parentInvalid) {
        if (compute) index->RecomputingAll(node);
        index->RecomputedWhole(walks);
    } else {
        if (index && compute) index->VisitedWithout(node);
        node->ChildrenChanged();
    }
    if (compute) node->subtreeBounds = node->bounds;
    // Unchanged children are not descended into but still contribute their stored bounds, since
    // the union started afresh from the node's own. Bounds of 0 to 9 with a child at 20 to 29 give
    // 0 to 29. Empty rectangles never reach unionRect.
    for (KrImNode* c = node->firstChild; c; c = c->nextSibling) {
        c->CatchUp();
        if (parentInvalid || c->invalid || c->changedBelow) WalkRecurse(c, parentInvalid, compute);
        if (compute && !c->subtreeBounds.IsEmpty()) {
            if (node->subtreeBounds.IsEmpty())
                node->subtreeBounds = c->subtreeBounds;
            else
                unionRect(node->subtreeBounds, c->subtreeBounds);
        }
    }
    node->invalid = 0;
    node->changedBelow = 0;
}

// Only the children that a move of the node brings onto the window or
// takes off it are recomputed; the others follow when next read.
bool KrNodeTree::FollowWalk(KrImNode* node)
{
    std::vector<KrImNode*> followers;
    // On false, WalkRecurse goes on with the full visit of the children.
    if (!node->childIndex->Follow(node, engine->Window(), &followers, walks)) return false;
    node->subtreeBounds = node->bounds;
    // The index supplies the children's united bounds, so children that follow later need not be
    // visited for them.
    const KrRect children = node->childIndex->ChildrenBounds();
    if (!children.IsEmpty()) {
        if (node->subtreeBounds.IsEmpty())
            node->subtreeBounds = children;
        else
            unionRect(node->subtreeBounds, children);
    }
    for (KrImNode* c : followers) WalkRecurse(c, true, true);
    node->invalid = 0;
    node->changedBelow = 0;
    return true;
}

// Refreshes this node alone: it trusts the children's stored subtree bounds and does not widen the
// ancestors', telling the parent just that its children changed.
void KrNodeTree::CalcSubtreeBounds(KrImNode* node)
{
    node->CalcTransform();
    if (node->parent) node->parent->ChildrenChanged();
    node->subtreeBounds = node->bounds;
    for (KrImNode* c = node->firstChild; c; c = c->nextSibling) {
        c->CatchUp();
        if (c->subtreeBounds.IsEmpty()) continue;
        if (node->subtreeBounds.IsEmpty())
            node->subtreeBounds = c->subtreeBounds;
        else
            unionRect(node->subtreeBounds, c->subtreeBounds);
    }
}

void KrNodeTree::DrawWalk(const KrRect& clip, KrImNode* node, KrPaintTarget* target)
{
    if (!node->bounds.IsEmpty() && node->IsVisibleInTree() && node->bounds.Intersect(clip)) {
        if (KrImage* image = node->ToImage()) image->Draw(target, clip);
    }
    // Children are drawn over their parent and later siblings over earlier ones. The descent tests
    // subtree bounds, because a node outside the clip may have children inside it.
    for (KrImNode* c = node->firstChild; c; c = c->nextSibling) {
        c->CatchUp();
        if (!c->subtreeBounds.IsEmpty() && c->subtreeBounds.Intersect(clip) && c->IsVisibleInTree())
            DrawWalk(clip, c, target);
    }
}

void KrNodeTree::CollectDrawn(const KrRect& clip, std::vector<KrImage*>* images, std::vector<KrRect>* bounds)
{
    images->clear();
    bounds->clear();
    if (root->visible && !root->subtreeBounds.IsEmpty() && root->subtreeBounds.Intersect(clip))
        CollectRecurse(root, clip, images, bounds);
}

namespace {

// Most of the subtree lies inside the area: then most children meet it, and
// walking them costs less than the index's search and the sort of what it
// finds.
bool mostlyInside(const KrRect& subtree, const KrRect& area)
{
    // Half the area is enough. For a subtree of 100 by 100, an overlap of 70 by 80 passes (11200
    // against 10000) and one of 50 by 80 fails (8000). The products are 64 bits wide because
    // kEverywhere, about two million on a side, overflows 32.
    KrRect inside = subtree;
    intersectRect(inside, area);
    return !inside.IsEmpty() &&
           2 * int64_t(inside.Width()) * inside.Height() >= int64_t(subtree.Width()) * subtree.Height();
}

}  // namespace

// As DrawWalk, with the ancestors' visibility known to hold.
void KrNodeTree::CollectRecurse(KrImNode* node, const KrRect& clip, std::vector<KrImage*>* images,
                                std::vector<KrRect>* bounds)
{
    if (!node->bounds.IsEmpty() && node->bounds.Intersect(clip)) {
        if (KrImage* image = node->ToImage()) {
            images->push_back(image);
            bounds->push_back(node->bounds);
        }
    }
    std::vector<KrImNode*> meeting;
    // The cheap area test comes first, so an index is neither built nor searched when most
    // children would be found anyway.
    if (!mostlyInside(node->subtreeBounds, clip) && ChildrenMeeting(node, clip, &meeting)) {
        for (KrImNode* c : meeting)
            if (c->visible) CollectRecurse(c, clip, images, bounds);
        return;
    }
    for (KrImNode* c = node->firstChild; c; c = c->nextSibling) {
        c->CatchUp();
        if (c->visible && !c->subtreeBounds.IsEmpty() && c->subtreeBounds.Intersect(clip))
            CollectRecurse(c, clip, images, bounds);
    }
}

bool KrNodeTree::ChildrenMeeting(KrImNode* node, const KrRect& area, std::vector<KrImNode*>* out, bool repeating)
{
    if (node->childCount < KrChildIndex::MANY_CHILDREN) return false;
    // Built at the first search that needs it. It stays with the node if the child count later
    // drops, though searches then use the sibling list again.
    if (!node->childIndex) node->childIndex = std::make_unique<KrChildIndex>();
    return node->childIndex->FindMeeting(node, area, out, repeating, walks);
}

void KrNodeTree::HitTest(int x, int y, int flags, KrImageList* results)
{
    results->Clear();
    // The search starts at the default parent, so nodes linked elsewhere under the root are not
    // found.
    if (engine->Window().HasInside(x, y)) HitTestRecurse(defaultParent, x, y, flags, results);
}

// Goes through the tree in reverse draw order, front children first and the node itself last. True
// ends the whole search.
bool KrNodeTree::HitTestRecurse(KrImNode* node, int x, int y, int flags, KrImageList* results)
{
    node->CatchUp();
    if (!node->subtreeBounds.HasInside(x, y)) return false;
    std::vector<KrImNode*> meeting;
    if (ChildrenMeeting(node, KrRect(x, y, x, y), &meeting)) {
        // The index lists children back to front, so they are read from the end.
        for (auto c = meeting.rbegin(); c != meeting.rend(); ++c)
            if (HitTestRecurse(*c, x, y, flags, results)) return true;
    } else {
        for (KrImNode* c = node->lastChild; c; c = c->prevSibling)
            if (HitTestRecurse(c, x, y, flags, results)) return true;
    }
    KrImage* image = node->ToImage();
    // With flag 4 a hit reports false and the search continues behind it; without it the first hit
    // stops everything.
    if (image && image->HitTest(x, y, flags, results)) return !(flags & HIT_COLLECT_ALL);
    return false;
}

void KrNodeTree::QueryRect(const KrRect& rect, KrImNode* node, KrImageList* results)
{
    results->Clear();
    if (!rect.Intersect(engine->Window())) return;
    // Without a node the default parent itself is included; with one, only its descendants are
    // searched.
    if (!node) {
        QueryRectRecurse(defaultParent, rect, results);
        return;
    }
    for (KrImNode* c = node->lastChild; c; c = c->prevSibling) QueryRectRecurse(c, rect, results);
}

void KrNodeTree::QueryRectRecurse(KrImNode* n, const KrRect& rect, KrImageList* results)
{
    n->CatchUp();
    if (!rect.Intersect(n->subtreeBounds)) return;
    // Children go in before their parent, front first, as in HitTestRecurse.
    for (KrImNode* c = n->lastChild; c; c = c->prevSibling) QueryRectRecurse(c, rect, results);
    results->PushBack(n->ToImage());
}

// Tests direct children only. The return value adds up the pair counts, so two children counting 1
// and 3 give 4 with two entries in results. parent must not be null.
int KrNodeTree::CheckChildrenCollision(KrImNode* parent, KrImNode* node, KrImageList* results)
{
    results->Clear();
    KrImage* image = node ? node->ToImage() : nullptr;
    if (!image || !collisionCount || !image->Bounds().Intersect(parent->SubtreeBounds())) return 0;
    int total = 0;
    auto test = [&](KrImNode* c) {
        c->CatchUp();
        KrImage* other = c->ToImage();
        if (!other || other == image) return;
        int n = collisionCount(other, image);
        if (n > 0) {
            results->PushBack(other);
            total += n;
        }
    };
    // The pair test finds nothing where the bounds do not meet, except for
    // repeating sprites; a stand-in may count otherwise and sees every child.
    std::vector<KrImNode*> meeting;
    if (collisionCount == KrImage::CollisionCount && ChildrenMeeting(parent, image->bounds, &meeting, true)) {
        for (KrImNode* c : meeting) test(c);
    } else {
        for (KrImNode* c = parent->firstChild; c; c = c->nextSibling) test(c);
    }
    return total;
}

bool KrNodeTree::CheckAllCollisions(KrImNode* node, KrImageList* results)
{
    results->Clear();
    KrImage* image = node ? node->ToImage() : nullptr;
    bool any = false;
    if (image && collisionCount) {
        // CollideRecurse reads image->bounds directly, so they are brought up to date once here.
        image->CatchUp();
        CollideRecurse(defaultParent, image, results, &any);
    }
    return any;
}

void KrNodeTree::CollideRecurse(KrImNode* parent, KrImage* image, KrImageList* results, bool* any)
{
    for (KrImNode* c = parent->firstChild; c; c = c->nextSibling) {
        c->CatchUp();
        KrImage* other = c->ToImage();
        if (other && other != image && collisionCount(other, image) != 0) {
            *any = true;
            results->PushBack(other);
        }
        // Bounds limit the descent only; the children of a visited parent all go to the pair test,
        // wherever they lie.
        if (image->bounds.Intersect(c->subtreeBounds)) CollideRecurse(c, image, results, any);
    }
}
