#include "core/purgeable.h"

#include "core/core_services.h"
#include "core/alloc.h"

#include <mutex>
#include <new>

namespace {

struct alignas(16) BlockHeader {
    stMem* record;
};
static_assert(sizeof(BlockHeader) == purgeableHeaderSize, "the header keeps the owner's bytes aligned");

// Guards the list, its total, the records and the owner slots: the purge may
// run on any thread that fails to allocate.
std::mutex listLock;
stMem* head = nullptr;
stMem* tail = nullptr;
size_t total = 0;

thread_local bool inRuntimePurge = false;

BlockHeader* headerOf(void* address)
{
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(address) - purgeableHeaderSize);
}

// Forgets the owner and the header's record of a block still held; the
// caller frees the block. listLock is held.
void* detachBlock(stMem* record)
{
    void* address = *record->owner;
    *record->owner = nullptr;
    record->owner = nullptr;
    record->locked = 0;
    BlockHeader* header = headerOf(address);
    header->record = nullptr;
    return header;
}

// listLock is held.
void appendRecord(stMem* record)
{
    record->next = nullptr;
    if (tail)
        tail->next = record;
    else
        head = record;
    tail = record;
}

void runRuntimePurge()
{
    // Off the main thread the game's objects are in use by their owner;
    // a purge started from within the runtime's own purge skips it too.
    void (*runtimePurge)() = coreServices().runtimePurge;
    if (!runtimePurge || !onMainThread() || inRuntimePurge) return;
    inRuntimePurge = true;
    runtimePurge();
    inRuntimePurge = false;
}

}  // namespace

void allocPurgeableBlock(size_t size, void** ownerSlot)
{
    *ownerSlot = nullptr;
    if (size > SIZE_MAX - purgeableHeaderSize) return;
    const size_t blockSize = size + purgeableHeaderSize;
    auto* header = static_cast<BlockHeader*>(safeMalloc(blockSize));
    if (!header) return;
    auto* record = new (std::nothrow) stMem{ownerSlot, blockSize, {1}, nullptr};
    if (!record) {
        safeFree(header);
        return;
    }
    std::lock_guard<std::mutex> guard(listLock);
    header->record = record;
    *ownerSlot = reinterpret_cast<char*>(header) + purgeableHeaderSize;
    total += blockSize;
    appendRecord(record);
}

void addPurgeableBlock(stMem* record)
{
    std::lock_guard<std::mutex> guard(listLock);
    appendRecord(record);
}

void freePurgeableBlock(void* address)
{
    if (!address) return;
    void* block;
    {
        std::lock_guard<std::mutex> guard(listLock);
        BlockHeader* header = headerOf(address);
        stMem* record = header->record;
        if (record && record->owner)
            block = detachBlock(record);
        else
            block = header;
    }
    safeFree(block);
}

bool lockPurgeableBlock(void** ownerSlot)
{
    std::lock_guard<std::mutex> guard(listLock);
    if (!*ownerSlot) return false;
    if (stMem* record = headerOf(*ownerSlot)->record) record->locked = 1;
    return true;
}

void unlockPurgeableBlock(void* address)
{
    if (!address) return;
    std::lock_guard<std::mutex> guard(listLock);
    if (stMem* record = headerOf(address)->record) record->locked = 0;
}

bool purgeMemory(size_t request)
{
    runRuntimePurge();

    uint64_t freed = 0;
    std::lock_guard<std::mutex> guard(listLock);
    // freed / 2 < request is "freed below twice the request" without overflow.
    while (head && freed / 2 < request) {
        stMem* record = head;
        if (record->locked) break;
        if (record->owner && *record->owner) {
            safeFree(detachBlock(record));
            freed += record->size;
        }
        total -= record->size;
        head = record->next;
        if (!head) tail = nullptr;
        delete record;
    }
    return freed >= request;
}

size_t purgeableTotal()
{
    std::lock_guard<std::mutex> guard(listLock);
    return total;
}
