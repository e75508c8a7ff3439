/*
 * Formats front-end errors, warnings and messages and passes the finished text to whichever
 * function frontHooks holds at that moment. Until other services are installed, the defaults write
 * to standard error with the current input line, and the symbol and literal hooks return empty
 * results.
 */
#include "interpreter/front_hooks.h"

#include "interpreter/preprocessor.h"

#include <cstdarg>
#include <cstdio>

namespace {

void printError(const char *text) {
    std::fprintf(stderr, "Error line %d: %s\n", inputUnitLine(), text);
}

void printWarning(const char *text) {
    std::fprintf(stderr, "Warning line %d: %s\n", inputUnitLine(), text);
}

void failNothing() {}

void printText(const char *text) { std::fputs(text, stderr); }

const char *sameName(const char *name) { return name; }

void *noSymbol(const char *, int, bool *isTypedef) {
    *isTypedef = false;
    return nullptr;
}

uint32_t noLiteral(const char *, size_t) { return 0; }

// The entries follow the field order of FrontHooks and must be moved along with it.
const FrontHooks defaultHooks = {printError, printWarning, failNothing, printText,
                                 sameName, noSymbol, noLiteral};

// Formats into a buffer of at most 1024 characters (texts are cut).
template <typename Send> void formatAndSend(Send send, const char *format, va_list args) {
    // Room for 1024 characters and the terminating zero, which vsnprintf writes even when it cuts
    // the text.
    char text[1025];
    std::vsnprintf(text, sizeof text, format, args);
    send(text);
}

} // namespace

FrontHooks frontHooks = defaultHooks;

void frontError(const char *format, ...) {
    va_list args;
    va_start(args, format);
    formatAndSend(frontHooks.reportError, format, args);
    va_end(args);
}

void frontWarning(const char *format, ...) {
    va_list args;
    va_start(args, format);
    formatAndSend(frontHooks.reportWarning, format, args);
    va_end(args);
}

void frontMessage(const char *format, ...) {
    va_list args;
    va_start(args, format);
    formatAndSend(frontHooks.sendText, format, args);
    va_end(args);
}
