// Hash functors for GlMap. A bucket is the hash modulo the bucket count.
#pragma once
#include "core/string.h"
#include <cstdint>

struct GlStringHash {
    static uint32_t Hash(const vekString& key) { return key.GetHash(); }
    // Lookups by NUL-terminated text land in the same bucket.
    static uint32_t Hash(const char* key) { return hashCString(key); }
};

// For maps whose keys share long prefixes (clone names "ball.0", "ball.1",
// ...), which GetHash folds into a few values.
struct GlSpreadStringHash {
    static uint32_t Hash(const vekString& key) { return key.GetSpreadHash(); }
    static uint32_t Hash(const char* key) { return spreadHashCString(key); }
};

template <class T> struct GlNumberHash {
    static uint32_t Hash(T key) { return static_cast<uint32_t>(key); }
};

// The whole pointer value: addresses differ above their low 32 bits too.
template <class T> struct GlPointerHash {
    static uint64_t Hash(T key) { return reinterpret_cast<uintptr_t>(key); }
};
