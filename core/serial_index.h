// Numbers by actor serial in one flat table (open addressing, linear
// probing), filled once and read many times: a serial's number is the one
// it was first added with. Assign empties it and keeps the table when it is
// large enough. A slot holds the serial in its high half and the number in
// its low half; a free slot holds the number 0xffffffff, which is never
// added.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class SerialIndex {
public:
    // Empty, with room for n serials.
    void Assign(size_t n)
    {
        size_t size = 64;
        while (size < 2 * n) size *= 2;
        if (slots.size() < size || slots.size() > 4 * size) slots.resize(size);
        std::fill(slots.begin(), slots.end(), kFree);
        count = 0;
    }

    // False when the serial was there already (its number is kept). Needs
    // room: at most the n serials of Assign.
    bool Add(uint32_t serial, uint32_t number)
    {
        size_t at = Home(serial);
        for (; slots[at] != kFree; at = Next(at))
            if (uint32_t(slots[at] >> 32) == serial) return false;
        slots[at] = uint64_t(serial) << 32 | number;
        ++count;
        return true;
    }

    bool Find(uint32_t serial, uint32_t& number) const
    {
        if (count == 0) return false;
        for (size_t at = Home(serial); slots[at] != kFree; at = Next(at))
            if (uint32_t(slots[at] >> 32) == serial) {
                number = uint32_t(slots[at]);
                return true;
            }
        return false;
    }

private:
    static constexpr uint64_t kFree = 0xffffffffu;

    size_t Mask() const { return slots.size() - 1; }
    size_t Home(uint32_t serial) const { return size_t((serial * 0x9e3779b97f4a7c15ull) >> 32) & Mask(); }
    size_t Next(size_t at) const { return (at + 1) & Mask(); }

    std::vector<uint64_t> slots;
    size_t count = 0;
};
