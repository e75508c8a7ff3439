// The formatting engines of the printf and scanf families. Their variadic
// arguments are argument cells of the host call in progress, counted like
// hostArgument's (1 for the first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Takes the first characters of `text` (n > 0) and returns how many it
// took; taking fewer than n ends formatting.
using PutText = size_t (*)(void* state, const char* text, size_t n);

// Walks `format`, taking conversions' values from cells firstArgument,
// firstArgument + 1, ...; returns the number of characters written. The
// format may lie in script memory: a %n's count that lands on it leaves
// the rest of the format as it was. Nothing else the call writes may.
int32_t formatOutput(PutText sink, void* state, std::string_view format, int32_t firstArgument);

// A source of characters with push-back.
class ScanSource {
public:
    virtual ~ScanSource() = default;
    // The next character, or -1 at the end of input.
    virtual int read() = 0;
    // Gives back the character just read.
    virtual void unread(int c) = 0;
};

// Scans `source` by `format` into the pointers of cells firstArgument, ...;
// returns the number of conversions stored, or -1 when the input ends
// before the first one.
int32_t formatInput(ScanSource& source, const std::string& format, int32_t firstArgument);
