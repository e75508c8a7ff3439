// GlDynArray: a growable array whose capacity moves in powers of two.
// Elements outside the count are default values (zero for plain types), so
// growing the count never shows stale or uninitialised memory.
#pragma once
#include <cassert>
#include <cstdint>

template <class T> class GlDynArray {
public:
    GlDynArray() = default;
    explicit GlDynArray(bool grows) : autoGrow(grows) {}
    GlDynArray(const GlDynArray& other) { *this = other; }
    ~GlDynArray() { delete[] items; }

    GlDynArray& operator=(const GlDynArray& other)
    {
        if (&other == this) return *this;
        if (other.capacity <= 0) {
            Clear();
            return *this;
        }
        T* copy = new T[other.capacity]();
        for (int32_t i = 0; i < other.count; ++i) copy[i] = other.items[i];
        delete[] items;
        items = copy;
        capacity = other.capacity;
        count = other.count;
        return *this;
    }

    int32_t Count() const { return count; }
    int32_t Capacity() const { return capacity; }
    T* Items() { return items; }
    const T* Items() const { return items; }
    bool AutoGrow() const { return autoGrow; }
    void SetAutoGrow(bool grows) { autoGrow = grows; }

    // A negative index counts as 0. Past the count, an auto-growing array
    // grows to take the index; any other caller keeps the index in range.
    T& At(int32_t index)
    {
        if (index < 0) index = 0;
        if (index >= count && autoGrow) {
            if (index >= capacity) Reserve(index + 1);
            GrowCount(index + 1);
        }
        assert(index < count);
        return items[index];
    }
    const T& At(int32_t index) const
    {
        if (index < 0) index = 0;
        assert(index < count);
        return items[index];
    }

    int32_t PushBack(const T& value)
    {
        Insert(count, value);
        return count - 1;
    }

    void Insert(int32_t index, const T& value)
    {
        if (index < 0) index = 0;
        if (index > count) index = count;
        if (count == capacity) {
            T keep(value);  // value may live in the storage about to move
            SetCapacity(powerOfTwoAbove(count));
            Place(index, keep);
        } else {
            Place(index, value);
        }
    }

    void Remove(int32_t index)
    {
        if (index < 0 || index >= count) return;
        for (int32_t i = index; i + 1 < count; ++i) items[i] = items[i + 1];
        items[--count] = T();
    }

    // Grows when n reaches the capacity, shrinks when n is at most half of
    // it; in between the storage is kept.
    void SetCount(int32_t n)
    {
        if (n < 0) n = 0;
        if (n == count) return;
        if (n >= capacity || n <= capacity / 2) SetCapacity(powerOfTwoAtLeast(n));
        if (n > count)
            GrowCount(n);
        else
            ShrinkCount(n);
    }

    void SetCapacity(int32_t n)
    {
        if (n <= 0 || n == capacity) return;
        T* moved = new T[n]();
        int32_t kept = count < n ? count : n;
        for (int32_t i = 0; i < kept; ++i) moved[i] = items[i];
        delete[] items;
        items = moved;
        capacity = n;
        count = kept;
    }

    void Reserve(int32_t n) { SetCapacity(powerOfTwoAtLeast(n)); }

    void Clear()
    {
        delete[] items;
        items = nullptr;
        count = capacity = 0;
    }

private:
    // Sizes past the largest power of two a count can hold ask for the
    // largest count; the allocator then decides.
    static int32_t powerOfTwoAtLeast(int32_t n)
    {
        int64_t p = 1;
        while (p < n) p <<= 1;
        return p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p);
    }
    static int32_t powerOfTwoAbove(int32_t n) { return n >= INT32_MAX ? INT32_MAX : powerOfTwoAtLeast(n + 1); }

    void Place(int32_t index, const T& value)
    {
        for (int32_t i = count; i > index; --i) items[i] = items[i - 1];
        items[index] = value;
        ++count;
    }
    void GrowCount(int32_t n)
    {
        for (int32_t i = count; i < n; ++i) items[i] = T();
        count = n;
    }
    void ShrinkCount(int32_t n)
    {
        for (int32_t i = n; i < count; ++i) items[i] = T();
        count = n;
    }

    int32_t count = 0;
    int32_t capacity = 0;
    T* items = nullptr;
    bool autoGrow = false;
};
