/*
 * Implements the string and memory built-ins that scripts call. A handler takes its arguments by
 * position, as bounded script pointers or integers, turns script addresses into host memory
 * through interp->space, does the work with the host library and fills the result record it was
 * handed. Raw byte operations shorten their count to what the pointers can reach, while the
 * copying and joining of whole texts goes through one writer that stores everything, cuts, or
 * refuses. Registration must run before scripts can find these functions by name.
 */
#include "interpreter/clib/clib_string.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "interpreter/clib/clib_access.h"
#include "interpreter/vm/compile.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/messages.h"
#include "interpreter/vm/state.h"

// Parameter order here has to agree with the argument numbers the handlers read: dest is argument
// 1, src 2 and count 3.
const char* const kStringDeclarations = "void *memcpy( void *dest, const void *src, size_t count );\n"
                                        "void *memmove( void *dest, const void *src, size_t count );\n"
                                        "int memcmp( const void *buf1, const void *buf2, size_t count );\n"
                                        "void *memset( void *dest, int c, size_t count );\n"
                                        "char *strcpy(char * dst, const char * src);\n"
                                        "char *strncpy(char * dst, const char * src, size_t n);\n"
                                        "char *strcat(char * s1, const char * s2);\n"
                                        "char *strncat(char * s1, const char *s2, size_t n);\n"
                                        "int strcmp(const char * s1, const char * s2);\n"
                                        "int strncmp(const char * s1, const char *s2, size_t n);\n"
                                        "char *strchr(const char *s, int c);\n"
                                        "size_t  strlen(const char *s);\n";

namespace {

// Counts characters without the terminator, so an unbounded destination can receive up to 256
// bytes.
constexpr uint32_t kUnboundedTextMax = 255;

// memcmp promises only the sign of its result, not its size; this gives scripts a fixed -1, 0 or
// 1.
int32_t sign(int v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// The count a memory function may use on p: shortened by the excess that
// checkBufferRange reports, then to what memory holds.
uint32_t usableCount(const SafePointer& p, uint32_t count)
{
    // The excess is capped at count before the subtraction, so the unsigned result cannot wrap:
    // count 10 with excess 4 leaves 6, and with excess 25 leaves 0.
    int64_t excess = checkBufferRange(p.address, p.start, p.end, count);
    uint32_t n = excess > 0 ? count - static_cast<uint32_t>(excess > count ? count : excess) : count;
    uint32_t reach = reachOf(p, n);
    if (reach < n) interp->settings.messageSink("WRITE error in invalid memory area\n");
    return reach;
}

// Serves both memcpy and memmove, so overlapping ranges are copied correctly under either name.
// The result is dest even when nothing was copied.
Value* copyMemory(Value* r)
{
    SafePointer dest = pointerArgument(1), src = pointerArgument(2);
    uint32_t count = unsignedArgument(3);
    int64_t excessDest = checkBufferRange(dest.address, dest.start, dest.end, count);
    int64_t excessSrc = checkBufferRange(src.address, src.start, src.end, count);
    // The larger excess decides, so that one count suits both sides: for count 10, excesses of 2
    // and 5 leave 5 bytes to copy.
    int64_t excess = excessDest > excessSrc ? excessDest : excessSrc;
    if (excess > 0) count -= static_cast<uint32_t>(excess > count ? count : excess);
    if (dest.address && src.address && count) {
        uint32_t reach = std::min(reachOf(dest, count), reachOf(src, count));
        if (reach < count) interp->settings.messageSink("WRITE error in invalid memory area\n");
        std::memmove(interp->space.host(dest.address), interp->space.host(src.address), reach);
    }
    return resultPointer(r, dest);
}

Value* memcmpBuiltin(Value* r)
{
    SafePointer a = pointerArgument(1), b = pointerArgument(2);
    uint32_t count = unsignedArgument(3);
    if (!a.address || !b.address || !count) return resultInt(r, 0);
    // Both calls get the original count, and the shorter reach wins. If that is 0, memcmp compares
    // nothing and the result is 0, as for a null pointer.
    count = std::min(usableCount(a, count), usableCount(b, count));
    return resultInt(r, sign(std::memcmp(interp->space.host(a.address), interp->space.host(b.address), count)));
}

Value* memsetBuiltin(Value* r)
{
    SafePointer dest = pointerArgument(1);
    uint32_t count = unsignedArgument(3);
    if (dest.address && count)
        std::memset(interp->space.host(dest.address), intArgument(2) & 0xFF, usableCount(dest, count));
    return resultPointer(r, dest);
}

// Writes the text `head` then `tail` and its terminator at dst when they
// fit; an unbounded dst takes at most 255 characters, reporting `tooBig`
// for a text of `tooBigFrom` characters or more. The parts may lie in
// script memory, over dst too: head is either dst's own text or the only
// part.
void writeText(const SafePointer& dst, std::string_view head, std::string_view tail, const char* tooBig,
               uint64_t tooBigFrom)
{
    // Added in 64 bits, because two long script texts could wrap a 32-bit sum and pass the checks
    // below.
    uint64_t length = uint64_t(head.size()) + tail.size();
    // A bounded destination is all or nothing. With address 100 and end 104, "abc" needs bytes 100
    // to 103 and fits; "abcd" would end at 105 and leaves the destination untouched.
    if (isBounded(dst)) {
        // checkBufferRange reports what does not fit; what fits needs no call.
        if (uint64_t(dst.address) + length + 1 > dst.end) {
            checkBufferRange(dst.address, dst.start, dst.end, static_cast<uint32_t>(length + 1));
            return;
        }
    } else if (length >= tooBigFrom) {
        interp->settings.messageSink(tooBig);
        // Reporting and cutting are separate: a text of exactly 255 characters may be reported yet
        // is written whole. A longer one loses its end, tail first: a head of 200 and a tail of
        // 100 keep the head and 55 characters of the tail.
        if (length > kUnboundedTextMax) {
            length = kUnboundedTextMax;
            if (head.size() > length) head = head.substr(0, length);
            tail = tail.substr(0, length - head.size());
        }
    }
    const uint32_t size = static_cast<uint32_t>(length + 1);
    // Covers what the end test above does not, such as an unbounded pointer running past committed
    // memory. Nothing is written unless the terminator fits too.
    if (reachOf(dst, size) < size) {
        interp->settings.messageSink("WRITE error in invalid memory area\n");
        return;
    }
    char* to = interp->space.at<char>(dst.address);
    // An empty part may have no data at all; dst's own text stays where it is.
    if (!head.empty() && head.data() != to) std::memmove(to, head.data(), head.size());
    if (!tail.empty()) std::memmove(to + head.size(), tail.data(), tail.size());
    // Written last, since tail may overlap this spot and must be moved before the byte is
    // overwritten. The lengths were taken earlier, so strcat(s, s) may overwrite the old
    // terminator.
    to[length] = 0;
}

Value* strcpyBuiltin(Value* r)
{
    SafePointer dst = pointerArgument(1), src = pointerArgument(2);
    std::string_view text;
    if (dst.address && src.address && textView(src, text))
        writeText(dst, text, {}, "Too big string in strcpy. Max string length is 255.", kUnboundedTextMax + 1);
    return resultPointer(r, dst);
}

Value* strncpyBuiltin(Value* r)
{
    SafePointer dst = pointerArgument(1), src = pointerArgument(2);
    uint32_t n = unsignedArgument(3);
    if (!dst.address || !src.address || !n) return resultPointer(r, dst);
    // Shortened before the source is read, so that the text limit and the padding below work from
    // the same n.
    n = usableCount(dst, n);
    std::string_view text;
    textView(src, text, n);
    char* to = interp->space.at<char>(dst.address);
    if (!text.empty()) std::memmove(to, text.data(), text.size());
    // Fills the rest with zeros: n = 8 and "abc" give five of them. A text of n characters or more
    // gets no terminator.
    std::memset(to + text.size(), 0, n - text.size());
    return resultPointer(r, dst);
}

// n limits only the part taken from s2; the text already in s1 counts in full towards the size
// limit.
void append(const SafePointer& s1, const SafePointer& s2, uint32_t n, const char* tooBig)
{
    std::string_view head, tail;
    if (!s1.address || !s2.address || !textView(s1, head) || !textView(s2, tail, n)) return;
    // The joined size counts the terminator: 256 bytes are too big.
    writeText(s1, head, tail, tooBig, kUnboundedTextMax);
}

Value* strcatBuiltin(Value* r)
{
    SafePointer s1 = pointerArgument(1);
    // The largest 32-bit count stands for no limit on the appended text.
    append(s1, pointerArgument(2), 0xFFFFFFFFu, "Too big string in strcat. Max string length is 255.");
    return resultPointer(r, s1);
}

Value* strncatBuiltin(Value* r)
{
    SafePointer s1 = pointerArgument(1);
    append(s1, pointerArgument(2), unsignedArgument(3), "Too big string in strncat. Max string length is 255.");
    return resultPointer(r, s1);
}

// The first n characters of two texts compared as unsigned characters,
// a text that ends first being the smaller: -1, 0 or 1.
int32_t compareTexts(std::string_view a, std::string_view b, size_t n)
{
    // Example: "ab" and "abc" share k = 2 equal characters. With n = 2 the limit is reached and
    // they are equal; with a larger n, "ab" ended first and gives -1.
    const size_t k = std::min({n, a.size(), b.size()});
    if (const int order = k ? std::memcmp(a.data(), b.data(), k) : 0) return sign(order);
    if (k == n) return 0;
    return a.size() == b.size() ? 0 : k == a.size() ? -1 : 1;
}

Value* strcmpBuiltin(Value* r)
{
    SafePointer a = pointerArgument(1), b = pointerArgument(2);
    // A null pointer sorts below any text and equals another null, unlike strncmp, where a null on
    // either side gives 0.
    if (!a.address || !b.address) return resultInt(r, a.address ? 1 : b.address ? -1 : 0);
    std::string_view x, y;
    textView(a, x);
    textView(b, y);
    return resultInt(r, compareTexts(x, y, std::string::npos));
}

Value* strncmpBuiltin(Value* r)
{
    SafePointer a = pointerArgument(1), b = pointerArgument(2);
    uint32_t n = unsignedArgument(3);
    if (!a.address || !b.address) return resultInt(r, 0);
    std::string_view x, y;
    textView(a, x, n);
    textView(b, y, n);
    return resultInt(r, compareTexts(x, y, n));
}

Value* strchrBuiltin(Value* r)
{
    SafePointer s = pointerArgument(1);
    char c = static_cast<char>(intArgument(2));
    std::string_view text;
    if (!s.address || !textView(s, text)) return resultPointer(r, nullPointer());
    // The view leaves out the terminator, so a search for character 0 is answered with the
    // position just after the text.
    size_t at = c ? text.find(c) : text.size();
    if (at == std::string::npos) return resultPointer(r, nullPointer());
    // The result keeps the bounds of s, so a script can still step back from the match to the
    // start of the object.
    return resultPointer(r, {s.address + static_cast<uint32_t>(at), s.start, s.end});
}

Value* strcspnBuiltin(Value* r)
{
    SafePointer s = pointerArgument(1), reject = pointerArgument(2);
    if (!s.address || !reject.address) return resultInt(r, 0);
    // Copies rather than views, because std::strcspn needs terminated strings and a view into
    // script memory need not end in a zero.
    std::string text, set;
    readText(s, text);
    readText(reject, set);
    return resultInt(r, static_cast<int32_t>(std::strcspn(text.c_str(), set.c_str())));
}

Value* strlenBuiltin(Value* r)
{
    std::string_view text;
    textView(pointerArgument(1), text);
    return resultInt(r, static_cast<int32_t>(text.size()));
}

}  // namespace

// The names must match the spelling in kStringDeclarations for the prototypes to describe these
// handlers.
void registerStringBuiltins()
{
    registerBuiltin("memcpy", copyMemory);
    registerBuiltin("memmove", copyMemory);
    registerBuiltin("memcmp", memcmpBuiltin);
    registerBuiltin("memset", memsetBuiltin);
    registerBuiltin("strcpy", strcpyBuiltin);
    registerBuiltin("strncpy", strncpyBuiltin);
    registerBuiltin("strcat", strcatBuiltin);
    registerBuiltin("strncat", strncatBuiltin);
    registerBuiltin("strcmp", strcmpBuiltin);
    registerBuiltin("strncmp", strncmpBuiltin);
    registerBuiltin("strchr", strchrBuiltin);
    registerBuiltin("strcspn", strcspnBuiltin);
    registerBuiltin("strlen", strlenBuiltin);
}
