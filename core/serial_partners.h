// Each actor's partners: for a serial, the serials paired with it, each
// once. The lists are chains of nodes in one pool (freed nodes are taken
// again), their heads found by serial in a flat set of (serial, head)
// pairs placed by the serial; a serial with no partners has no head. So
// pairs that come and go allocate nothing once the pool has grown, and one
// actor with many partners lengthens only its own chain.
#pragma once
#include "core/serial_pair_set.h"
#include <cstdint>
#include <vector>

class SerialPartners {
public:
    // False when b was a partner of a already.
    bool Add(uint32_t a, uint32_t b)
    {
        const uint32_t head = Head(a);
        for (uint32_t n = head; n != kNone; n = nodes[n].next)
            if (nodes[n].other == b) return false;
        uint32_t node = freeNodes;
        if (node != kNone) {
            freeNodes = nodes[node].next;
            nodes[node] = Node{b, head};
        } else {
            node = uint32_t(nodes.size());
            nodes.push_back(Node{b, head});
        }
        SetHead(a, head, node);
        return true;
    }

    // False when b was not a partner of a.
    bool Remove(uint32_t a, uint32_t b)
    {
        const uint32_t head = Head(a);
        for (uint32_t n = head, before = kNone; n != kNone; before = n, n = nodes[n].next) {
            if (nodes[n].other != b) continue;
            const uint32_t next = nodes[n].next;
            if (before == kNone)
                SetHead(a, head, next);
            else
                nodes[before].next = next;
            nodes[n].next = freeNodes;
            freeNodes = n;
            return true;
        }
        return false;
    }

    // Calls f(b) for each partner b of a; f must leave the partners as they
    // are.
    template <class F> void ForEach(uint32_t a, F f) const
    {
        for (uint32_t n = Head(a); n != kNone; n = nodes[n].next) f(nodes[n].other);
    }

    void Clear()
    {
        heads.Clear();
        nodes.clear();
        freeNodes = kNone;
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Node {
        uint32_t other, next;
    };

    uint32_t Head(uint32_t a) const
    {
        uint32_t head = kNone;
        heads.ForEachWithFirst(a, [&](uint32_t n) { head = n; });
        return head;
    }

    void SetHead(uint32_t a, uint32_t old, uint32_t head)
    {
        if (old != kNone) heads.Erase(uint64_t(a) << 32 | old);
        if (head != kNone) heads.Insert(uint64_t(a) << 32 | head);
    }

    SerialPartnerSet heads;
    std::vector<Node> nodes;
    uint32_t freeNodes = kNone;
};
