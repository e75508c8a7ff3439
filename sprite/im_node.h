// The nodes of the engine's retained tree: position, scale, depth, colour
// and visibility, composed down the tree into screen-space values.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include "core/gl_dynarray.h"
#include "sprite/child_index.h"
#include "sprite/color_filter.h"
#include "sprite/fixed.h"
#include "sprite/rect.h"

class KrImage;
class KrSprite;
class KrCanvas;
class KrTextBox;
class KrBox;
class KrWidget;
class KrNodeTree;

// Results of the tree's hit, rectangle and collision queries; the caller owns it.
typedef GlDynArray<KrImage*> KrImageList;

// Visibility values: drawn, or only hit and collided.
enum { KR_VISIBLE = 1, KR_DONT_DRAW_ONLY = 2 };

class KrImNode {
    friend class KrNodeTree;
    friend class KrChildIndex;

public:
    KrImNode() = default;
    virtual ~KrImNode();
    KrImNode(const KrImNode&) = delete;
    KrImNode& operator=(const KrImNode&) = delete;

    virtual void SetColor(const KrColorFilter& filter);
    virtual KrImage* ToImage() { return nullptr; }
    virtual KrSprite* ToSprite() { return nullptr; }
    virtual KrCanvas* ToCanvas() { return nullptr; }
    virtual KrTextBox* ToTextBox() { return nullptr; }
    virtual KrBox* ToBox() { return nullptr; }
    virtual KrWidget* ToWidget() { return nullptr; }
    // x, y in screen pixels; an image that is hit appends itself to results.
    virtual bool HitTest(int /*x*/, int /*y*/, int /*flags*/, KrImageList* /*results*/) { return false; }
    virtual void SetVisible(int32_t visible);
    virtual KrImNode* Clone() { return new KrImNode; }
    // Called before (true) and after (false) a walk recomputes the node.
    virtual void Invalidate(bool /*before*/) {}
    virtual void CalcTransform();
    virtual void AddedToTree();
    virtual void LeavingTree() {}

    // Fixed-point position; raises the tree's needs-walk flag when it changes.
    void SetPos(int32_t x, int32_t y);
    void SetZDepth(int32_t depth);
    void SetNodeId(int32_t id);
    void SetScale(int32_t xScale, int32_t yScale);
    void SetHitTest(bool on) { hitTestable = on ? 1 : 0; }
    void SetUserData(void* data) { userData = data; }
    void Invalidate()
    {
        NoteChange();
        MarkInvalid();
    }

    // Composite values current without a walk.
    void CalcTransformFromRoot();
    // Screen pixel to object coordinates (fixed point), truncating division.
    void ScreenToObject(int x, int y, int32_t* ox, int32_t* oy) const;
    void ScreenToObjectFixed(int32_t X, int32_t Y, int32_t* ox, int32_t* oy) const;
    // Object pixel to fixed-point screen coordinates.
    void ObjectToScreen(int x, int y, int32_t* X, int32_t* Y) const;

    // A count that every node raises before it may change its bounds or
    // its subtree's (a transform computed, visibility changed, a tree walk)
    // or its place in a tree. Bounds read twice with the same count in
    // between are the same.
    static uint64_t ChangeCount() { return changeCount; }
    // CalcTransform would give the composite values and the bounds the
    // node has: nothing raised the count since its last CalcTransform. The
    // setters of a node's own values raise it too (position, scale,
    // colour, Invalidate, a sprite's frame and action); kinds whose bounds
    // follow values outside the nodes never count as current.
    bool TransformIsCurrent() const { return transformCount == changeCount; }

    // This node and every ancestor have visible != 0.
    bool IsVisibleInTree() const
    {
        for (const KrImNode* n = this; n; n = n->parent)
            if (n->visible == 0) return false;
        return true;
    }
    // This node and every ancestor have visible == 1.
    bool IsDrawnInTree() const;

    int32_t Visible() const { return visible; }
    int32_t ZDepth() const { return depth; }
    int32_t NodeId() const { return id; }
    // The pre-order number in the tree (root 2, then 3, 4, ... back to
    // front), brought up to date when the tree's order changed.
    int32_t TreeOrder() const;
    bool IsInvalid() const { return invalid != 0; }
    bool IsHitTestable() const { return hitTestable != 0; }
    void* UserData() const { return userData; }
    KrImNode* Parent() const { return parent; }
    // The tree the node was inserted in; null before.
    KrNodeTree* Tree() const { return tree; }
    KrImNode* FirstChild() const { return firstChild; }
    KrImNode* NextSibling() const { return nextSibling; }
    const KrTransform& Transform() const { return local; }
    const KrTransform& CompositeTransform() const
    {
        CatchUp();
        return composite;
    }
    const KrColorFilter& Color() const { return localColor; }
    const KrColorFilter& CompositeColor() const { return compositeColor; }
    const KrRect& Bounds() const
    {
        CatchUp();
        return bounds;
    }
    const KrRect& SubtreeBounds() const
    {
        CatchUp();
        return subtreeBounds;
    }

    // A child of a node with many children may lag behind its parent's
    // moves (see KrChildIndex): its composite position, bounds and subtree
    // bounds then follow the parent as it stood some walks ago, and this
    // brings them to what recomputing them would give. The accessors above
    // and every query of the tree do it; code that reads the fields of a
    // node that may lag does it first.
    void CatchUp() const
    {
        if (parent && parent->childIndex && parent->childIndex->Lags(basisX, basisY))
            const_cast<KrImNode*>(this)->FollowParent();
    }

protected:
    static void NoteChange() { ++changeCount; }
    // For kinds whose bounds follow more than the nodes: until the next
    // CalcTransform the node does not count as current.
    void ForgetTransform() { transformCount = noTransform; }
    // The next walk recomputes this node and its subtree.
    void MarkInvalid()
    {
        invalid = 1;
        if (!parent) return;
        parent->LeadWalkHere();
        parent->ChildrenChanged();
    }

    void* userData = nullptr;
    uint8_t hitTestable = 1;
    int32_t visible = KR_VISIBLE;
    int32_t depth = 0;
    KrTransform local;
    KrTransform composite;
    KrColorFilter localColor;
    KrColorFilter compositeColor;
    KrImNode* parent = nullptr;
    int32_t treeOrder = 0;
    KrRect bounds;
    KrRect subtreeBounds;
    int32_t id = -1;

private:
    // The walk visits only invalid nodes, their subtrees, and the nodes that
    // lead to them: a node whose changedBelow is set has a changed
    // descendant or children whose bounds came out anew, and so has every
    // ancestor of it (outside a walk). Every change to a node marks it
    // through MarkInvalid, which leads the walk here along the parents.
    void LeadWalkHere()
    {
        for (KrImNode* n = this; n && !n->changedBelow; n = n->parent) n->changedBelow = 1;
    }

    // The children's index, when there is one, is built again when next asked.
    void ChildrenChanged();

    uint8_t invalid = 1;
    uint8_t changedBelow = 0;
    static uint64_t changeCount;
    static constexpr uint64_t noTransform = ~uint64_t(0);
    uint64_t transformCount = noTransform;  // the count at the last CalcTransform
    KrNodeTree* tree = nullptr;
    // Moved before it was inserted: the tree needs a walk once it is.
    uint8_t movedOutsideTree = 0;
    // The parent's child list, back to front by ascending depth.
    KrImNode* prevSibling = nullptr;
    KrImNode* nextSibling = nullptr;
    KrImNode* firstChild = nullptr;
    KrImNode* lastChild = nullptr;
    // For each depth among the children, the last child of that depth, so
    // that a place by depth is found without walking the siblings. Made
    // with the first child.
    std::unique_ptr<std::map<int32_t, KrImNode*>> lastOfDepth;
    int32_t childCount = 0;
    // Made by the tree's queries for a node of many children; kept while
    // the node lives, since its children may lag behind it.
    std::unique_ptr<KrChildIndex> childIndex;
    // The parent's composite position that this node's composite values
    // follow, as the parent's index gave it (0, 0 without an index).
    int32_t basisX = 0, basisY = 0;
    void FollowParent();
    // The node's values are those its parent's index has them follow now.
    void FollowsNow()
    {
        basisX = parent && parent->childIndex ? parent->childIndex->FollowedX() : 0;
        basisY = parent && parent->childIndex ? parent->childIndex->FollowedY() : 0;
    }
};
