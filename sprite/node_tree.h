// The engine's tree of nodes: insertion by depth, the walk that recomputes
// changed nodes, the draw walk, and the hit and rectangle queries.
#pragma once
#include <cstdint>
#include <vector>
#include "core/containers.h"
#include "sprite/im_node.h"

class KrSpriteEngine;
class KrPaintTarget;

class KrNodeTree {
    friend class KrImNode;

public:
    explicit KrNodeTree(KrSpriteEngine* engine);
    ~KrNodeTree();
    KrNodeTree(const KrNodeTree&) = delete;
    KrNodeTree& operator=(const KrNodeTree&) = delete;

    KrImNode* Root() const { return root; }
    KrImNode* DefaultParent() const { return defaultParent; }
    KrSpriteEngine* Engine() const { return engine; }

    // Inserts after the siblings of equal depth; null parent = default parent.
    void AddNode(KrImNode* node, KrImNode* parent);
    // Deletes the node and its subtree; false only for null.
    bool DeleteNode(KrImNode* node);
    bool ReparentNode(KrImNode* node, KrImNode* newParent);

    // Recomputes what changed since the last walk and adds the changed
    // images' old and new areas to the dirty list; without changes it
    // visits nothing.
    void Walk();
    // The tree orders again, when nodes came, went or moved since.
    void Renumber();
    void CalcSubtreeBounds(KrImNode* node);
    void DrawWalk(const KrRect& clip, KrImNode* node, KrPaintTarget* target);
    // The images a draw walk from the root with this clip would draw, in
    // its order, and beside each its bounds; both are emptied first.
    void CollectDrawn(const KrRect& clip, std::vector<KrImage*>* images, std::vector<KrRect>* bounds);

    KrImNode* FindNodeById(int32_t id) const;
    // An id no node holds now, for nodes that need one of their own. The
    // tree counts these down from the top of the id range, away from the
    // actors' serial numbers, and skips every id in use (a cursor's, a
    // tile's, an actor's).
    int32_t NewNodeId();
    // Flag value 4 collects every image under the point, front first.
    enum { HIT_COLLECT_ALL = 4 };
    void HitTest(int x, int y, int flags, KrImageList* results);
    void QueryRect(const KrRect& rect, KrImNode* node, KrImageList* results);

    // The pair test of image collision (KrImage::CollisionCount); tests may
    // put a stand-in of their own.
    typedef int (*CollisionCountFn)(KrImage* a, KrImage* b);
    static CollisionCountFn collisionCount;
    int CheckChildrenCollision(KrImNode* parent, KrImNode* image, KrImageList* results);
    bool CheckAllCollisions(KrImNode* image, KrImageList* results);

    bool needsWalk = false;

private:
    static void Unlink(KrImNode* node);
    static void LinkBefore(KrImNode* node, KrImNode* parent, KrImNode* before);
    static void InsertByDepth(KrImNode* node, KrImNode* parent);
    // A child's new depth: moving forward it goes before the siblings of
    // that depth, moving back after them; still in order it stays.
    static void ChangeDepth(KrImNode* node, int32_t depth);
    // The first child deeper than depth (orEqual: or as deep); null when none.
    static KrImNode* FirstChildFrom(KrImNode* parent, int32_t depth, bool orEqual);
    void EnterId(KrImNode* node);
    // Removes the node's entry only when the map holds this node under its id.
    void RemoveId(KrImNode* node);
    void DeleteSubtree(KrImNode* node);
    void WalkRecurse(KrImNode* node, bool parentInvalid, bool compute);
    // The walk of a recomputed node whose children follow its move lazily;
    // false when they cannot (KrChildIndex::Follow).
    bool FollowWalk(KrImNode* node);
    static void NumberRecurse(KrImNode* node, int32_t* counter);
    void CollectRecurse(KrImNode* node, const KrRect& clip, std::vector<KrImage*>* images, std::vector<KrRect>* bounds);
    // The children whose subtree bounds meet the area (with repeating, and
    // the repeating sprites), back to front, from the node's index; false
    // when the node has too few children for one (or the index cannot
    // serve) and the caller walks them.
    bool ChildrenMeeting(KrImNode* node, const KrRect& area, std::vector<KrImNode*>* out, bool repeating = false);
    bool HitTestRecurse(KrImNode* node, int x, int y, int flags, KrImageList* results);
    void QueryRectRecurse(KrImNode* node, const KrRect& rect, KrImageList* results);
    void CollideRecurse(KrImNode* parent, KrImage* image, KrImageList* results, bool* any);

    KrImNode* root;
    KrImNode* defaultParent;
    KrSpriteEngine* engine;
    GlMap<uint32_t, KrImNode*, GlNumberHash<uint32_t>> idMap;
    uint64_t walks = 0;        // walks so far
    bool orderChanged = true;  // since the tree orders were last given
    int32_t nextFreeId = 0x7FFFFFFF;
};
