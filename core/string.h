// vekString: the program's string. A text is held narrow (8-bit characters)
// or as UTF-16; short narrow texts live in a 32-byte buffer inside the
// object, and texts of 1 to 31 characters carry a cached hash so that the
// string-keyed maps hash without touching the characters.
//
// A narrow byte and a UTF-16 unit are related by sign extension: widening
// turns bytes 0x80..0xFF into 0xFF80..0xFFFF, narrowing keeps the low byte.
#pragma once
#include <SDL.h>
#include <cstdint>

// The start value of the XOR chain that scrambles stored strings. It is
// part of the stored format: every writer and reader uses this one value.
constexpr uint8_t kScrambleStart = 0x5A;

// Longest text the stored form can carry (its length is a u16).
constexpr int32_t kStoredStringMax = 0xFFFF;

// The unit a narrow byte widens to.
inline Uint16 widenChar(char c)
{
    return static_cast<Uint16>(static_cast<int16_t>(static_cast<signed char>(c)));
}

// One step of the spread hash (FNV-1a over 16-bit units).
constexpr uint32_t kSpreadHashStart = 2166136261u;
inline uint32_t spreadHashStep(uint32_t h, Uint16 unit)
{
    return (h ^ unit) * 16777619u;
}

class vekString {
public:
    vekString();
    // At most maxCount characters of a NUL-terminated text (<= 0: all of
    // it); a null text gives the empty string without buffers.
    vekString(const char* text, int maxCount = 0);
    vekString(const Uint16* text, int maxCount = 0);
    explicit vekString(char c);
    vekString(const vekString& other);
    // The text of a number, zero-padded to at least width characters; the
    // sign counts in the width ("-005" for -5 at width 4).
    vekString(double x, int width);
    virtual ~vekString();

    vekString& operator=(const char* text);
    vekString& operator=(const vekString& other);
    vekString& operator+=(const vekString& other);
    vekString& operator+=(const char* text);
    vekString& operator+=(char c);
    vekString operator+(const vekString& other) const;
    vekString operator+(const char* text) const;
    vekString operator+(char c) const;

    bool operator==(const vekString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const vekString& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }

    // The narrow text, built from the UTF-16 text when missing; "" when the
    // string has no text.
    const char* GetCharBuf();
    const Uint16* GetWideBuf() const { return wide; }
    int32_t GetLength() const { return length; }
    // 0: the narrow text is primary; 1: the UTF-16 text is.
    int32_t GetForm() const { return form; }

    // Character positions; -1 when not found or when this string is empty.
    int Find(const Uint16* needle) const;
    int Find(const char* needle) const;
    int Find(char c) const;
    // Position, counted from start, of the last c at or after start.
    int FindLast(char c, int start) const;
    vekString SubString(int start, int count) const;
    vekString GetFileName() const;
    bool ContainsDot() const;

    uint32_t GetHash() const;
    // A hash of every unit (as GetHash takes them) that spreads texts
    // differing only at their end, such as clone names, over the buckets.
    uint32_t GetSpreadHash() const;
    void UpdateHash();

    void ToLower();
    void TrimRight();
    void MakeWide();
    void MakeNarrow();
    // Narrows the string when every unit fits in 8 bits; true when it
    // stays UTF-16.
    bool NarrowIfPossible();

    void Clear();
    void FreeNarrow();
    void FreeWide();

    // The stored form: a u16 count, a form byte where the reader settings
    // (or forceFormByte) ask for one, then the characters. False on a short
    // read; the string is then empty.
    bool Read(SDL_RWops* rw, bool forceFormByte);
    // Writes the scrambled form with a form byte. Texts longer than the
    // stored form can carry are cut. False when the stream refuses bytes.
    bool Write(SDL_RWops* rw) const;
    void Scramble();
    // wideForm selects the characters to work on: the UTF-16 text or the
    // narrow one.
    void Unscramble(bool wideForm);

private:
    void ReserveNarrow(int32_t request);
    void SetNarrow(const char* src, int32_t count);
    void SetWide(const Uint16* src, int32_t count);
    void AppendWide(const Uint16* units, int32_t count);
    bool OwnsPointer(const void* p) const;
    uint32_t ComputeHash() const;
    template <class Step> uint32_t HashUnits(uint32_t h, int32_t n, Step step) const;

    char inlineBuffer[32];
    int32_t capacity;
    char* text;
    Uint16* wide;
    int32_t length;
    int32_t form;
    uint32_t hash;
};

// NUL-terminated UTF-16 helpers.
void wideCopy(Uint16* dst, const Uint16* src);
int wideLength(const Uint16* s);
const Uint16* wideFindWide(const Uint16* haystack, const Uint16* needle);
const Uint16* wideFindNarrow(const Uint16* haystack, const char* needle);
const char* narrowFindWide(const char* haystack, const Uint16* needle);
// Difference of the first unequal pair; a narrow byte counts as its signed
// value, a unit as its unsigned one.
int wideCompare(const Uint16* a, const Uint16* b);
int wideCompareNarrow(const Uint16* a, const char* b);
int narrowCompareWide(const char* a, const Uint16* b);

// The hash vekString::GetHash gives for a string holding this text.
uint32_t hashCString(const char* text);
// The hash vekString::GetSpreadHash gives for a string holding this text.
uint32_t spreadHashCString(const char* text);
