/*
 * Prints a failed check to standard error and aborts; empty without VEK_CHECKS.
 */
#include "core/check.h"

#if VEK_CHECKS
#include <cstdio>
#include <cstdlib>

void vekCheckFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: internal check failed: %s\n", file, line, condition);
    std::abort();
}
#endif
