// A set of pairs of actor serials, each pair one 64-bit key (the first
// serial in the high half), in one flat table (open addressing, linear
// probing). Clear keeps the table, so a set filled again every frame
// allocates nothing once it has grown. The key with both serials 0xffffffff
// marks a free slot: an actor is never paired with itself, so it is never a
// pair.
//
// ByFirst places a key by its first serial only: then all the keys with one
// first serial lie in the run of slots from that serial's home to the next
// free slot (linear probing and the backward shift of Erase keep every key
// after its home with no free slot between), and ForEachWithFirst visits
// them by walking that run.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

template <bool ByFirst> class BasicSerialPairSet {
public:
    // True when the key was not there.
    bool Insert(uint64_t key)
    {
        if (2 * (count + 1) > slots.size()) Grow();
        size_t at = Home(key);
        for (; slots[at] != kFree; at = Next(at))
            if (slots[at] == key) return false;
        slots[at] = key;
        ++count;
        return true;
    }

    bool Contains(uint64_t key) const
    {
        if (count == 0) return false;
        for (size_t at = Home(key); slots[at] != kFree; at = Next(at))
            if (slots[at] == key) return true;
        return false;
    }

    // True when the key was there. The keys after it in its run move back,
    // so no slot is ever left marked as deleted.
    bool Erase(uint64_t key)
    {
        if (count == 0) return false;
        size_t at = Home(key);
        for (; slots[at] != key; at = Next(at))
            if (slots[at] == kFree) return false;
        for (size_t hole = at, next = Next(at);; next = Next(next)) {
            const uint64_t moved = slots[next];
            if (moved == kFree) {
                slots[hole] = kFree;
                break;
            }
            // A key may fill the hole when its home is not in (hole, next].
            const size_t home = Home(moved);
            if (((next - home) & Mask()) >= ((next - hole) & Mask())) {
                slots[hole] = moved;
                hole = next;
            }
        }
        --count;
        return true;
    }

    void Clear()
    {
        if (count) std::fill(slots.begin(), slots.end(), kFree);
        count = 0;
    }

    size_t Size() const { return count; }

    // Calls f(second) for each key (first, second); f must leave the set as
    // it is.
    // Every key, in table order.
    template <class F> void ForEachKey(F f) const
    {
        for (uint64_t key : slots)
            if (key != kFree) f(key);
    }

    template <class F> void ForEachWithFirst(uint32_t first, F f) const
    {
        static_assert(ByFirst, "the keys of one first serial lie together only when placed by it");
        if (count == 0) return;
        for (size_t at = Home(uint64_t(first) << 32); slots[at] != kFree; at = Next(at))
            if (uint32_t(slots[at] >> 32) == first) f(uint32_t(slots[at]));
    }

private:
    static constexpr uint64_t kFree = ~uint64_t(0);

    size_t Mask() const { return slots.size() - 1; }
    size_t Home(uint64_t key) const
    {
        const uint64_t placed = ByFirst ? key >> 32 : key;
        return size_t((placed * 0x9e3779b97f4a7c15ull) >> 32) & Mask();
    }
    size_t Next(size_t at) const { return (at + 1) & Mask(); }

    // Out of line, so that Insert stays small enough to inline.
    __attribute__((noinline)) void Grow()
    {
        std::vector<uint64_t> old(slots.empty() ? 0 : slots.size() * 2, kFree);
        old.swap(slots);
        if (slots.empty()) slots.assign(64, kFree);
        count = 0;
        for (uint64_t key : old)
            if (key != kFree) Insert(key);
    }

    std::vector<uint64_t> slots;
    size_t count = 0;
};

using SerialPairSet = BasicSerialPairSet<false>;
// Pairs placed by their first serial, to be read by it.
using SerialPartnerSet = BasicSerialPairSet<true>;
