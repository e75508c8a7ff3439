// GlInsideNode: the link of an intrusive circular doubly linked list. A list
// is a head node without data; an empty head points to itself both ways,
// and members are linked in a circle through it.
#pragma once

template <class T> class GlInsideNode {
public:
    GlInsideNode() : next(this), prev(this), data() {}
    explicit GlInsideNode(const T& value) : next(this), prev(this), data(value) {}
    GlInsideNode(const GlInsideNode&) = delete;
    GlInsideNode& operator=(const GlInsideNode&) = delete;
    virtual ~GlInsideNode() = default;

    bool Empty() const { return next == this; }

    // Links node just after this one.
    void InsertAfter(GlInsideNode* node)
    {
        node->prev = this;
        node->next = next;
        next->prev = node;
        next = node;
    }

    // Links node just before this one (at the end, when this is the head).
    void InsertBefore(GlInsideNode* node) { prev->InsertAfter(node); }

    // Unlinks this node from its list; it is then a list of its own.
    void Remove()
    {
        prev->next = next;
        next->prev = prev;
        next = prev = this;
    }

    GlInsideNode* next;
    GlInsideNode* prev;
    T data;
};
