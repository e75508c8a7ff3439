// Fuzz target: mount a pack with an arbitrary entry table over a container,
// then run a sequence of opens, seeks, reads, getc and closes on entries and
// on the container, checking every answer against a plain model.
#include "platform/stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads past the end give 0, so a short input still fills every field with a defined value.
struct Input {
    const uint8_t* p;
    size_t left;
    uint8_t byte() { return left ? (--left, *p++) : 0; }
    uint16_t u16() { return uint16_t(byte() | (byte() << 8)); }
    uint32_t u32() { return uint32_t(u16()) | (uint32_t(u16()) << 16); }
};

void check(bool ok)
{
    if (!ok) std::abort();
}

// The bounds are relative to filesBase and 64-bit wide, so the sum of a 32-bit offset and size
// can't wrap in the model.
struct ModelEntry {
    int64_t base, stop;
    bool valid;
};

// A slot is free while rw is null; otherwise cur stays between base and stop, in the same
// coordinates as ModelEntry.
struct OpenEntry {
    SDL_RWops* rw = nullptr;
    int64_t base = 0, cur = 0, stop = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    // The input serves twice: as the container's contents, which reads are compared with, and as
    // the source of the table and operations.
    std::vector<uint8_t> file(data, data + size);
    const int64_t len = int64_t(file.size());
    int n = in.byte() % 8;
    uint32_t filesBase = in.byte() % 64;
    std::vector<ModelEntry> model;
    PackEntry* list = nullptr;
    PackEntry** tail = &list;
    for (int i = 0; i < n; ++i) {
        uint8_t flag = in.byte();
        uint32_t offset = in.u16(), entrySize = in.u16() % 512;
        // Puts the offset just below 4 GiB, where 32-bit sums wrap: 0xFFFFFFF0 plus a size of 32
        // would come out as 16 and look valid.
        if (flag & 1) offset |= 0xFFFF0000u;
        if (flag & 2) entrySize = in.u32();
        *tail = newPackEntry(std::to_string(i).c_str(), offset, entrySize);
        tail = &(*tail)->next;
        // With len 100 and filesBase 20, an entry at offset 60 may hold 20 bytes but not 21.
        bool valid = int64_t(filesBase) <= len && int64_t(offset) + entrySize <= len - filesBase;
        // Only the first entry of a name counts; names are distinct here.
        model.push_back({int64_t(offset), int64_t(offset) + entrySize, valid});
    }
    SDL_RWops* container = vekRWFromMem(file.data(), int(file.size()));
    mountGamePack(container, filesBase, list);
    int64_t containerPos = 0;
    bool mounted = true;

    OpenEntry slots[4];
    uint8_t buf[512];
    while (in.left) {
        uint8_t op = in.byte();
        // Bits 0-2 pick the operation and bits 3-4 the slot: 0x0A seeks in slot 1.
        OpenEntry& s = slots[(op >> 3) & 3];
        switch (op & 7) {
        case 0: {  // open
            // With no entries, the modulo below would divide by zero.
            if (s.rw || !n) break;
            int k = in.byte() % n;
            s.rw = openPackEntry("rb", std::to_string(k).c_str());
            check((s.rw != nullptr) == (mounted && model[k].valid));
            if (s.rw) {
                s.base = s.cur = model[k].base;
                s.stop = model[k].stop;
            }
            break;
        }
        case 1: {  // read
            // At most 8 * 63 = 504 bytes, which fits buf.
            int itemSize = in.byte() % 9, count = in.byte() % 64;
            if (!s.rw) break;
            int got = SDL_RWread(s.rw, buf, itemSize, count);
            int64_t want = 0;
            // Only whole items count: with 10 bytes left and items of 4, the read gives 2 and cur
            // moves by 8. Once the container is closed, an open entry reads nothing.
            if (mounted && itemSize > 0 && count > 0) want = std::min<int64_t>(count, (s.stop - s.cur) / itemSize);
            check(got == want);
            check(std::memcmp(buf, file.data() + filesBase + s.cur, size_t(got * itemSize)) == 0);
            s.cur += int64_t(got) * itemSize;
            break;
        }
        case 2: {  // seek
            int offset = int8_t(in.byte()) * 3, whence = in.byte() % 4;
            if (!s.rw) break;
            int got = SDL_RWseek(s.rw, offset, whence);
            if (whence == 3) {
                check(got == -1);
                break;
            }
            // Seeks stop at the entry's ends and answer relative to its start, even after the
            // container is closed. With base 100, stop 150 and cur 140, moving 30 from the current
            // position lands on 150 and returns 50.
            int64_t origin = whence == 0 ? s.base : whence == 1 ? s.cur : s.stop;
            s.cur = std::clamp<int64_t>(origin + offset, s.base, s.stop);
            check(got == s.cur - s.base);
            break;
        }
        case 3:  // getc, putc and write are refused
            if (!s.rw) break;
            check(vekRWgetc(s.rw) == -1 && vekRWputc(s.rw, 1) == -1 && SDL_RWwrite(s.rw, buf, 1, 1) == 0);
            break;
        case 4: {  // container read
            int count = in.byte() % 32;
            if (!mounted) break;
            int got = SDL_RWread(container, buf, 1, count);
            // Entry reads and seeks leave containerPos alone, so this also checks that they don't
            // disturb the container's own position.
            check(got == std::min<int64_t>(count, len - containerPos));
            check(std::memcmp(buf, file.data() + containerPos, size_t(got)) == 0);
            containerPos += got;
            break;
        }
        case 5: {  // container seek
            int offset = int8_t(in.byte()) * 5;
            if (!mounted) break;
            int got = SDL_RWseek(container, offset, SEEK_CUR);
            containerPos = std::clamp<int64_t>(containerPos + offset, 0, len);
            check(got == containerPos);
            break;
        }
        case 6:  // close an entry
            if (s.rw) SDL_RWclose(s.rw);
            s.rw = nullptr;
            break;
        case 7:  // close the container: the pack goes with it
            if (!mounted || !(in.byte() & 1)) break;
            // Slots stay open here, so later operations meet entries whose container is gone.
            SDL_RWclose(container);
            mounted = false;
            check(!isPackMounted());
            break;
        }
    }
    for (OpenEntry& s : slots)
        if (s.rw) SDL_RWclose(s.rw);
    if (mounted) SDL_RWclose(container);
    return 0;
}
