#include "platform/stream.h"

#include "core/alloc.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// A memory stream never grows beyond this, so that a seek to a wild offset
// cannot ask for gigabytes.
constexpr int64_t kMaxMemoryStreamSize = int64_t(256) << 20;

// The layer's one lock. It is re-entrant because pack-entry operations call
// the container's operations while they hold it. Made during static
// initialisation, before any thread can race for it.
std::recursive_mutex& streamLock()
{
    static std::recursive_mutex lock;
    return lock;
}
[[maybe_unused]] std::recursive_mutex& lockMadeAtStartUp = streamLock();
using Guard = std::lock_guard<std::recursive_mutex>;

// The mounted game-data pack. The container and its entries share one file
// position: entries move the file and record the device position there;
// the container's own operations move it back to where its users left it.
struct PackState {
    VekStream* container = nullptr;  // mounted while not null
    uint32_t filesBase = 0;
    int64_t containerSize = 0;
    PackEntry* entries = nullptr;
    VekStream* lastMover = nullptr;  // the last stream that moved the file
    bool insidePackAccess = false;   // an entry is using the container
    uint32_t mount = 0;              // counts mounts and unmounts
};
PackState pack;

// Marks an entry's use of the container for the length of a scope.
struct PackAccess {
    PackAccess() { pack.insidePackAccess = true; }
    ~PackAccess() { pack.insidePackAccess = false; }
};

VekStream* asStream(SDL_RWops* rw)
{
    return reinterpret_cast<VekStream*>(rw);
}

int32_t clampPosition(int64_t pos)
{
    return int32_t(std::min<int64_t>(pos, INT32_MAX));
}

// Before a container operation: the container becomes the last mover and,
// when an entry moved the file since, the file goes back to where the
// container's users left it (moveFile false: the operation moves it anyway).
void restoreContainer(VekStream* s, bool moveFile)
{
    if (pack.insidePackAccess || s != pack.container) return;
    pack.lastMover = s;
    if (s->streamPos == s->devicePos) return;
    if (moveFile) {
        if (s->kind == VEK_STREAM_STDIO) {
            std::fseek(s->part.stdio.fp, s->streamPos, SEEK_SET);
        } else {
            int64_t size = s->part.mem.stop - s->part.mem.base;
            s->part.mem.current = s->part.mem.base + std::min<int64_t>(s->streamPos, size);
        }
    }
    s->devicePos = s->streamPos;
}

// After a successful operation of the stream's own users.
void settle(VekStream* s, int64_t pos)
{
    if (pack.insidePackAccess) return;
    s->streamPos = s->devicePos = clampPosition(pos);
}

void unmount()
{
    freePackEntries(pack.entries);
    pack.entries = nullptr;
    pack.container = nullptr;
    pack.lastMover = nullptr;
    ++pack.mount;
}

// A stream that is going away: closing the container unmounts the pack.
void forget(VekStream* s)
{
    if (s == pack.container) unmount();
    if (s == pack.lastMover) pack.lastMover = nullptr;
}

bool entryIsLive(const VekStream* e)
{
    return pack.container && e->part.pack.mount == pack.mount;
}

bool validWhence(int whence)
{
    if (whence >= SEEK_SET && whence <= SEEK_END) return true;
    SDL_SetError("Unknown value for 'whence'");
    return false;
}

// Where a seek lands, from the start, the current position or the end.
int64_t seekTarget(int offset, int whence, int64_t start, int64_t current, int64_t end)
{
    return (whence == SEEK_SET ? start : whence == SEEK_CUR ? current : end) + offset;
}

// Zeroed memory for the layer's records; SDL's out-of-memory error when
// there is none.
void* allocZeroed(size_t size)
{
    void* block = safeCalloc(1, size);
    if (!block) SDL_Error(SDL_ENOMEM);
    return block;
}

// One operation of a stdio or memory stream's own users: it holds the lock
// and first puts the container's file back where they left it.
struct OwnOperation {
    Guard guard;
    VekStream* s;
    OwnOperation(VekStream* stream, bool moveFile) : guard(streamLock()), s(stream) { restoreContainer(s, moveFile); }
};

// ---- stdio streams ----

int stdioSeek(SDL_RWops* rw, int offset, int whence)
{
    OwnOperation op(asStream(rw), whence != SEEK_SET);
    FILE* fp = op.s->part.stdio.fp;
    long pos = std::fseek(fp, offset, whence) == 0 ? std::ftell(fp) : -1;
    if (pos < 0) {
        SDL_Error(SDL_EFSEEK);
        return -1;
    }
    settle(op.s, pos);
    return clampPosition(pos);
}

// Whole items moved by fread or fwrite; none with a file error sets SDL's
// error.
template <class Transfer> int stdioItems(SDL_RWops* rw, int size, int count, SDL_errorcode error, Transfer transfer)
{
    OwnOperation op(asStream(rw), true);
    if (size <= 0 || count <= 0) return 0;
    FILE* fp = op.s->part.stdio.fp;
    size_t n = transfer(fp);
    if (n == 0 && std::ferror(fp)) {
        SDL_Error(error);
        return 0;
    }
    settle(op.s, std::ftell(fp));
    return int(n);
}

int stdioRead(SDL_RWops* rw, void* ptr, int size, int maxnum)
{
    return stdioItems(rw, size, maxnum, SDL_EFREAD,
                      [&](FILE* fp) { return std::fread(ptr, size_t(size), size_t(maxnum), fp); });
}

int stdioWrite(SDL_RWops* rw, const void* ptr, int size, int num)
{
    return stdioItems(rw, size, num, SDL_EFWRITE, [&](FILE* fp) {
        size_t n = std::fwrite(ptr, size_t(size), size_t(num), fp);
        std::fflush(fp);
        return n;
    });
}

// One byte moved by fgetc or fputc (EOF: none).
template <class Transfer> int stdioByte(VekStream* s, Transfer transfer)
{
    OwnOperation op(s, true);
    int c = transfer(s->part.stdio.fp);
    if (c == EOF) return -1;
    settle(s, int64_t(s->devicePos) + 1);
    return c;
}

int stdioGetc(VekStream* s)
{
    return stdioByte(s, [](FILE* fp) { return std::fgetc(fp); });
}

int stdioPutc(VekStream* s, int c)
{
    return stdioByte(s, [c](FILE* fp) { return std::fputc(c, fp); });
}

// ---- memory streams ----

int64_t memSize(const VekStream* s)
{
    return s->part.mem.stop - s->part.mem.base;
}
int64_t memOffset(const VekStream* s)
{
    return s->part.mem.current - s->part.mem.base;
}
int64_t memRoom(const VekStream* s)
{
    return s->part.mem.stop - s->part.mem.current;
}

// The n bytes at the current position, made ready; the position moves past
// them.
uint8_t* memTake(VekStream* s, int64_t n)
{
    auto& m = s->part.mem;
    if (m.fill && n > 0 && m.current + n > m.ready) {
        m.ready = m.current + n;
        m.fill(m.fillContext, size_t(m.ready - m.base));
    }
    uint8_t* at = m.current;
    m.current += n;
    settle(s, memOffset(s));
    return at;
}

// Reallocates the buffer to n bytes; the current offset is kept (cut to the
// new end).
bool growMemoryStream(VekStream* s, int64_t n)
{
    if (n > kMaxMemoryStreamSize) {
        SDL_Error(SDL_ENOMEM);
        return false;
    }
    int64_t offset = memOffset(s);
    auto* base = static_cast<uint8_t*>(safeRealloc(size_t(std::max<int64_t>(n, 1)), s->part.mem.base));
    if (!base) {
        SDL_Error(SDL_ENOMEM);
        return false;
    }
    s->part.mem.base = base;
    s->part.mem.stop = base + n;
    s->part.mem.current = base + std::min(offset, n);
    return true;
}

int memSeek(SDL_RWops* rw, int offset, int whence)
{
    if (!validWhence(whence)) return -1;
    OwnOperation op(asStream(rw), whence != SEEK_SET);
    VekStream* s = op.s;
    int64_t pos = std::max<int64_t>(seekTarget(offset, whence, 0, memOffset(s), memSize(s)), 0);
    if (pos > memSize(s)) {
        if (!s->growable) {
            pos = memSize(s);
        } else if (!growMemoryStream(s, pos)) {
            return -1;
        }
    }
    s->part.mem.current = s->part.mem.base + pos;
    settle(s, pos);
    return clampPosition(pos);
}

int memRead(SDL_RWops* rw, void* ptr, int size, int maxnum)
{
    OwnOperation op(asStream(rw), true);
    if (size <= 0 || maxnum <= 0) return 0;
    int64_t items = std::min<int64_t>(maxnum, memRoom(op.s) / size);
    uint8_t* at = memTake(op.s, items * size);
    if (items > 0) std::memcpy(ptr, at, size_t(items * size));
    return int(items);
}

int memWrite(SDL_RWops* rw, const void* ptr, int size, int num)
{
    OwnOperation op(asStream(rw), true);
    VekStream* s = op.s;
    if (size <= 0 || num <= 0) return 0;
    int64_t items = num;
    int64_t end = memOffset(s) + items * size;
    if (end > memSize(s) && !(s->growable && growMemoryStream(s, end))) items = memRoom(s) / size;
    uint8_t* at = memTake(s, items * size);
    if (items > 0) std::memcpy(at, ptr, size_t(items * size));
    return int(items);
}

int memGetc(VekStream* s)
{
    OwnOperation op(s, true);
    if (memRoom(s) <= 0) return -1;
    return *memTake(s, 1);
}

int memPutc(VekStream* s, int c)
{
    OwnOperation op(s, true);
    if (memRoom(s) <= 0 && !(s->growable && growMemoryStream(s, memSize(s) + 1))) return -1;
    *memTake(s, 1) = uint8_t(c);
    return uint8_t(c);
}

// ---- pack entries ----

// One operation of an entry: it holds the lock and uses the container.
struct EntryOperation {
    Guard guard{streamLock()};
    PackAccess access;
};

// Moves the container's file to target for the entry; false when it did
// not get there.
bool moveContainerFor(VekStream* e, int64_t target)
{
    VekStream* c = pack.container;
    c->devicePos = c->rw.seek(&c->rw, int(target), SEEK_SET);
    pack.lastMover = e;
    return c->devicePos == target;
}

int packEntrySeek(SDL_RWops* rw, int offset, int whence)
{
    if (!validWhence(whence)) return -1;
    VekStream* e = asStream(rw);
    EntryOperation op;
    auto& p = e->part.pack;
    int64_t pos = std::clamp<int64_t>(seekTarget(offset, whence, p.base, p.current, p.stop), p.base, p.stop);
    p.current = uint32_t(pos);
    if (entryIsLive(e)) {
        pos = std::min<int64_t>(pos, pack.containerSize - pack.filesBase);
        p.current = uint32_t(std::max<int64_t>(pos, p.base));
        moveContainerFor(e, int64_t(pack.filesBase) + p.current);
    }
    return int(p.current - p.base);
}

int packEntryRead(SDL_RWops* rw, void* ptr, int size, int maxnum)
{
    VekStream* e = asStream(rw);
    EntryOperation op;
    auto& p = e->part.pack;
    if (!entryIsLive(e) || size <= 0 || maxnum <= 0) return 0;
    int64_t items = std::min<int64_t>(maxnum, int64_t(p.stop - p.current) / size);
    if (items <= 0) return 0;
    VekStream* c = pack.container;
    int64_t target = int64_t(pack.filesBase) + p.current;
    if ((pack.lastMover != e || c->devicePos != target) && !moveContainerFor(e, target)) return 0;
    int n = std::max(c->rw.read(&c->rw, ptr, size, int(items)), 0);
    p.current += uint32_t(int64_t(n) * size);
    // A short read may have moved the file by part of an item.
    c->devicePos = n == items ? int32_t(target + int64_t(n) * size) : -1;
    return n;
}

int returnZero(SDL_RWops*, const void*, int, int)
{
    return 0;
}
int packEntryRefuse(VekStream*)
{
    return -1;
}
int packEntryRefusePutc(VekStream*, int)
{
    return -1;
}

// ---- every kind ----

// Closes the file or frees the buffer the stream owns, then the record.
int closeStream(SDL_RWops* rw)
{
    VekStream* s = asStream(rw);
    Guard guard(streamLock());
    if (s->kind == VEK_STREAM_STDIO && s->part.stdio.autoclose) std::fclose(s->part.stdio.fp);
    forget(s);
    if (s->kind == VEK_STREAM_MEMORY && s->ownsBuffer) safeFree(s->part.mem.base);
    safeFree(s);
    return 0;
}

struct KindOperations {
    int (*seek)(SDL_RWops* rw, int offset, int whence);
    int (*read)(SDL_RWops* rw, void* ptr, int size, int maxnum);
    int (*write)(SDL_RWops* rw, const void* ptr, int size, int num);
    int (*getc)(VekStream* s);
    int (*putc)(VekStream* s, int c);
    Uint32 type;
};

// By VekStreamKind.
const KindOperations kindOperations[] = {
    {stdioSeek, stdioRead, stdioWrite, stdioGetc, stdioPutc, 0},
    {memSeek, memRead, memWrite, memGetc, memPutc, 1},
    {packEntrySeek, packEntryRead, returnZero, packEntryRefuse, packEntryRefusePutc, 0},
};

VekStream* allocStream(VekStreamKind kind)
{
    auto* s = static_cast<VekStream*>(allocZeroed(sizeof(VekStream)));
    if (!s) return nullptr;
    const KindOperations& ops = kindOperations[kind];
    s->kind = kind;
    s->rw.seek = ops.seek;
    s->rw.read = ops.read;
    s->rw.write = ops.write;
    s->rw.close = closeStream;
    s->rw.type = ops.type;
    s->getc = ops.getc;
    s->putc = ops.putc;
    return s;
}

// An open by name: the pack first for "rb..." modes, then the file system,
// where every reading mode opens only a regular file. On failure SDL's
// error text is "Couldn't open <path>" and `error` tells why (errno, or
// kNotARegularFile); it is 0 after an open.
SDL_RWops* openByName(const char* path, const char* mode, int& error)
{
    error = EINVAL;
    if (!path || !mode) {
        SDL_SetError("Couldn't open %s", path ? path : "");
        return nullptr;
    }
    if (SDL_RWops* entry = openPackEntry(mode, path)) {
        error = 0;
        return entry;
    }
    // Names may be written with Windows separators; the file system wants '/'.
    std::string systemPath(path);
    std::replace(systemPath.begin(), systemPath.end(), '\\', '/');
    FILE* fp = nullptr;
    if (mode[0] == 'r') {
        fp = openRegularFile(systemPath.c_str(), mode, error);
    } else {
        fp = std::fopen(systemPath.c_str(), mode);
        error = fp ? 0 : errno;
    }
    if (!fp) {
        SDL_SetError("Couldn't open %s", path);
        return nullptr;
    }
    SDL_RWops* rw = vekRWFromFP(fp);
    if (!rw) {
        std::fclose(fp);
        error = ENOMEM;
    }
    return rw;
}

}  // namespace

PackEntry* newPackEntry(const char* name, uint32_t offset, uint32_t size)
{
    if (!name) name = "";
    size_t length = std::strlen(name) + 1;
    auto* e = static_cast<PackEntry*>(allocZeroed(sizeof(PackEntry)));
    auto* copy = static_cast<char*>(e ? allocZeroed(length) : nullptr);
    if (!copy) {
        safeFree(e);
        return nullptr;
    }
    std::memcpy(copy, name, length);
    e->offset = offset;
    e->size = size;
    e->name = copy;
    return e;
}

void freePackEntries(PackEntry* list)
{
    while (list) {
        PackEntry* next = list->next;
        safeFree(list->name);
        safeFree(list);
        list = next;
    }
}

void mountGamePack(SDL_RWops* container, uint32_t filesBase, PackEntry* list)
{
    Guard guard(streamLock());
    unmount();
    if (!container) {
        freePackEntries(list);
        return;
    }
    pack.container = asStream(container);
    pack.filesBase = filesBase;
    int here = SDL_RWseek(container, 0, SEEK_CUR);
    int end = SDL_RWseek(container, 0, SEEK_END);
    SDL_RWseek(container, here, SEEK_SET);
    pack.containerSize = std::max(end, 0);

    // Keep only the entries that lie wholly inside the container.
    int64_t room = pack.containerSize - int64_t(filesBase);
    PackEntry** tail = &pack.entries;
    while (list) {
        PackEntry* next = list->next;
        list->next = nullptr;
        if (room >= 0 && int64_t(list->offset) + list->size <= room) {
            *tail = list;
            tail = &list->next;
        } else {
            freePackEntries(list);
        }
        list = next;
    }
}

bool isPackMounted()
{
    Guard guard(streamLock());
    return pack.container != nullptr;
}

SDL_RWops* openPackEntry(const char* mode, const char* path)
{
    if (!path || !mode || mode[0] != 'r' || mode[1] != 'b') return nullptr;
    Guard guard(streamLock());
    if (!pack.container) return nullptr;
    for (PackEntry* entry = pack.entries; entry; entry = entry->next) {
        if (comparePackPath(entry->name, path) != 0) continue;
        VekStream* e = allocStream(VEK_STREAM_PACK_ENTRY);
        if (!e) return nullptr;
        e->part.pack.base = e->part.pack.current = entry->offset;
        e->part.pack.stop = entry->offset + entry->size;
        e->part.pack.mount = pack.mount;
        return &e->rw;
    }
    return nullptr;
}

SDL_RWops* vekRWFromFile(const char* path, const char* mode)
{
    int error;
    return openByName(path, mode, error);
}

SDL_RWops* openFileForReading(const char* path, int* error)
{
    int reason;
    SDL_RWops* rw = openByName(path, "rb", reason);
    if (error) *error = reason;
    return rw;
}

SDL_RWops* vekRWFromFP(FILE* fp)
{
    if (!fp) return nullptr;
    VekStream* s = allocStream(VEK_STREAM_STDIO);
    if (!s) return nullptr;
    s->part.stdio.fp = fp;
    s->part.stdio.autoclose = true;
    s->devicePos = s->streamPos = clampPosition(std::max<long>(std::ftell(fp), 0));
    return &s->rw;
}

SDL_RWops* vekRWFromMem(void* mem, int size)
{
    if (size < 0 || (!mem && size != 0)) {
        SDL_SetError("Invalid memory stream");
        return nullptr;
    }
    auto* base = static_cast<uint8_t*>(mem);
    bool growable = !mem;
    if (growable && !(base = static_cast<uint8_t*>(allocZeroed(4)))) return nullptr;
    VekStream* s = allocStream(VEK_STREAM_MEMORY);
    if (!s) {
        if (growable) safeFree(base);
        return nullptr;
    }
    s->part.mem.base = s->part.mem.current = base;
    s->part.mem.stop = base + size;
    s->growable = s->ownsBuffer = growable;
    return &s->rw;
}

SDL_RWops* vekRWFromMemOnDemand(void* mem, int size, void (*fill)(void* context, size_t upTo), void* context)
{
    if (!mem) {
        SDL_SetError("Invalid memory stream");
        return nullptr;
    }
    SDL_RWops* rw = vekRWFromMem(mem, size);
    if (!rw) return nullptr;
    auto& m = asStream(rw)->part.mem;
    m.ready = m.base;
    m.fill = fill;
    m.fillContext = context;
    return rw;
}

int vekRWgetc(SDL_RWops* rw)
{
    VekStream* s = asStream(rw);
    return s->getc(s);
}

int vekRWputc(SDL_RWops* rw, int c)
{
    VekStream* s = asStream(rw);
    return s->putc(s, c);
}

bool vekIsPackEntry(SDL_RWops* rw)
{
    return rw && asStream(rw)->kind == VEK_STREAM_PACK_ENTRY;
}

void vekPackEntryStartHere(SDL_RWops* rw)
{
    if (!vekIsPackEntry(rw)) return;
    Guard guard(streamLock());
    auto& p = asStream(rw)->part.pack;
    p.base = p.current;
}

bool pathCharsEqual(char a, char b)
{
    return a == b || ((a == '/' || a == '\\') && (b == '/' || b == '\\'));
}

int comparePackPath(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (!pathCharsEqual(*a, *b)) break;
    if (pathCharsEqual(*a, *b)) return 0;
    return (unsigned char)*a - (unsigned char)*b;
}
