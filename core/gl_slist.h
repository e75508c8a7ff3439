// GlSList: a singly linked list with head, tail and count. The list owns
// its nodes, not what pointer values point to.
#pragma once
#include <cstdint>

template <class T> class GlSList {
public:
    struct Node {
        Node* next;
        T value;
    };

    GlSList() = default;
    GlSList(const GlSList& other) { CopyFrom(other); }
    GlSList& operator=(const GlSList& other)
    {
        if (&other != this) CopyFrom(other);
        return *this;
    }
    virtual ~GlSList() { Clear(); }

    Node* Head() const { return head; }
    Node* Tail() const { return tail; }
    int32_t Count() const { return count; }

    void PushFront(const T& value)
    {
        head = new Node{head, value};
        if (!tail) tail = head;
        ++count;
    }

    void PushBack(const T& value)
    {
        if (!tail) {
            PushFront(value);
            return;
        }
        tail->next = new Node{nullptr, value};
        tail = tail->next;
        ++count;
    }

    // Unlinks and frees the tail node; the value is not handed back.
    void PopBack()
    {
        if (!head) return;
        Node* before = nullptr;
        for (Node* n = head; n != tail; n = n->next) before = n;
        delete tail;
        tail = before;
        if (before)
            before->next = nullptr;
        else
            head = nullptr;
        --count;
    }

    // Unlinks and frees the first node holding value.
    bool Remove(const T& value)
    {
        Node* before = nullptr;
        for (Node* n = head; n; before = n, n = n->next) {
            if (!(n->value == value)) continue;
            (before ? before->next : head) = n->next;
            if (tail == n) tail = before;
            delete n;
            --count;
            return true;
        }
        return false;
    }

    void Clear()
    {
        while (head) {
            Node* next = head->next;
            delete head;
            head = next;
        }
        tail = nullptr;
        count = 0;
    }

    void CopyFrom(const GlSList& other)
    {
        Clear();
        for (Node* n = other.head; n; n = n->next) PushBack(n->value);
    }

private:
    Node* head = nullptr;
    Node* tail = nullptr;
    int32_t count = 0;
};
