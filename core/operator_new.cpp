// operator new and delete go through the program's allocation policy.
#include "core/alloc.h"

#include <cstddef>
#include <new>

namespace {

// Serves the throwing forms, which may not return null: a null from safeMalloc becomes
// std::bad_alloc.
void* allocateOrThrow(std::size_t size)
{
    // A request for 0 bytes asks for 1, since operator new must give a non-null pointer even then.
    void* block = safeMalloc(size ? size : 1);
    if (!block) throw std::bad_alloc();  // only while shutting down
    return block;
}

// Takes the size first, as operator new does, but safeAlignedMalloc wants the alignment first; a
// size of 0 is passed on unchanged.
void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment)
{
    void* block = safeAlignedMalloc(static_cast<std::size_t>(alignment), size);
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

void* operator new(std::size_t size)
{
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return allocateOrThrow(size);
}
// Calls safeMalloc directly, because an exception leaving a noexcept function would end the
// program; the caller gets the null instead.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return safeMalloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return safeMalloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return safeAlignedMalloc(static_cast<std::size_t>(alignment), size);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return safeAlignedMalloc(static_cast<std::size_t>(alignment), size);
}

// Every form of delete ends in safeFree, whichever form of new made the block, so safeFree must
// accept blocks from both safeMalloc and safeAlignedMalloc.
void operator delete(void* block) noexcept
{
    safeFree(block);
}
void operator delete[](void* block) noexcept
{
    safeFree(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    safeFree(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    safeFree(block);
}
// A new (std::nothrow) expression calls this form when the constructor throws; a plain delete
// expression does not.
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    safeFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    safeFree(block);
}
// The alignment is dropped, as safeFree is given the address alone.
void operator delete(void* block, std::align_val_t) noexcept
{
    safeFree(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    safeFree(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    safeFree(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    safeFree(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    safeFree(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    safeFree(block);
}
