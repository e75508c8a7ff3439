// Small geometry shared by the game runtime, the script built-ins and path
// finding: directions in screen degrees, and the float-to-int conversion
// that positions use.
#pragma once
#include <cstdint>

// The direction from (x1, y1) to (x2, y2) in degrees, 0 to 360, with 0 to
// the right and 90 up (screen y grows downwards). Equal points give 0; the
// four axis directions are exact.
double computeDirection(double x1, double y1, double x2, double y2);

// Truncation toward zero that saturates at the int32 range and maps NaN
// to 0.
int32_t truncToInt(double v);
