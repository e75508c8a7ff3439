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
    static std::vector<std::unique_ptr<T>>& pool()
    {
        static std::vector<std::unique_ptr<T>> p;
        return p;
    }
    static size_t& depth()
    {
        static size_t d = 0;
        return d;
    }
    T* scratch;
};
