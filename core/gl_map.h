// GlMap: a chained hash map with prime bucket counts.
//
// New nodes go to the head of their bucket's chain, and iteration runs
// bucket 0 upwards, each chain from its head; callers see that order (key
// events, random picks, saved variables), so it is kept exactly. Nodes are
// relinked, never copied, when the map grows: a value keeps its address for
// as long as its entry lives.
//
// Removed nodes can go to a pool of raw node storage, which later insertions
// reuse. The NULL-terminated node and value snapshots stay valid until the
// next change of the map: an insertion marks them stale (they are rebuilt at
// the next request), a removal or clearing frees them.
#pragma once
#include "core/gl_dynarray.h"
#include "core/gl_primes.h"
#include "core/string.h"
#include <cstdint>
#include <new>
#include <type_traits>

template <class K, class V, class H> class GlMapCursor;

template <class K, class V, class H> class GlMap {
public:
    struct Node {
        K key;
        V value;
        Node* next;
    };

    explicit GlMap(uint32_t initialSize = 64) : bucketCount(primeAtLeast(initialSize)) {}
    GlMap(const GlMap& other) : bucketCount(other.bucketCount) { CopyFrom(other); }
    GlMap& operator=(const GlMap& other)
    {
        if (&other != this) CopyFrom(other);
        return *this;
    }
    virtual ~GlMap() { Clear(); }

    uint32_t Count() const { return count; }
    uint32_t BucketCount() const { return bucketCount; }
    static constexpr uint32_t loadLimit = 60;

    // Overwrites the value of a present key. False only when no bucket
    // array could be made.
    bool Add(const K& key, const V& value)
    {
        if (V* present = Find(key)) {
            *present = value;
            return true;
        }
        if (!buckets) MakeBuckets();
        if ((uint64_t(count) + 1) * 100 / bucketCount > loadLimit) {
            uint64_t wanted = 4ull * (bucketCount > count ? bucketCount : count);
            Rehash(primeAtLeast(wanted > UINT32_MAX ? UINT32_MAX : uint32_t(wanted)));
        }
        void* raw;
        if (pool.Count() > 0) {
            raw = pool.At(pool.Count() - 1);
            pool.Remove(pool.Count() - 1);
        } else {
            raw = ::operator new(sizeof(Node));
        }
        Node*& chain = buckets[BucketOf(key)];
        chain = new (raw) Node{key, value, chain};
        stale = true;
        ++count;
        return true;
    }

    V* Find(const K& key) const
    {
        Node* n = FindNode(key);
        return n ? &n->value : nullptr;
    }

    bool FindValue(const K& key, V& out) const
    {
        V* v = Find(key);
        if (v) out = *v;
        return v != nullptr;
    }

    V* FindOrAdd(const K& key)
    {
        if (V* v = Find(key)) return v;
        if (!Add(key, V())) return nullptr;
        return Find(key);
    }

    // Maps keyed by vekString also take the key as NUL-terminated text.
    template <class KK = K, class = std::enable_if_t<std::is_same<KK, vekString>::value>>
    bool Add(const char* key, const V& value)
    {
        return Add(vekString(key), value);
    }
    template <class KK = K, class = std::enable_if_t<std::is_same<KK, vekString>::value>> V* Find(const char* key) const
    {
        if (!buckets || count == 0 || !key) return nullptr;
        for (Node* n = buckets[H::Hash(key) % bucketCount]; n; n = n->next)
            if (n->key == key) return &n->value;
        return nullptr;
    }
    template <class KK = K, class = std::enable_if_t<std::is_same<KK, vekString>::value>>
    bool FindValue(const char* key, V& out) const
    {
        V* v = Find(key);
        if (v) out = *v;
        return v != nullptr;
    }

    bool Remove(const K& key) { return Unlink(key, false); }
    bool RemoveToPool(const K& key) { return Unlink(key, true); }

    void Clear()
    {
        EmptyBuckets(false);
        for (int32_t i = 0; i < pool.Count(); ++i) ::operator delete(pool.At(i));
        pool.Clear();
        delete[] buckets;
        buckets = nullptr;
    }

    // Empties the map into the pool, keeping the bucket array: a map that is
    // filled and emptied every frame then allocates nothing.
    void ClearToPool() { EmptyBuckets(true); }

    // count + 1 entries, the last NULL; owned by the map.
    Node** GetNodeArray()
    {
        RefreshSnapshots();
        if (nodeSnapshot.Count() == 0) {
            nodeSnapshot.SetCount(int32_t(count) + 1);
            int32_t i = 0;
            for (GlMapCursor<K, V, H> c(*this); !c.Done(); c.Next()) nodeSnapshot.At(i++) = c.Current();
            nodeSnapshot.At(i) = nullptr;
        }
        return nodeSnapshot.Items();
    }

    V** GetValueArray()
    {
        RefreshSnapshots();
        if (valueSnapshot.Count() == 0) {
            valueSnapshot.SetCount(int32_t(count) + 1);
            int32_t i = 0;
            for (GlMapCursor<K, V, H> c(*this); !c.Done(); c.Next()) valueSnapshot.At(i++) = &c.Current()->value;
            valueSnapshot.At(i) = nullptr;
        }
        return valueSnapshot.Items();
    }

    void CopyFrom(const GlMap& other)
    {
        if (&other == this) return;
        Clear();
        MakeBuckets();
        for (GlMapCursor<K, V, H> c(other); !c.Done(); c.Next()) Add(c.Current()->key, c.Current()->value);
    }

private:
    friend class GlMapCursor<K, V, H>;

    uint32_t BucketOf(const K& key) const { return uint32_t(H::Hash(key) % bucketCount); }

    Node* FindNode(const K& key) const
    {
        if (!buckets || count == 0) return nullptr;
        for (Node* n = buckets[BucketOf(key)]; n; n = n->next)
            if (n->key == key) return n;
        return nullptr;
    }

    void MakeBuckets()
    {
        buckets = new Node*[bucketCount]();
        count = 0;
        FreeSnapshots();
    }

    // Nodes are collected bucket 0 upwards, each chain from its head, onto a
    // stack; taken off it and put at the head of their new chains, they keep
    // within each new bucket the order in which they were collected.
    void Rehash(uint32_t size)
    {
        if (size == bucketCount) return;
        Node* stack = nullptr;
        for (uint32_t b = 0; b < bucketCount; ++b)
            while (Node* n = buckets[b]) {
                buckets[b] = n->next;
                n->next = stack;
                stack = n;
            }
        delete[] buckets;
        bucketCount = size;
        buckets = new Node*[bucketCount]();
        while (Node* n = stack) {
            stack = n->next;
            Node*& chain = buckets[BucketOf(n->key)];
            n->next = chain;
            chain = n;
        }
    }

    bool Unlink(const K& key, bool toPool)
    {
        if (!buckets || count == 0) return false;
        for (Node** link = &buckets[BucketOf(key)]; *link; link = &(*link)->next) {
            Node* n = *link;
            if (!(n->key == key)) continue;
            *link = n->next;
            Release(n, toPool);
            --count;
            FreeSnapshots();
            return true;
        }
        return false;
    }

    // Destroys a node that is out of its chain; its memory is freed or kept
    // in the pool.
    void Release(Node* n, bool toPool)
    {
        n->~Node();
        if (toPool)
            pool.PushBack(n);
        else
            ::operator delete(n);
    }

    void EmptyBuckets(bool toPool)
    {
        for (uint32_t b = 0; buckets && b < bucketCount; ++b)
            while (Node* n = buckets[b]) {
                buckets[b] = n->next;
                Release(n, toPool);
            }
        count = 0;
        FreeSnapshots();
    }

    // A stale snapshot pair is dropped together, so neither array can be
    // handed out after an insertion it does not show.
    void RefreshSnapshots()
    {
        if (stale) FreeSnapshots();
    }

    void FreeSnapshots()
    {
        nodeSnapshot.Clear();
        valueSnapshot.Clear();
        stale = false;
    }

    Node** buckets = nullptr;
    uint32_t bucketCount;
    uint32_t count = 0;
    GlDynArray<Node*> nodeSnapshot;
    GlDynArray<V*> valueSnapshot;
    GlDynArray<void*> pool;
    bool stale = false;
};

// Walks a map bucket by bucket, each chain from its head.
template <class K, class V, class H> class GlMapCursor {
public:
    using Map = GlMap<K, V, H>;
    using Node = typename Map::Node;

    GlMapCursor() = default;
    explicit GlMapCursor(const Map& map) { Begin(map); }

    void Begin(const Map& m)
    {
        map = &m;
        node = nullptr;
        if (!m.buckets) {
            bucket = -1;
            return;
        }
        bucket = 0;
        node = m.buckets[0];
        SkipEmptyBuckets();
    }

    void SkipEmptyBuckets()
    {
        while (!node && bucket >= 0) {
            if (uint32_t(bucket) + 1 >= map->bucketCount) {
                bucket = -1;
                return;
            }
            node = map->buckets[++bucket];
        }
    }

    void Next()
    {
        if (node) node = node->next;
        SkipEmptyBuckets();
    }

    bool Done() const { return bucket < 0; }
    Node* Current() const { return node; }
    const K& Key() const { return node->key; }
    V& Value() const { return node->value; }

private:
    const Map* map = nullptr;
    int64_t bucket = -1;
    Node* node = nullptr;
};
