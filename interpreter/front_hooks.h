// The narrow seam between the front end (preprocessor, lexer, parser) and
// the rest of the interpreter: messages, unit names, the symbol table and
// the storage of string literals. The compile entry points install the real
// services; tests install their own.
#pragma once
#include <cstddef>
#include <cstdint>

struct FrontHooks {
    // Reports an error of the unit: only the first one of a unit is sent,
    // as "Error line %d: <text>\n"; every one fails the unit.
    void (*reportError)(const char *text);
    // Sends "Warning line %d: <text>\n".
    void (*reportWarning)(const char *text);
    // Fails the unit without sending anything.
    void (*failUnit)();
    // Hands a text to the message sink as it stands.
    void (*sendText)(const char *text);
    // The interned copy of a unit name (same text, same storage).
    const char *(*internUnitName)(const char *name);
    // Looks up (or enters, as a not-yet-declared identifier) `name` in the
    // given name space; `isTypedef` says whether it names a type.
    void *(*identifier)(const char *name, int nameSpace, bool *isTypedef);
    // Stores the bytes of a string literal (its zero included) where scripts
    // can reach them; gives the script address of the first byte.
    uint32_t (*storeLiteral)(const char *bytes, size_t length);
};

// The services in use. The defaults print to standard error, intern nothing,
// enter no symbols and store literals nowhere (address 0).
extern FrontHooks frontHooks;

// Formatted reports through the hooks (texts are cut at 1024 characters).
void frontError(const char *format, ...) __attribute__((format(printf, 1, 2)));
void frontWarning(const char *format, ...) __attribute__((format(printf, 1, 2)));
void frontMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));
