// Bucket counts for GlMap.
#pragma once
#include <cstdint>

// The smallest table prime that is at least n; above the table, its last.
uint32_t primeAtLeast(uint32_t n);
