// The stack of input units and the reading of logical lines.
#include "interpreter/front_vm_seam.h"
#include "interpreter/front/preprocessor.h"
#include "interpreter/front/preprocessor_internal.h"
#include "interpreter/front/types.h"
#include "interpreter/vm/script_paths.h"
#include "interpreter/vm/state.h"
#include "interpreter/front/front_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

// Values of zero or below have no file behind them: nextInputChar refills and popInputUnit closes
// only descriptors above zero, so a text unit ends when its buffer is used up.
const int textDescriptor = -2;
const int bottomDescriptor = 0;
const size_t fileChunk = 512;

}  // namespace

// Units form a linked stack from topUnit down through next to the bottom unit. The bytes from
// cursor up to available are still unread.
struct InputUnit {
    int descriptor = bottomDescriptor;
    const char* unitName = "";
    int line = 0;
    // Not owned. A text unit points into its caller's text, which must outlive the unit; a file
    // unit points into its own fileBuffer.
    const char* buffer = nullptr;
    size_t cursor = 0;
    size_t available = 0;
    std::unique_ptr<char[]> fileBuffer;  // file units: 513 bytes
    bool ended = false;                  // its last line has been returned
    InputUnit* next = nullptr;
};

namespace {

InputUnit* pushUnit(const char* name, int descriptor)
{
    InputUnit* unit = new InputUnit;
    unit->descriptor = descriptor;
    unit->unitName = interp->frontHooks.internUnitName(name);
    unit->next = frontState().preprocessor.topUnit;
    frontState().preprocessor.topUnit = unit;
    // The bottom unit counts as 1, so the compiled text sits at depth 2 and its includes at 3 or
    // more.
    frontState().preprocessor.unitDepth++;
    return unit;
}

int nextInputChar()
{
    // A single slot, with -1 for empty. It must be served before the buffer, or characters would
    // come out of order.
    if (frontState().preprocessor.pushedBack >= 0) {
        int c = frontState().preprocessor.pushedBack;
        frontState().preprocessor.pushedBack = -1;
        return c;
    }
    InputUnit* unit = frontState().preprocessor.topUnit;
    if (unit->cursor >= unit->available) {
        if (unit->descriptor <= 0) return -1;
        ssize_t got = ::read(unit->descriptor, unit->fileBuffer.get(), fileChunk);
        // A failed read ends the unit just as the end of the file does.
        if (got <= 0) return -1;
        unit->buffer = unit->fileBuffer.get();
        unit->cursor = 0;
        unit->available = size_t(got);
    }
    // The cast keeps a byte such as 0xFF at 255, distinct from the -1 that means end of input.
    return (unsigned char)unit->buffer[unit->cursor++];
}

// A comment's text, kept as the comment of the function being defined.
void captureComment(const std::string& text)
{
    // The first comment wins; later ones are dropped while hasComment is set.
    if (frontState().preprocessor.commentFunction && !frontState().preprocessor.commentFunction->hasComment) {
        frontState().preprocessor.commentFunction->comment = text;
        frontState().preprocessor.commentFunction->hasComment = true;
    }
}

// Skips a block comment (after the opening "/*"); newlines in it count.
void skipBlockComment()
{
    std::string text;
    int previous = 0;
    for (;;) {
        int c = nextInputChar();
        if (c < 0) break;
        if (c == '\n') frontState().preprocessor.topUnit->line++;
        if (previous == '*' && c == '/') {
            // The closing star was already added on the previous turn, so it is taken off again.
            text.pop_back();
            break;
        }
        text += char(c);
        previous = c;
    }
    captureComment(text);
}

// Skips a line comment (after "//"); the newline that ends it is pushed
// back. A backslash swallows the next character, so a backslash at the end
// continues the comment on the next line.
void skipLineComment()
{
    std::string text;
    for (;;) {
        int c = nextInputChar();
        if (c < 0) break;
        if (c == '\n') {
            // readLine must see this newline itself, to count the line and to end it.
            frontState().preprocessor.pushedBack = c;
            break;
        }
        if (c == '\\') {
            int d = nextInputChar();
            if (d == '\r') d = nextInputChar();
            if (d == '\n') frontState().preprocessor.topUnit->line++;
            if (d < 0) break;
            continue;
        }
        text += char(c);
    }
    captureComment(text);
}

// Ends a line that is still inside quotes.
void closeQuote(char& quote)
{
    if (quote) {
        // In a skipped group the missing quote is supplied silently instead of being reported.
        if (frontState().preprocessor.skipLevel)
            frontState().preprocessor.lineBuffer += quote;
        else if (quote == '"')
            preprocessorError("unbalanced \"");
        else
            preprocessorError("unbalanced '");
    }
    quote = 0;
}

}  // namespace

void pushTextUnit(const char* text, size_t length, const char* unitName, int headerLines)
{
    InputUnit* unit = pushUnit(unitName, textDescriptor);
    unit->line = -headerLines;
    unit->buffer = text;
    unit->available = length;
    startMacroWork();
}

void popInputUnit()
{
    if (!frontState().preprocessor.topUnit || !frontState().preprocessor.topUnit->next) return;
    InputUnit* unit = frontState().preprocessor.topUnit;
    if (unit->descriptor > 0) ::close(unit->descriptor);
    frontState().preprocessor.topUnit = unit->next;
    frontState().preprocessor.unitDepth--;
    // A pushed-back character belongs to the unit being removed and must not turn up in the text
    // of the unit below.
    frontState().preprocessor.pushedBack = -1;
    delete unit;
}

int inputUnitDepth()
{
    return frontState().preprocessor.unitDepth;
}
int inputUnitLine()
{
    return frontState().preprocessor.topUnit ? frontState().preprocessor.topUnit->line : 0;
}
const char* currentUnitName()
{
    return frontState().preprocessor.topUnit ? frontState().preprocessor.topUnit->unitName : "";
}
bool atBottomUnit()
{
    return !frontState().preprocessor.topUnit || !frontState().preprocessor.topUnit->next;
}
const std::string& currentLogicalLine()
{
    // This is the shared buffer that the next readLine clears; a caller that needs the text longer
    // must copy it.
    return frontState().preprocessor.lineBuffer;
}

// Opens an include file as a new unit; false when it does not open.
bool pushFileUnit(const char* path, const char* unitName)
{
    int descriptor = openRegularScriptFile(path, O_RDONLY);
    if (descriptor < 0) return false;
    InputUnit* unit = pushUnit(unitName, descriptor);
    unit->fileBuffer.reset(new char[fileChunk + 1]);
    return true;
}

void pushBottomUnit()
{
    // popInputUnit refuses to remove the last unit, so the stack is emptied directly. The exchange
    // moves topUnit on before the old unit is deleted.
    while (frontState().preprocessor.topUnit)
        delete std::exchange(frontState().preprocessor.topUnit, frontState().preprocessor.topUnit->next);
    frontState().preprocessor.unitDepth = 0;
    pushUnit("::script::", bottomDescriptor);
}

// Gathers characters in lineBuffer until a newline or the end of a unit completes a line. Ended
// units are popped and reading goes on in the unit below. Needs a top unit, so pushBottomUnit must
// have run.
const std::string& readLine()
{
    frontState().preprocessor.lineBuffer.clear();
    char quote = 0;
    for (;;) {
        int c = frontState().preprocessor.topUnit->ended ? -1 : nextInputChar();
        if (c < 0) {
            // The compiled text ends with a group open: the message quotes
            // the lines read, before the end counts as one more. A last
            // line without its newline is handled first (it may close the
            // group), so it is checked when the unit ends on the next call.
            if (frontState().preprocessor.lineBuffer.empty() && !atBottomUnit() &&
                frontState().preprocessor.ifLevel != 0 && frontState().preprocessor.unitDepth == 2)
                preprocessorError("unterminated `#if' conditional");
            // Counts a last line that has no newline; the ended flag stops the next call from
            // counting it twice.
            if (!frontState().preprocessor.topUnit->ended) frontState().preprocessor.topUnit->line++;
            closeQuote(quote);
            // For a final "a" without a newline, this call returns "a" and keeps the unit, so its
            // name and line number stay current; the next call pops it.
            if (!frontState().preprocessor.lineBuffer.empty() || atBottomUnit()) {
                // The last line goes first; the unit ends on the next call.
                if (!atBottomUnit()) frontState().preprocessor.topUnit->ended = true;
                return frontState().preprocessor.lineBuffer;
            }
            popInputUnit();
            if (atBottomUnit()) return frontState().preprocessor.lineBuffer;
            continue;
        }
        switch (c) {
        case '\n':
            frontState().preprocessor.topUnit->line++;
            // Blank and comment-only lines are passed over above the bottom unit, so an empty
            // result means that the input has ended.
            if (frontState().preprocessor.lineBuffer.empty() && !atBottomUnit()) continue;
            closeQuote(quote);
            return frontState().preprocessor.lineBuffer;
        case '\r': continue;
        case '"':
        case '\'':
            // Only the same kind of quote closes a literal, so the apostrophe in "it's" is plain
            // text.
            if (!quote)
                quote = char(c);
            else if (quote == c)
                quote = 0;
            frontState().preprocessor.lineBuffer += char(c);
            continue;
        case '/': {
            if (quote) {
                frontState().preprocessor.lineBuffer += '/';
                continue;
            }
            int d = nextInputChar();
            // Command lines keep their line comments for the parser.
            bool commandLine =
                !frontState().preprocessor.lineBuffer.empty() && frontState().preprocessor.lineBuffer[0] == ':';
            if (d == '*' || (d == '/' && !commandLine)) {
                if (d == '*')
                    skipBlockComment();
                else
                    skipLineComment();
                if (!frontState().preprocessor.lineBuffer.empty()) frontState().preprocessor.lineBuffer += ' ';
                continue;
            }
            frontState().preprocessor.lineBuffer += '/';
            if (d == '\n') {
                // The newline becomes part of the line here instead of ending it, so line text can
                // contain '\n'.
                frontState().preprocessor.topUnit->line++;
                frontState().preprocessor.lineBuffer += '\n';
            } else if (d >= 0) {
                // The character is read again as ordinary input. In ":x // y" the second slash
                // returns this way, and both slashes are kept.
                frontState().preprocessor.pushedBack = d;
            }
            continue;
        }
        case '\\': {
            int d = nextInputChar();
            if (d == '\r') {
                int e = nextInputChar();
                // A backslash before CR LF continues the line as one before a plain LF does; this
                // holds inside quotes too.
                if (e == '\n') {
                    frontState().preprocessor.topUnit->line++;
                    continue;
                }
                frontState().preprocessor.lineBuffer += '\\';
                if (e >= 0) frontState().preprocessor.pushedBack = e;
                continue;
            }
            if (d < 0) {
                preprocessorError("Unexpected end of file");
                continue;
            }
            if (d == '\n') {
                frontState().preprocessor.topUnit->line++;
                continue;
            }
            frontState().preprocessor.lineBuffer += '\\';
            // Both characters are stored at once, so an escaped quote never reaches the quote case
            // and cannot close the literal.
            frontState().preprocessor.lineBuffer += char(d);
            continue;
        }
        default:
            // Leading blanks are dropped, so the test for ':' at index 0 sees the first real
            // character.
            if (isBlank(c) && frontState().preprocessor.lineBuffer.empty()) continue;
            frontState().preprocessor.lineBuffer += char(c);
        }
    }
}

void preprocessorError(const char* format, ...)
{
    char message[1025];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The message is cut at 1024 characters; the remaining room holds the prefix, the line number
    // and the final newline, so these are never cut off.
    char text[1100];
    std::snprintf(text, sizeof text, "Error: line %d: %s\n", inputUnitLine(), message);
    interp->frontHooks.failUnit();
    interp->frontHooks.sendText(text);
}
