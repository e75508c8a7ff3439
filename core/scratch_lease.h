// Storage a walk borrows and gives back, so that its lists keep their
// capacity from one walk to the next: a walk started inside another (a
// record run meanwhile) takes the next one of the pool.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

template <class T> class ScratchLease {
public:
    ScratchLease()
    {
        if (pool().size() <= depth()) pool().emplace_back(new T);
        scratch = pool()[depth()++].get();
    }
    ~ScratchLease() { --depth(); }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    T& operator*() const { return *scratch; }

private:
    static std::vector<std::unique_ptr<T>>& pool() { return thePool; }
    static size_t& depth() { return theDepth; }
    // Class members rather than locals of the functions: no guard on each
    // lease.
    static inline std::vector<std::unique_ptr<T>> thePool;
    static inline size_t theDepth = 0;
    T* scratch;
};
