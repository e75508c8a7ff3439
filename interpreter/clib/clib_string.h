// The script string and memory functions. Each keeps to the bounds of the
// pointers it is given: copies are shortened or skipped, unbounded
// destinations take at most 255 characters of text.
#pragma once

// Registers memcpy, memmove, memcmp, memset, strcpy, strncpy, strcat,
// strncat, strcmp, strncmp, strchr, strcspn and strlen.
void registerStringBuiltins();

// The declarations scripts get with them (strcspn has none).
extern const char* const kStringDeclarations;
