// The script math functions: the floating-point library and div / ldiv.
#pragma once

// Registers the 21 floating-point functions, div and ldiv.
void registerMathBuiltins();

// The declarations scripts get with them (div and ldiv have none: a script
// declares "typedef struct { int quot; int rem; } div_t; div_t div(int, int);").
extern const char* const kMathDeclarations;
