// FibHeap: a Fibonacci heap of T values (each entry holds its own copy)
// ordered by a comparison callback answering -1, 0 or 1.
//
// Only insertion, extraction of the minimum and deletion of everything are
// offered; there is no decrease-key, so every tree stays binomial and a node's
// degree never exceeds log2 of the entry count. That is what keeps the degree
// array (at least 9 slots, grown only when the count passes 2^bound) large
// enough.
//
// Ties are part of the behaviour: an insertion keeps the old minimum when it
// compares equal; consolidation links the greater of two trees under the
// other (the earlier-taken one on ties) and picks as the new minimum the
// first tree in slot order that is strictly smaller than all before it.
#pragma once
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// ⌈log2 n⌉ for n >= 1.
inline int32_t ceilLog2(uint32_t n)
{
    int32_t floorLog = 0;
    uint32_t rest = n;
    for (int shift : {16, 8, 4, 2, 1}) {
        if (rest >= (1u << shift)) {
            rest >>= shift;
            floorLog += shift;
        }
    }
    return floorLog + ((n & (n - 1)) ? 1 : 0);
}

template <class T> class FibHeap {
public:
    using Compare = int (*)(const T& a, const T& b);

    explicit FibHeap(Compare compare) : compare(compare) {}
    FibHeap(const FibHeap&) = delete;
    FibHeap& operator=(const FibHeap&) = delete;
    ~FibHeap() { Clear(); }

    int32_t Count() const { return count; }
    bool Empty() const { return count == 0; }
    int32_t DegreeBound() const { return degreeBound; }

    void Insert(const T& value)
    {
        Node* node = new Node{};
        node->data = value;
        node->left = node->right = node;
        InsertRoot(node);
        ++count;
    }

    // The heap must not be empty.
    T ExtractMin()
    {
        assert(minimum);
        Node* z = minimum;
        if (Node* child = z->child) {
            Node* c = child;
            do {
                Node* next = c->right;
                c->parent = nullptr;
                LinkRightOf(root, c);
                c = next;
            } while (c != child);
            z->child = nullptr;
        }
        Node* right = z->right;
        if (right == z) {
            root = nullptr;
        } else {
            Unlink(z);
            root = right;
        }
        --count;
        if (count == 0) {
            minimum = nullptr;
        } else {
            minimum = right;
            Consolidate();
        }
        T value = z->data;
        delete z;
        return value;
    }

    void Clear()
    {
        while (count > 0) ExtractMin();
    }

private:
    struct Node {
        int32_t degree;
        int32_t mark;
        Node* parent;
        Node* child;
        Node* left;
        Node* right;
        T data;
    };

    static void Unlink(Node* node)
    {
        node->left->right = node->right;
        node->right->left = node->left;
        node->left = node->right = node;
    }

    // `node` is a lone node; it goes right of `at`.
    static void LinkRightOf(Node* at, Node* node)
    {
        node->right = at->right;
        node->left = at;
        at->right->left = node;
        at->right = node;
    }

    // A lone tree into the root list; the minimum changes only on a strictly
    // smaller key.
    void InsertRoot(Node* node)
    {
        if (!root) {
            root = node;
        } else {
            LinkRightOf(root, node);
        }
        if (!minimum || compare(node->data, minimum->data) < 0) minimum = node;
    }

    void EnsureDegreeArray()
    {
        if (degreeBound != -1 && (int64_t(1) << degreeBound) >= count) return;
        int32_t log = ceilLog2(uint32_t(count));
        degreeBound = log < 7 ? 8 : log + 1;
        degrees.assign(std::size_t(degreeBound) + 1, nullptr);
    }

    void Consolidate()
    {
        EnsureDegreeArray();
        for (Node*& slot : degrees) slot = nullptr;
        while (root) {
            Node* x = root;
            if (x->right == x) {
                root = nullptr;
            } else {
                root = x->right;
                Unlink(x);
            }
            int32_t d = x->degree;
            while (Node* y = degrees[std::size_t(d)]) {
                if (compare(x->data, y->data) > 0) std::swap(x, y);
                LinkChild(x, y);
                degrees[std::size_t(d)] = nullptr;
                ++d;
                assert(d <= degreeBound);
            }
            degrees[std::size_t(d)] = x;
        }
        minimum = nullptr;
        for (Node* tree : degrees)
            if (tree) InsertRoot(tree);
    }

    // y becomes the last child of x.
    static void LinkChild(Node* x, Node* y)
    {
        y->parent = x;
        y->mark = 0;
        if (!x->child) {
            x->child = y;
            y->left = y->right = y;
        } else {
            LinkRightOf(x->child->left, y);
        }
        ++x->degree;
    }

    Compare compare;
    int32_t count = 0;
    int32_t degreeBound = -1;
    std::vector<Node*> degrees;
    Node* minimum = nullptr;
    Node* root = nullptr;
};
