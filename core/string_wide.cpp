// Searches, comparisons and the hash over NUL-terminated texts, narrow and
// UTF-16, as vekString uses them.
#include "core/string.h"

namespace {

inline Uint16 unitOf(Uint16 u)
{
    return u;
}
inline Uint16 unitOf(char c)
{
    return widenChar(c);
}

// Tries every start in turn: "aab" in "aaab" fails at the first a and matches at the second. An
// empty needle matches at once, even in an empty haystack.
template <class H, class N> const H* findText(const H* haystack, const N* needle)
{
    if (!haystack || !needle) return nullptr;
    if (!*needle) return haystack;
    for (const H* start = haystack; *start; ++start) {
        const H* h = start;
        const N* n = needle;
        while (*h && *n && unitOf(*h) == unitOf(*n)) {
            ++h;
            ++n;
        }
        if (!*n) return start;
        if (!*h) return nullptr;  // the needle is longer than what is left
    }
    return nullptr;
}

// A narrow byte takes part as its signed value, a unit as its unsigned one.
inline int compareValue(char c)
{
    return static_cast<signed char>(c);
}
inline int compareValue(Uint16 u)
{
    return u;
}

template <class A, class B> int compareText(const A* a, const B* b)
{
    for (;; ++a, ++b) {
        int d = compareValue(*a) - compareValue(*b);
        // At d == 0 both values are equal, so testing *a alone finds the end of both texts.
        // Neither pointer may be null.
        if (d != 0 || !*a) return d;
    }
}

}  // namespace

// The terminator is copied too, so dst needs room for wideLength(src) + 1 units.
void wideCopy(Uint16* dst, const Uint16* src)
{
    while ((*dst++ = *src++) != 0) {
    }
}

int wideLength(const Uint16* s)
{
    int n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

const Uint16* wideFindWide(const Uint16* haystack, const Uint16* needle)
{
    return findText(haystack, needle);
}

const Uint16* wideFindNarrow(const Uint16* haystack, const char* needle)
{
    return findText(haystack, needle);
}

const char* narrowFindWide(const char* haystack, const Uint16* needle)
{
    return findText(haystack, needle);
}

int wideCompare(const Uint16* a, const Uint16* b)
{
    return compareText(a, b);
}
int wideCompareNarrow(const Uint16* a, const char* b)
{
    return compareText(a, b);
}
int narrowCompareWide(const char* a, const Uint16* b)
{
    return compareText(a, b);
}

uint32_t spreadHashCString(const char* text)
{
    uint32_t h = kSpreadHashStart;
    // Null and empty text both hash to the start value.
    if (text)
        for (; *text; ++text) h = spreadHashStep(h, widenChar(*text));
    return h;
}

uint32_t hashCString(const char* text)
{
    uint32_t h = 0;
    // Each step shifts the earlier characters up one bit and ORs in the next: "ab" gives (97 << 1)
    // | 98 = 226. Texts that share their first 32 characters hash alike.
    if (text)
        for (int i = 0; i < 32 && text[i]; ++i) h = (h << 1) | widenChar(text[i]);
    return h;
}
