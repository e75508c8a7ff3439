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
//
// The tree counts its entries, so Count() walks nothing.
//
// Every entry carries a mark, clear when it is inserted and kept through
// splits and reinsertions, and every node counts the marked entries under
// it, so the first marked entry in tree order is one descent away.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

struct RTreeRect {
    float min[2];
    float max[2];
};

// Touching counts as overlapping, and so does a NaN edge. The four tests
// are joined without branches: most callers test many rectangles that
// mostly miss, where one branch on the whole answer predicts well.
inline bool rectsOverlap(const RTreeRect& a, const RTreeRect& b)
{
    return !(a.min[0] > b.max[0]) & !(b.min[0] > a.max[0]) & !(a.min[1] > b.max[1]) & !(b.min[1] > a.max[1]);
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
    static_assert(MaxNodes <= 32, "a leaf's marks are the bits of one word");
    static_assert(std::is_trivially_copyable<Data>::value, "a branch holds its data in a union");

public:
    struct Node;
    // An inner node's branches lead to children, a leaf's carry data.
    struct Branch {
        RTreeRect rect;
        union {
            Node* child;
            Data data;
        };
        static Branch Inner(const RTreeRect& rect, Node* child)
        {
            Branch b;
            b.rect = rect;
            b.child = child;
            return b;
        }
        static Branch Leaf(const RTreeRect& rect, Data data)
        {
            Branch b;
            b.rect = rect;
            b.data = data;
            return b;
        }
    };
    struct Node {
        int32_t count = 0;
        int32_t level = 0;   // 0 = leaf
        int32_t marked = 0;  // marked entries under the node
        uint32_t marks = 0;  // leaves: bit i is branch i's mark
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

    // The new entry's mark is clear.
    void Insert(const RTreeRect& rect, Data data)
    {
        InsertRect(Branch::Leaf(rect, data), 0, false);
        ++entries;
    }

    // Removes the entry holding `data`, filed under `rect`, looking only
    // under branches whose rectangles hold rect, as every branch over an
    // entry holds the entry's rectangle (NaN edges never count against
    // holding). Data that is not found changes nothing.
    bool Remove(const RTreeRect& rect, Data data)
    {
        std::vector<Node*> reinsert;
        int32_t unmarked = 0;
        if (!RemoveRectRec(rect, data, root, reinsert, unmarked)) return false;
        --entries;
        for (Node* node : reinsert) {
            for (int i = 0; i < node->count; ++i) InsertRect(node->branch[i], node->level, MarkOf(node, i));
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

    // Sets the mark of the entry of `data`, filed under `rect`; false when
    // there is no such entry. Looks only under branches whose rectangles
    // hold rect, so every rectangle needs min <= max on both axes (no NaN).
    bool SetMark(const RTreeRect& rect, Data data, bool mark)
    {
        int32_t change = 0;
        return SetMarkRec(root, rect, data, mark, change);
    }

    // Every node, each after the nodes under it, in tree order: recorded by
    // ForEachEntry for MarkEach. Any insertion or removal invalidates it.
    using NodeOrder = std::vector<Node*>;

    // Sets the mark of the k-th entry in tree order (the Iterator's, from 0)
    // to mark(k), for every entry: only the nodes' counts and marks are
    // read, not the entries. Given the nodes' order, the marking reads each
    // node well before it comes to it, instead of descending to it.
    template <class MarkOfEntry> void MarkEach(MarkOfEntry&& mark, const NodeOrder* order = nullptr)
    {
        NodeOrder own;
        if (!order) {
            ForEachEntry([](const RTreeRect&, Data) {}, &own);
            order = &own;
        }
        constexpr size_t ahead = 8;
        int32_t k = 0;
        for (size_t i = 0; i < order->size(); ++i) {
            if (i + ahead < order->size()) __builtin_prefetch((*order)[i + ahead]);
            Node* node = (*order)[i];
            if (node->level == 0) {
                node->marks = 0;
                for (int j = 0; j < node->count; ++j) PutMark(node, j, mark(k++));
            }
            Recount(node);
        }
    }

    int MarkedCount() const { return root->marked; }

    // Calls visit(rect, data) for every entry in tree order (the Iterator's);
    // records the nodes' order when asked.
    template <class Visit> void ForEachEntry(Visit&& visit, NodeOrder* order = nullptr) const
    {
        if (order) order->clear();
        ForEachEntryRec(root, visit, order);
    }

    // The first marked entry in tree order; false when none is marked.
    bool FirstMarked(Data& found) const { return FirstMarkedRec(root, found); }

    // Every entry's data goes to the deleter; the tree is left empty.
    void RemoveAll()
    {
        RemoveAllRec(root);
        *root = Node{};
        entries = 0;
    }

    int Count() const { return entries; }

    // Walks the leaf entries in tree order. Any insertion or removal
    // invalidates it.
    class Iterator {
    public:
        explicit Iterator(const RTree& tree) { Descend(tree.root); }
        bool AtEnd() const { return stack.empty(); }
        Data operator*() const { return Top().node->branch[Top().index].data; }
        const RTreeRect& Rect() const { return Top().node->branch[Top().index].rect; }
        bool Marked() const { return MarkOf(Top().node, Top().index); }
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
                PrefetchChildren(node);
                node = node->branch[0].child;
            }
            Next();
        }
        std::vector<Frame> stack;
    };

    // Tree shape, for the tests' structural checks.
    const Node* Root() const { return root; }

private:
    // Asks the cache for all the children of an inner node at once, ahead of
    // a walk that visits them one after another: the nodes lie anywhere in
    // memory, and fetching each only when reached would wait on every one.
    static void PrefetchChildren(const Node* node)
    {
        for (int i = 0; i < node->count; ++i) {
            const char* child = reinterpret_cast<const char*>(node->branch[i].child);
            for (size_t at = 0; at < sizeof(Node); at += 64) __builtin_prefetch(child + at);
        }
    }

    static RTreeRect Cover(const Node* node)
    {
        RTreeRect r = node->branch[0].rect;
        for (int i = 1; i < node->count; ++i) r = combineRects(r, node->branch[i].rect);
        return r;
    }

    static bool MarkOf(const Node* node, int i) { return (node->marks >> i & 1u) != 0; }
    static void PutMark(Node* node, int i, bool mark)
    {
        node->marks = (node->marks & ~(1u << i)) | (uint32_t(mark) << i);
    }
    // The node's count of marked entries, from its branches.
    static void Recount(Node* node)
    {
        node->marked = 0;
        for (int i = 0; i < node->count; ++i)
            node->marked += node->level == 0 ? int32_t(MarkOf(node, i)) : node->branch[i].child->marked;
    }

    // A leaf entry (level 0) with its mark, or a branch to a subtree on
    // `level`, whose marks come with it.
    void InsertRect(const Branch& branch, int level, bool mark)
    {
        const int32_t marked = level == 0 ? int32_t(mark) : branch.child->marked;
        Node* split = nullptr;
        if (!InsertRectRec(branch, mark, marked, root, &split, level)) return;
        Node* newRoot = new Node{};
        newRoot->level = root->level + 1;
        newRoot->branch[0] = Branch::Inner(Cover(root), root);
        newRoot->branch[1] = Branch::Inner(Cover(split), split);
        newRoot->count = 2;
        Recount(newRoot);
        root = newRoot;
    }

    // True when `node` split; the second half is in *split. `marked` is the
    // count of marked entries the branch brings.
    bool InsertRectRec(const Branch& branch, bool mark, int32_t marked, Node* node, Node** split, int level)
    {
        bool splitHere;
        if (node->level > level) {
            int i = PickBranch(branch.rect, node);
            Node* childSplit = nullptr;
            Branch& chosen = node->branch[i];
            if (!InsertRectRec(branch, mark, marked, chosen.child, &childSplit, level)) {
                chosen.rect = combineRects(branch.rect, chosen.rect);
                node->marked += marked;
                return false;
            }
            chosen.rect = Cover(chosen.child);
            splitHere = AddBranch(Branch::Inner(Cover(childSplit), childSplit), false, node, split);
        } else {
            splitHere = AddBranch(branch, mark, node, split);
        }
        if (!splitHere) {
            node->marked += marked;
            return false;
        }
        Recount(node);
        Recount(*split);
        return true;
    }

    bool AddBranch(const Branch& branch, bool mark, Node* node, Node** split)
    {
        if (node->count < MaxNodes) {
            PutMark(node, node->count, mark);
            node->branch[node->count++] = branch;
            return false;
        }
        *split = SplitNode(node, branch, mark);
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
    Node* SplitNode(Node* node, const Branch& extra, bool extraMark)
    {
        constexpr int total = MaxNodes + 1;
        Branch all[total];
        bool marks[total];
        for (int i = 0; i < MaxNodes; ++i) {
            all[i] = node->branch[i];
            marks[i] = MarkOf(node, i);
        }
        all[MaxNodes] = extra;
        marks[MaxNodes] = extraMark;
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
        node->marks = 0;
        for (int i = 0; i < total; ++i) {
            Node* into = group[i] == 0 ? node : other;
            PutMark(into, into->count, marks[i]);
            into->branch[into->count++] = all[i];
        }
        return other;
    }

    static void DisconnectBranch(Node* node, int index)
    {
        const int last = node->count - 1;
        node->branch[index] = node->branch[last];
        PutMark(node, index, MarkOf(node, last));
        PutMark(node, last, false);
        --node->count;
    }

    // True when the entry was found and removed. Children left with fewer
    // than MinNodes branches are cut out and collected for reinsertion.
    // `unmarked` is the count of marked entries that left the subtree: the
    // removed entry's, and those of the children cut out.
    bool RemoveRectRec(const RTreeRect& rect, Data data, Node* node, std::vector<Node*>& reinsert, int32_t& unmarked)
    {
        if (node->level > 0) {
            for (int i = 0; i < node->count; ++i) {
                if (!rectWithin(rect, node->branch[i].rect)) continue;
                Node* child = node->branch[i].child;
                if (!RemoveRectRec(rect, data, child, reinsert, unmarked)) continue;
                if (child->count >= MinNodes) {
                    node->branch[i].rect = Cover(child);
                } else {
                    unmarked += child->marked;
                    reinsert.push_back(child);
                    DisconnectBranch(node, i);
                }
                node->marked -= unmarked;
                return true;
            }
            return false;
        }
        for (int i = 0; i < node->count; ++i) {
            if (node->branch[i].data != data) continue;
            if (deleter) deleter(data);
            unmarked = int32_t(MarkOf(node, i));
            DisconnectBranch(node, i);
            node->marked -= unmarked;
            return true;
        }
        return false;
    }

    // `change` is what the count of marked entries under `node` gained.
    static bool SetMarkRec(Node* node, const RTreeRect& rect, Data data, bool mark, int32_t& change)
    {
        for (int i = 0; i < node->count; ++i) {
            const Branch& b = node->branch[i];
            if (node->level == 0) {
                if (b.data != data) continue;
                change = int32_t(mark) - int32_t(MarkOf(node, i));
                PutMark(node, i, mark);
            } else if (!rectWithin(rect, b.rect) || !SetMarkRec(b.child, rect, data, mark, change)) {
                continue;
            }
            node->marked += change;
            return true;
        }
        return false;
    }

    // Enters only the first child that counts a marked entry.
    static bool FirstMarkedRec(const Node* node, Data& found)
    {
        for (int i = 0; i < node->count; ++i) {
            const Branch& b = node->branch[i];
            if (node->level > 0) {
                if (b.child->marked > 0) return FirstMarkedRec(b.child, found);
            } else if (MarkOf(node, i)) {
                found = b.data;
                return true;
            }
        }
        return false;
    }

    template <class Visit> static void ForEachEntryRec(Node* node, Visit& visit, NodeOrder* order)
    {
        if (node->level == 0) {
            for (int i = 0; i < node->count; ++i) visit(node->branch[i].rect, node->branch[i].data);
        } else {
            PrefetchChildren(node);
            for (int i = 0; i < node->count; ++i) ForEachEntryRec(node->branch[i].child, visit, order);
        }
        if (order) order->push_back(node);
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

    Deleter deleter;
    Node* root;
    int entries = 0;
};
