// Random instruction sequences through code validation and the virtual
// machine. Shared by the test suite and the libFuzzer target.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes `data` into a code block and runs it. Jumps only go forward and
// calls reach only a leaf function and benign host wrappers, so every run
// ends; everything else (opcodes, operands, stack use, pointers) is taken
// as it comes.
void fuzzVmOnce(const uint8_t* data, size_t size);
