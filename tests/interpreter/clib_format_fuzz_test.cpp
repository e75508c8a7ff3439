// Random formats over random argument cells: the engines never read or
// write outside what the pointers allow and always end.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "interpreter/clib/clib_format.h"
#include "interpreter/vm/env.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/vm.h"
#include "interpreter/vm/state.h"
#include "tests/interpreter/clib_fixture.h"

namespace {

class StringSource : public ScanSource {
public:
    explicit StringSource(std::string t) : text(std::move(t)) {}
    // The cast keeps a byte such as 0xFF at 255, apart from the -1 that means the end.
    int read() override { return at < text.size() ? static_cast<unsigned char>(text[at++]) : -1; }
    void unread(int) override
    {
        if (at > 0) --at;
    }
    std::string text;
    size_t at = 0;
};

// Takes at most 20000 characters in all and returns how many it took: with 19990 held, a piece of
// 300 adds 10. The held size never passes 20000, so the subtraction cannot wrap.
size_t toString(void* state, const char* text, size_t n)
{
    auto* s = static_cast<std::string*>(state);
    size_t taken = s->size() + n > 20000 ? 20000 - s->size() : n;
    s->append(text, taken);
    return taken;
}

TEST(ClibFormatFuzz, RandomFormatsAndCellsStayInBounds)
{
    ensureScriptLibrary();
    constexpr uint32_t kCells = 12, kScratch = 256;
    ScriptAddress scratch = trackedAlloc(kScratch + 64, 0);
    ASSERT_NE(scratch, 0u);
    // A guard word after the scratch part that no pointer reaches.
    uint8_t* guard = interp->space.at<uint8_t>(scratch + kScratch);
    for (int k = 0; k < 64; ++k) guard[k] = 0xA5;
    DataArea& locals = interp->env->locals;
    ASSERT_TRUE(locals.growTo(uint64_t(locals.top) + kCells));
    const ScriptAddress savedPointer = interp->vm.argumentPointer;
    const int32_t savedCount = interp->vm.argumentCount;
    // The argument pointer is the address just past the last of the twelve cells, so the arguments
    // lie below it. The old pointer and count go back at the end, because the interpreter is
    // shared with other tests.
    interp->vm.argumentPointer = locals.addressOf(locals.top + kCells);
    interp->vm.argumentCount = kCells;
    StackCell* cells = locals.cells() + locals.top;

    // The fixed seed gives the same rounds in every run, so a failure can be repeated.
    std::mt19937 random(1234);
    const std::string pieces[] = {"%", "d", "i", "u", "x", "X", "o",  "b",   "p", "c", "s",  "e", "E",
                                  "f", "g", "G", "n", "[", "]", "^",  "*",   ".", "-", "+",  "#", "0",
                                  "|", "!", "h", "l", "L", "5", "12", "300", " ", "a", "%%", "y"};
    const std::string inputs[] = {"12", "-7", "0x1f", "3.5e2", "abc", " ", "]", "\t", "010", "99999999999", "-", "."};
    for (int round = 0; round < 3000; ++round) {
        for (uint32_t k = 0; k < kCells; ++k) {
            StackCell& c = cells[k];
            uint32_t words[4];
            for (uint32_t& w : words) w = random();
            std::memcpy(&c.value, words, sizeof words);
            switch (random() % 4) {
            case 0: {  // a bounded pointer inside the scratch part
                // The end is at most kScratch: a start of 250 gives an end from 250 to 256, and an
                // empty range is possible.
                uint32_t start = random() % kScratch, end = start + random() % (kScratch - start + 1);
                // The address may lie up to 7 bytes past the start and so beyond the end, even
                // among the guard bytes; the engines have to respect the bounds, not just the
                // address.
                c.value.p = {ScriptAddress(scratch + start + random() % 8), scratch + start, scratch + end};
                break;
            }
            case 1: c.value.p = {0, 0, 0}; break;
            case 2:  // an address outside the space's committed part
                c.value.p = {0xFFFFF000u, 0, kUnboundedEnd};
                break;
            // The random words stay as they are, so a conversion that expects a pointer gets
            // arbitrary bounds too.
            default: break;  // a number
            }
        }
        std::string format;
        for (int k = random() % 12; k >= 0; --k) format += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        std::string out;
        formatOutput(toString, &out, format, 1);
        std::string text;
        for (int k = random() % 6; k >= 0; --k) text += inputs[random() % (sizeof inputs / sizeof inputs[0])];
        StringSource source(text);
        // Input runs with the same format and cells as output. No result is compared: a round
        // passes when both calls return, and the guard bytes are checked after the last round.
        formatInput(source, format, 1);
    }
    for (int k = 0; k < 64; ++k) ASSERT_EQ(guard[k], 0xA5) << k;
    interp->vm.argumentPointer = savedPointer;
    interp->vm.argumentCount = savedCount;
    trackedFree(scratch);
}

}  // namespace
