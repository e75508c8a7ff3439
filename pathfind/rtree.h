// RTree: a two-dimensional R-tree over float rectangles whose leaf entries
// carry a Data value (normally a pointer the tree owns).
//
// Nodes hold at most MaxNodes and, apart from the root, at least MinNodes
// branches; a full node splits quadratically. Rectangle size is the area of
// the rectangle's bounding circle, computed in float whenever it is compared
// and never stored. These rules fix the shape of the tree and therefore the
// order in which Search reports its hits, which callers depend on: the tie
// rules below ("the first wins") are part of the behaviour.
//
// All leaves are on level 0; an inner node on level L has children on level
// L - 1. A branch's rectangle covers everything under it. Removing an entry
// calls the deleter on its data (when one is set). Not thread-safe: the
// owner serialises every call.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

struct RTreeRect {
    float min[2];
    float max[2];
};

// Touching counts as overlapping.
inline bool rectsOverlap(const RTreeRect& a, const RTreeRect& b)
{
    for (int axis = 0; axis < 2; ++axis)
        if (a.min[axis] > b.max[axis] || b.min[axis] > a.max[axis]) return false;
    return true;
}

inline bool rectWithin(const RTreeRect& inner, const RTreeRect& outer)
{
    for (int axis = 0; axis < 2; ++axis)
        if (inner.min[axis] < outer.min[axis] || inner.max[axis] > outer.max[axis]) return false;
    return true;
}

inline RTreeRect combineRects(const RTreeRect& a, const RTreeRect& b)
{
    RTreeRect r;
    for (int axis = 0; axis < 2; ++axis) {
        r.min[axis] = std::fmin(a.min[axis], b.min[axis]);
        r.max[axis] = std::fmax(a.max[axis], b.max[axis]);
    }
    return r;
}

// The area of the rectangle's bounding circle, all in float.
inline float rectVolume(const RTreeRect& r)
{
    constexpr float unitSphereVolume = 3.14159274f;
    float hx = (r.max[0] - r.min[0]) / 2.0f;
    float hy = (r.max[1] - r.min[1]) / 2.0f;
    float radius = std::sqrt(hx * hx + hy * hy);
    return radius * radius * unitSphereVolume;
}

template <class Data, int MaxNodes = 8, int MinNodes = 4> class RTree {
    static_assert(MinNodes > 0 && MinNodes <= MaxNodes / 2, "node fill bounds");

public:
    struct Node;
    struct Branch {
        RTreeRect rect;
        Node* child;  // inner nodes
        Data data;    // leaves
    };
    struct Node {
        int32_t count = 0;
        int32_t level = 0;  // 0 = leaf
        Branch branch[MaxNodes];
    };

    using Deleter = void (*)(Data);
    // Answers false to stop the search.
    using Callback = bool (*)(Data, void* context);

    explicit RTree(Deleter deleter = nullptr) : deleter(deleter), root(new Node{}) {}
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;
    virtual ~RTree()
    {
        RemoveAll();
        delete root;
    }

    Deleter GetDeleter() const { return deleter; }
    void SetDeleter(Deleter d) { deleter = d; }

    void Insert(const RTreeRect& rect, Data data)
    {
        Branch branch{rect, nullptr, data};
        InsertRect(branch, 0);
    }

    // Removes the entry holding `data`, looking only under branches that
    // overlap `rect`. Data that is not found changes nothing.
    bool Remove(const RTreeRect& rect, Data data)
    {
        std::vector<Node*> reinsert;
        if (!RemoveRectRec(rect, data, root, reinsert)) return false;
        for (Node* node : reinsert) {
            for (int i = 0; i < node->count; ++i) InsertRect(node->branch[i], node->level);
            delete node;
        }
        if (root->count == 1 && root->level > 0) {
            Node* child = root->branch[0].child;
            delete root;
            root = child;
        }
        return true;
    }

    // Reports every entry overlapping `rect` in tree order; false when the
    // callback stopped it. `hits` counts the entries reported.
    bool Search(const RTreeRect& rect, Callback callback, void* context, int* hits = nullptr) const
    {
        return SearchWhere(rect, nullptr, nullptr, callback, context, hits);
    }

    // Search that also skips every branch whose rectangle `keep` turns
    // down. The entries it reports come in the same order as Search's.
    using Filter = bool (*)(const RTreeRect& rect, const void* filterContext);
    bool SearchWhere(const RTreeRect& rect, Filter keep, const void* filterContext, Callback callback, void* context,
                     int* hits = nullptr) const
    {
        int found = 0;
        bool whole = SearchRec(root, {rect, keep, filterContext, callback, context}, found);
        if (hits) *hits = found;
        return whole;
    }

    // The first entry in tree order that `take` accepts, entering only the
    // children that `enter` accepts (every child when it is null); false
    // when there is none.
    using Enter = bool (*)(const Node* child, const RTreeRect& cover, const void* context);
    using Take = bool (*)(Data data, const void* context);
    bool FindFirst(Enter enter, Take take, const void* context, Data& found) const
    {
        return FirstRec(root, enter, take, context, found);
    }

    // Whether the entry of `data`, filed under `rect`, lies under `node`.
    // Looks only under branches whose rectangles hold rect, so every
    // rectangle needs min <= max on both axes (no NaN).
    static bool Holds(const Node* node, const RTreeRect& rect, Data data)
    {
        for (int i = 0; i < node->count; ++i) {
            const Branch& b = node->branch[i];
            if (node->level == 0 ? b.data == data : rectWithin(rect, b.rect) && Holds(b.child, rect, data)) return true;
        }
        return false;
    }

    // Every entry's data goes to the deleter; the tree is left empty.
    void RemoveAll()
    {
        RemoveAllRec(root);
        *root = Node{};
    }

    int Count() const
    {
        int count = 0;
        CountEntries(root, count);
        return count;
    }

    // Walks the leaf entries in tree order. Any insertion or removal
    // invalidates it.
    class Iterator {
    public:
        explicit Iterator(const RTree& tree) { Descend(tree.root); }
        bool AtEnd() const { return stack.empty(); }
        Data operator*() const { return Top().node->branch[Top().index].data; }
        const RTreeRect& Rect() const { return Top().node->branch[Top().index].rect; }
        void Next()
        {
            while (!stack.empty()) {
                Frame& top = stack.back();
                if (++top.index < top.node->count) {
                    if (top.node->level == 0) return;
                    Descend(top.node->branch[top.index].child);
                    return;
                }
                stack.pop_back();
            }
        }

    private:
        struct Frame {
            const Node* node;
            int index;
        };
        const Frame& Top() const { return stack.back(); }
        // Pushes the path to the first leaf entry under `node`, or unwinds to
        // the next branch when it has none.
        void Descend(const Node* node)
        {
            while (node->count > 0) {
                stack.push_back({node, 0});
                if (node->level == 0) return;
                node = node->branch[0].child;
            }
            Next();
        }
        std::vector<Frame> stack;
    };

    // Tree shape, for the tests' structural checks.
    const Node* Root() const { return root; }

private:
    static RTreeRect Cover(const Node* node)
    {
        RTreeRect r = node->branch[0].rect;
        for (int i = 1; i < node->count; ++i) r = combineRects(r, node->branch[i].rect);
        return r;
    }

    void InsertRect(const Branch& branch, int level)
    {
        Node* split = nullptr;
        if (!InsertRectRec(branch, root, &split, level)) return;
        Node* newRoot = new Node{};
        newRoot->level = root->level + 1;
        newRoot->branch[0] = {Cover(root), root, Data{}};
        newRoot->branch[1] = {Cover(split), split, Data{}};
        newRoot->count = 2;
        root = newRoot;
    }

    // True when `node` split; the second half is in *split.
    bool InsertRectRec(const Branch& branch, Node* node, Node** split, int level)
    {
        if (node->level > level) {
            int i = PickBranch(branch.rect, node);
            Node* childSplit = nullptr;
            Branch& chosen = node->branch[i];
            if (!InsertRectRec(branch, chosen.child, &childSplit, level)) {
                chosen.rect = combineRects(branch.rect, chosen.rect);
                return false;
            }
            chosen.rect = Cover(chosen.child);
            return AddBranch({Cover(childSplit), childSplit, Data{}}, node, split);
        }
        return AddBranch(branch, node, split);
    }

    bool AddBranch(const Branch& branch, Node* node, Node** split)
    {
        if (node->count < MaxNodes) {
            node->branch[node->count++] = branch;
            return false;
        }
        *split = SplitNode(node, branch);
        return true;
    }

    // Least growth of volume, then the smaller volume; the first on ties.
    static int PickBranch(const RTreeRect& rect, const Node* node)
    {
        int best = 0;
        float bestIncrease = 0, bestVolume = 0;
        for (int i = 0; i < node->count; ++i) {
            const RTreeRect& current = node->branch[i].rect;
            float volume = rectVolume(current);
            float increase = rectVolume(combineRects(rect, current)) - volume;
            if (i == 0 || increase < bestIncrease || (increase == bestIncrease && volume < bestVolume)) {
                best = i;
                bestIncrease = increase;
                bestVolume = volume;
            }
        }
        return best;
    }

    // Quadratic split of a full node plus one branch; answers the new node
    // holding group 1, while group 0 stays in `node`.
    Node* SplitNode(Node* node, const Branch& extra)
    {
        constexpr int total = MaxNodes + 1;
        Branch all[total];
        for (int i = 0; i < MaxNodes; ++i) all[i] = node->branch[i];
        all[MaxNodes] = extra;
        float volume[total];
        for (int i = 0; i < total; ++i) volume[i] = rectVolume(all[i].rect);

        int group[total];
        for (int& g : group) g = -1;
        int members[2] = {0, 0};
        RTreeRect cover[2];
        float coverVolume[2];
        auto assign = [&](int i, int g) {
            cover[g] = members[g] == 0 ? all[i].rect : combineRects(cover[g], all[i].rect);
            coverVolume[g] = rectVolume(cover[g]);
            group[i] = g;
            ++members[g];
        };

        int seed0 = 0, seed1 = 1;
        float worst = -std::numeric_limits<float>::infinity();
        for (int i = 0; i < total - 1; ++i)
            for (int j = i + 1; j < total; ++j) {
                float waste = rectVolume(combineRects(all[i].rect, all[j].rect)) - volume[i] - volume[j];
                if (waste > worst) {
                    worst = waste;
                    seed0 = i;
                    seed1 = j;
                }
            }
        assign(seed0, 0);
        assign(seed1, 1);

        constexpr int limit = total - MinNodes;
        while (members[0] + members[1] < total && members[0] < limit && members[1] < limit) {
            float biggestDiff = -1;
            int chosen = -1, chosenGroup = 0;
            for (int i = 0; i < total; ++i) {
                if (group[i] >= 0) continue;
                float growth0 = rectVolume(combineRects(all[i].rect, cover[0])) - coverVolume[0];
                float growth1 = rectVolume(combineRects(all[i].rect, cover[1])) - coverVolume[1];
                float diff = growth1 - growth0;
                int g = diff >= 0 ? 0 : 1;
                float size = std::fabs(diff);
                if (chosen < 0 || size > biggestDiff || (size == biggestDiff && members[g] < members[chosenGroup])) {
                    chosen = i;
                    chosenGroup = g;
                    biggestDiff = size;
                }
            }
            assign(chosen, chosenGroup);
        }
        int rest = members[0] >= limit ? 1 : 0;
        for (int i = 0; i < total; ++i)
            if (group[i] < 0) assign(i, rest);

        Node* other = new Node{};
        other->level = node->level;
        node->count = 0;
        for (int i = 0; i < total; ++i) {
            Node* into = group[i] == 0 ? node : other;
            into->branch[into->count++] = all[i];
        }
        return other;
    }

    static void DisconnectBranch(Node* node, int index)
    {
        node->branch[index] = node->branch[node->count - 1];
        --node->count;
    }

    // True when the entry was found and removed. Children left with fewer
    // than MinNodes branches are cut out and collected for reinsertion.
    bool RemoveRectRec(const RTreeRect& rect, Data data, Node* node, std::vector<Node*>& reinsert)
    {
        if (node->level > 0) {
            for (int i = 0; i < node->count; ++i) {
                if (!rectsOverlap(rect, node->branch[i].rect)) continue;
                Node* child = node->branch[i].child;
                if (!RemoveRectRec(rect, data, child, reinsert)) continue;
                if (child->count >= MinNodes) {
                    node->branch[i].rect = Cover(child);
                } else {
                    reinsert.push_back(child);
                    DisconnectBranch(node, i);
                }
                return true;
            }
            return false;
        }
        for (int i = 0; i < node->count; ++i) {
            if (node->branch[i].data != data) continue;
            if (deleter) deleter(data);
            DisconnectBranch(node, i);
            return true;
        }
        return false;
    }

    struct Query {
        RTreeRect rect;
        Filter keep;
        const void* filterContext;
        Callback callback;
        void* context;
    };

    static bool SearchRec(const Node* node, const Query& q, int& found)
    {
        for (int i = 0; i < node->count; ++i) {
            const Branch& b = node->branch[i];
            if (!rectsOverlap(q.rect, b.rect) || (q.keep && !q.keep(b.rect, q.filterContext))) continue;
            if (node->level > 0) {
                if (!SearchRec(b.child, q, found)) return false;
            } else {
                ++found;
                if (q.callback && !q.callback(b.data, q.context)) return false;
            }
        }
        return true;
    }

    static bool FirstRec(const Node* node, Enter enter, Take take, const void* context, Data& found)
    {
        for (int i = 0; i < node->count; ++i) {
            const Branch& b = node->branch[i];
            if (node->level > 0) {
                if ((!enter || enter(b.child, b.rect, context)) && FirstRec(b.child, enter, take, context, found))
                    return true;
            } else if (take(b.data, context)) {
                found = b.data;
                return true;
            }
        }
        return false;
    }

    void RemoveAllRec(Node* node)
    {
        for (int i = 0; i < node->count; ++i) {
            if (node->level > 0) {
                RemoveAllRec(node->branch[i].child);
                delete node->branch[i].child;
            } else if (deleter) {
                deleter(node->branch[i].data);
            }
        }
    }

    static void CountEntries(const Node* node, int& count)
    {
        if (node->level == 0) {
            count += node->count;
            return;
        }
        for (int i = 0; i < node->count; ++i) CountEntries(node->branch[i].child, count);
    }

    Deleter deleter;
    Node* root;
};
