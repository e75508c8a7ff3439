// vekString: buffers, assignment, appending, searches, equality and hashing.
#include "core/string.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

inline bool isTrimmed(unsigned c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Upper case as the lowering knows it: ASCII, and for UTF-16 text also the
// Latin-1 capitals. Fixed here so that no locale can change a name.
inline bool isUpperNarrow(unsigned char c)
{
    return c >= 'A' && c <= 'Z';
}
inline bool isUpperUnit(Uint16 u)
{
    return (u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7);
}

std::vector<Uint16> widened(const char* s, int32_t n)
{
    std::vector<Uint16> units(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) units[i] = widenChar(s[i]);
    return units;
}

}  // namespace

// --- construction -----------------------------------------------------------

vekString::vekString() : inlineBuffer{}, capacity(0), text(nullptr), wide(nullptr), length(0), form(0), hash(0) {}

vekString::vekString(const char* s, int maxCount) : vekString()
{
    if (!s) return;
    size_t n = maxCount > 0 ? strnlen(s, static_cast<size_t>(maxCount)) : strlen(s);
    SetNarrow(s, static_cast<int32_t>(n));
    UpdateHash();
}

vekString::vekString(const Uint16* s, int maxCount) : vekString()
{
    if (!s) return;
    int32_t n = 0;
    while (s[n] && (maxCount <= 0 || n < maxCount)) ++n;
    SetWide(s, n);
    NarrowIfPossible();
    UpdateHash();
}

vekString::vekString(char c) : vekString()
{
    SetNarrow(&c, c ? 1 : 0);
    UpdateHash();
}

vekString::vekString(const vekString& other) : vekString()
{
    *this = other;
}

vekString::vekString(double x, int width) : vekString()
{
    // Integral values are printed as whole numbers at any magnitude; the
    // fixed-point form of an integral double is exact.
    bool integral = std::fabs(std::floor(x) - x) <= 1e-9;
    double v = integral ? std::floor(x) + 0.0 : x;  // + 0.0 turns -0 into 0
    bool negative = v < 0;
    const char* format = integral ? (negative ? "-%0*.0f" : "%0*.0f") : (negative ? "-%0*g" : "%0*g");
    int w = negative ? width - 1 : width;
    if (w < 0) w = 0;
    double magnitude = negative ? -v : v;
    int needed = std::snprintf(nullptr, 0, format, w, magnitude);
    if (needed <= 0) return;
    std::vector<char> out(static_cast<size_t>(needed) + 1);
    std::snprintf(out.data(), out.size(), format, w, magnitude);
    SetNarrow(out.data(), needed);
    UpdateHash();
}

vekString::~vekString()
{
    FreeWide();
    FreeNarrow();
}

void vekString::Clear()
{
    FreeWide();
    FreeNarrow();
    length = 0;
    form = 0;
    hash = 0;
}

void vekString::FreeNarrow()
{
    if (capacity > 32) delete[] text;
    text = nullptr;
    capacity = 0;
}

void vekString::FreeWide()
{
    delete[] wide;
    wide = nullptr;
}

// --- buffers ----------------------------------------------------------------

void vekString::ReserveNarrow(int32_t request)
{
    if (request < 32) request = 32;
    if (text && capacity >= request) return;
    if (request == 32) {
        if (!text) std::memset(inlineBuffer, 0, sizeof inlineBuffer);
        text = inlineBuffer;
        capacity = 32;
        return;
    }
    char* grown = new char[static_cast<size_t>(request)];
    if (text) {
        std::memcpy(grown, text, static_cast<size_t>(capacity));
        if (capacity > 32) delete[] text;
    } else {
        std::memset(grown, 0, 32);
    }
    text = grown;
    capacity = request;
}

// Narrow text becomes count bytes of src: the first 32 bytes of the buffer
// are cleared first, so that the padding behind a short text is zero.
void vekString::SetNarrow(const char* src, int32_t count)
{
    ReserveNarrow(count + 1);
    std::memset(text, 0, 32);
    if (count > 0) std::memcpy(text, src, static_cast<size_t>(count));
    text[count] = 0;
    length = count;
}

void vekString::SetWide(const Uint16* src, int32_t count)
{
    Uint16* units = new Uint16[static_cast<size_t>(count) + 1];
    if (count > 0) std::memcpy(units, src, static_cast<size_t>(count) * sizeof(Uint16));
    units[count] = 0;
    FreeWide();
    wide = units;
    length = count;
    form = 1;
}

void vekString::AppendWide(const Uint16* units, int32_t count)
{
    Uint16* joined = new Uint16[static_cast<size_t>(length) + count + 1];
    if (wide) std::memcpy(joined, wide, static_cast<size_t>(length) * sizeof(Uint16));
    if (count > 0) std::memcpy(joined + length, units, static_cast<size_t>(count) * sizeof(Uint16));
    joined[length + count] = 0;
    FreeWide();
    wide = joined;
    length += count;
}

bool vekString::OwnsPointer(const void* p) const
{
    auto inside = [p](const void* begin, size_t bytes) {
        auto b = static_cast<const char*>(begin);
        auto q = static_cast<const char*>(p);
        return begin && q >= b && q < b + bytes;
    };
    return inside(text, static_cast<size_t>(capacity)) ||
           inside(wide, (static_cast<size_t>(length) + 1) * sizeof(Uint16));
}

// --- assignment and appending -------------------------------------------------

vekString& vekString::operator=(const char* s)
{
    if (s && s == text) return *this;
    if (!s) {
        Clear();
        return *this;
    }
    if (OwnsPointer(s)) return *this = vekString(s);
    FreeWide();
    form = 0;
    SetNarrow(s, static_cast<int32_t>(strlen(s)));
    UpdateHash();
    return *this;
}

vekString& vekString::operator=(const vekString& other)
{
    if (&other == this || (text && other.text == text)) return *this;
    if (other.form == 0 ? !other.text : !other.wide) {
        Clear();
        return *this;
    }
    if (other.form == 0) {
        FreeWide();
        form = 0;
        SetNarrow(other.text, other.length);
    } else {
        SetWide(other.wide, other.length);
        if (NarrowIfPossible()) FreeNarrow();
    }
    UpdateHash();
    return *this;
}

vekString& vekString::operator+=(const vekString& operand)
{
    if (&operand == this) return *this += vekString(operand);
    if (form == 0 && operand.form != 0) MakeWide();
    if (form == 0) {
        if (!operand.text) return *this;
        int32_t joined = length + operand.length;
        ReserveNarrow(joined + 1);
        std::memcpy(text + length, operand.text, static_cast<size_t>(operand.length));
        text[joined] = 0;
        length = joined;
        FreeWide();
    } else if (operand.form == 0) {
        if (!operand.text) return *this;
        AppendWide(widened(operand.text, operand.length).data(), operand.length);
        FreeNarrow();
    } else {
        if (!operand.wide) return *this;
        AppendWide(operand.wide, operand.length);
        FreeNarrow();
    }
    UpdateHash();
    return *this;
}

vekString& vekString::operator+=(const char* s)
{
    return *this += vekString(s);
}

vekString& vekString::operator+=(char c)
{
    if (!c) return *this;  // appending a terminator adds nothing
    return *this += vekString(c);
}

vekString vekString::operator+(const vekString& other) const
{
    vekString r(*this);
    r += other;
    return r;
}

vekString vekString::operator+(const char* s) const
{
    vekString r(*this);
    r += s;
    return r;
}

vekString vekString::operator+(char c) const
{
    vekString r(*this);
    r += c;
    return r;
}

// --- forms ------------------------------------------------------------------

const char* vekString::GetCharBuf()
{
    if (!text && wide) MakeNarrow();
    return text ? text : "";
}

void vekString::MakeWide()
{
    if (!text) {
        Uint16 none = 0;
        SetWide(&none, 0);
        return;
    }
    SetWide(widened(text, length).data(), length);
}

void vekString::MakeNarrow()
{
    if (!wide) return;
    ReserveNarrow(length + 1);
    std::memset(text, 0, 32);
    for (int32_t i = 0; i < length; ++i) text[i] = static_cast<char>(wide[i] & 0xFF);
    text[length] = 0;
}

bool vekString::NarrowIfPossible()
{
    if (!wide) {
        form = 0;
        return false;
    }
    for (int32_t i = 0; i < length; ++i)
        if (wide[i] > 255) {
            form = 1;
            return true;
        }
    MakeNarrow();
    FreeWide();
    form = 0;
    return false;
}

// --- queries ----------------------------------------------------------------

int vekString::Find(const Uint16* needle) const
{
    if (length == 0 || !needle) return -1;
    if (form == 0) {
        const char* at = narrowFindWide(text, needle);
        return at ? static_cast<int>(at - text) : -1;
    }
    const Uint16* at = wideFindWide(wide, needle);
    return at ? static_cast<int>(at - wide) : -1;
}

int vekString::Find(const char* needle) const
{
    if (length == 0 || !needle) return -1;
    if (form == 0) {
        const char* at = text ? strstr(text, needle) : nullptr;
        return at ? static_cast<int>(at - text) : -1;
    }
    const Uint16* at = wideFindNarrow(wide, needle);
    return at ? static_cast<int>(at - wide) : -1;
}

int vekString::Find(char c) const
{
    const char needle[2] = {c, 0};
    return Find(needle);
}

int vekString::FindLast(char c, int start) const
{
    if (start < 0) start = 0;
    if (!text || start >= length) return -1;
    for (int i = length - 1; i >= start; --i)
        if (text[i] == c) return i - start;
    return -1;
}

vekString vekString::SubString(int start, int count) const
{
    if (start < 0) start = 0;
    if (start >= length) return vekString("");
    int rest = length - start;
    if (count <= 0 || count > rest) count = rest;
    if (form == 0) return text ? vekString(text + start, count) : vekString("");
    return vekString(wide + start, count);
}

vekString vekString::GetFileName() const
{
    auto lastOf = [this](Uint16 sep) {
        for (int i = length - 1; i >= 0; --i)
            if ((form == 0 ? widenChar(text[i]) : wide[i]) == sep) return i;
        return -1;
    };
    if (form == 0 ? !text : !wide) return *this;
    int cut = lastOf('\\');
    if (cut < 0) cut = lastOf('/');
    return cut < 0 ? *this : SubString(cut + 1, 0);
}

// The primary form decides: the narrow copy of a UTF-16 text holds only low
// bytes, where a unit such as 0x042E would show as a dot.
bool vekString::ContainsDot() const
{
    if (form != 0 && wide) return std::find(wide, wide + length, Uint16('.')) != wide + length;
    return text && std::memchr(text, '.', static_cast<size_t>(length)) != nullptr;
}

// --- hashing and equality ---------------------------------------------------

// The hashes read the primary form: the narrow text of a narrow string, the
// UTF-16 text of a UTF-16 one. The narrow copy that GetCharBuf makes of a
// UTF-16 text holds only its low bytes, so reading it would give a string
// another hash than its equal without the copy, and a map would miss it.
template <class Step> uint32_t vekString::HashUnits(uint32_t h, int32_t n, Step step) const
{
    if (form != 0 && wide)
        for (int32_t i = 0; i < n; ++i) h = step(h, wide[i]);
    else if (text)
        for (int32_t i = 0; i < n; ++i) h = step(h, widenChar(text[i]));
    return h;
}

uint32_t vekString::ComputeHash() const
{
    return HashUnits(0, length < 32 ? length : 32, [](uint32_t h, Uint16 c) { return (h << 1) | c; });
}

uint32_t vekString::GetSpreadHash() const
{
    return HashUnits(kSpreadHashStart, length, spreadHashStep);
}

uint32_t vekString::GetHash() const
{
    return hash ? hash : ComputeHash();
}

void vekString::UpdateHash()
{
    hash = (length >= 1 && length <= 31) ? ComputeHash() : 0;
}

bool vekString::operator==(const vekString& o) const
{
    // Texts read from game data may hold NUL characters, which the zero
    // padding cannot tell from the end: lengths differ, texts differ (and
    // so may their hashes, which every map relies on agreeing).
    if (length != o.length) return false;
    // The zero padding of the first 32 bytes makes one block compare exact
    // for short narrow texts. A UTF-16 string's narrow copy holds only low
    // bytes, so the shortcut is taken only when both are narrow strings.
    if (length <= 32 && text && o.text && form == 0 && o.form == 0) return std::memcmp(text, o.text, 32) == 0;
    if (hash && o.hash && hash != o.hash) return false;
    if (form == o.form) {
        if (form == 0) {
            if (!text || !o.text) return !text && !o.text;
            return std::memcmp(text, o.text, static_cast<size_t>(length)) == 0;
        }
        if (!wide || !o.wide) return !wide && !o.wide;
        return std::memcmp(wide, o.wide, static_cast<size_t>(length) * sizeof(Uint16)) == 0;
    }
    // Every character, NULs among them: a narrow byte of 0x80 or above
    // never equals a UTF-16 unit, as in narrowCompareWide.
    const vekString& n = form == 0 ? *this : o;
    const vekString& w = form == 0 ? o : *this;
    if (!n.text || !w.wide) return length == 0;
    for (int32_t i = 0; i < length; ++i)
        if (static_cast<signed char>(n.text[i]) != static_cast<int>(w.wide[i])) return false;
    return true;
}

bool vekString::operator==(const char* s) const
{
    if (form != 0 && wide) return s && wideCompareNarrow(wide, s) == 0;
    if (!text) return !s;
    if (!s) return false;
    return std::strcmp(text, s) == 0;
}

// --- in-place changes -------------------------------------------------------

void vekString::ToLower()
{
    if (form != 0 && wide) {
        for (int32_t i = 0; i < length; ++i)
            if (isUpperUnit(wide[i])) wide[i] = static_cast<Uint16>(wide[i] + 32);
        FreeNarrow();
    } else if (text) {
        for (int32_t i = 0; i < length; ++i)
            if (isUpperNarrow(static_cast<unsigned char>(text[i]))) text[i] = static_cast<char>(text[i] + 32);
    }
    UpdateHash();
}

// Trailing blanks are cut and their bytes zeroed; the buffer is kept, so
// the zero padding behind a short text holds.
void vekString::TrimRight()
{
    if (form != 0 && wide) {
        while (length > 1 && isTrimmed(wide[length - 1])) wide[--length] = 0;
        FreeNarrow();
    } else if (text) {
        while (length > 1 && isTrimmed(static_cast<unsigned char>(text[length - 1]))) text[--length] = 0;
    }
    UpdateHash();
}
