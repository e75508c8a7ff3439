#include "sprite/im_node.h"
#include "core/wrapping.h"
#include "sprite/node_tree.h"
#include "sprite/sprite.h"

uint64_t KrImNode::changeCount = 0;

KrImNode::~KrImNode()
{
    NoteChange();
    // A node destroyed outside DeleteNode still leaves the id map.
    if (tree) tree->RemoveId(this);
}

void KrImNode::SetColor(const KrColorFilter& filter)
{
    if (localColor.SameAs(filter)) return;
    NoteChange();
    localColor = filter;
    MarkInvalid();
}

void KrImNode::SetVisible(int32_t v)
{
    if (v == visible) return;
    NoteChange();
    visible = v;
    MarkInvalid();
}

void KrImNode::SetPos(int32_t x, int32_t y)
{
    if (x == local.x && y == local.y) return;
    NoteChange();
    local.x = x;
    local.y = y;
    MarkInvalid();
    if (tree)
        tree->needsWalk = true;
    else
        movedOutsideTree = 1;
}

void KrImNode::SetScale(int32_t xScale, int32_t yScale)
{
    if (xScale == local.xScale && yScale == local.yScale) return;
    NoteChange();
    local.xScale = xScale;
    local.yScale = yScale;
    MarkInvalid();
}

void KrImNode::SetZDepth(int32_t d)
{
    if (d == depth) return;
    MarkInvalid();
    if (parent)
        KrNodeTree::ChangeDepth(this, d);
    else
        depth = d;
}

void KrImNode::SetNodeId(int32_t newId)
{
    // Before the node is inserted its id waits for the insertion.
    if (tree) tree->RemoveId(this);
    id = newId;
    if (tree) tree->EnterId(this);
}

void KrImNode::CalcTransform()
{
    // The subtree bounds stay as the last walk left them.
    CatchUp();
    FollowsNow();
    // Every kind of node computes its bounds after this.
    NoteChange();
    transformCount = changeCount;
    // Computed outside a walk of its own, the bounds may have come out anew
    // (kinds that follow values outside the nodes): the walk unites the
    // parent's subtree bounds again. Inside a walk the parent is on its way.
    if (!invalid && parent) parent->LeadWalkHere();
    composite = local;
    compositeColor = localColor;
    if (!parent) return;
    const KrTransform& p = parent->composite;
    if (p.IsUnscaled()) {
        composite.x = wrappingAdd(composite.x, p.x);
        composite.y = wrappingAdd(composite.y, p.y);
    } else {
        composite.x = wrappingAdd(krFixedMul(composite.x, p.xScale), p.x);
        composite.y = wrappingAdd(krFixedMul(composite.y, p.yScale), p.y);
        composite.xScale = krFixedMul(composite.xScale, p.xScale);
        composite.yScale = krFixedMul(composite.yScale, p.yScale);
    }
    if (!parent->compositeColor.identity) compositeColor.Compose(parent->compositeColor);
}

void KrImNode::AddedToTree()
{
    CalcTransform();
    MarkInvalid();
}

void KrImNode::CalcTransformFromRoot()
{
    std::vector<KrImNode*> chain;
    for (KrImNode* n = this; n; n = n->parent) chain.push_back(n);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->CalcTransform();
}

void KrImNode::ScreenToObject(int x, int y, int32_t* ox, int32_t* oy) const
{
    ScreenToObjectFixed(int32_t(int64_t(x) * KR_FIXED_ONE), int32_t(int64_t(y) * KR_FIXED_ONE), ox, oy);
}

void KrImNode::ScreenToObjectFixed(int32_t X, int32_t Y, int32_t* ox, int32_t* oy) const
{
    CatchUp();
    // A scale of 0 maps nothing; answer the origin rather than divide by it.
    *ox = composite.xScale ? int32_t(((int64_t(X) - composite.x) * KR_FIXED_ONE) / composite.xScale) : 0;
    *oy = composite.yScale ? int32_t(((int64_t(Y) - composite.y) * KR_FIXED_ONE) / composite.yScale) : 0;
}

void KrImNode::ObjectToScreen(int x, int y, int32_t* X, int32_t* Y) const
{
    CatchUp();
    *X = composite.x + int32_t(((int64_t(x) * KR_FIXED_ONE) * composite.xScale) >> KR_FIXED_SHIFT);
    *Y = composite.y + int32_t(((int64_t(y) * KR_FIXED_ONE) * composite.yScale) >> KR_FIXED_SHIFT);
}

// Only childless sprites lag; moved by whole pixels, they take their
// frame's bounds at the new place.
void KrImNode::FollowParent()
{
    const int32_t dx = wrappingSub(parent->childIndex->FollowedX(), basisX);
    const int32_t dy = wrappingSub(parent->childIndex->FollowedY(), basisY);
    FollowsNow();
    composite.x = wrappingAdd(composite.x, dx);
    composite.y = wrappingAdd(composite.y, dy);
    if (KrSprite* sprite = ToSprite()) sprite->BoundsFromFrame();
    subtreeBounds = bounds;
}

void KrImNode::ChildrenChanged()
{
    if (childIndex) childIndex->MarkStale();
}

int32_t KrImNode::TreeOrder() const
{
    if (tree) tree->Renumber();
    return treeOrder;
}

bool KrImNode::IsDrawnInTree() const
{
    for (const KrImNode* n = this; n; n = n->parent)
        if (n->visible != KR_VISIBLE) return false;
    return true;
}
