// Internal checks of the program's own invariants. VEK_ASSERT(condition)
// reports the failed condition with its place on standard error and aborts;
// it is compiled in when VEK_CHECKS is on (every build but Release: the
// VEK_CHECKS option of CMakeLists.txt) and is nothing otherwise, its
// condition not even evaluated. A check never stands for an error of the
// game's data: those are handled where they are read.
#pragma once

#if VEK_CHECKS
[[noreturn]] void vekCheckFailed(const char* condition, const char* file, int line);
#define VEK_ASSERT(condition) ((condition) ? void(0) : vekCheckFailed(#condition, __FILE__, __LINE__))
#else
#define VEK_ASSERT(condition) ((void)0)
#endif
