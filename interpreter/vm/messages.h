// Interpreter messages. Every diagnostic ends as one text handed to
// messageSink; only reportError drives the error flag that rolls a unit back.
#pragma once

#include <cstdint>

#include "interpreter/interpreter.h"

struct MessageState {
    // Set by reportError (and the preprocessor's error report); cleared at
    // the end of the next compileAndRunUnit.
    int32_t errorFlag = 0;
    // Set when reportError reports; cleared at the start of a compile and
    // when the parser has resynchronised (it then checks tokens again).
    int32_t errorReportedFlag = 0;
    // Errors and warnings of the current unit.
    int32_t messageCounter = 0;
};

// "Error line %d: <format>\n", only the first of a unit: silent once the
// error flag is set, though the parser still resynchronises after it.
void reportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "Warning line %d: <format>\n", always.
void reportWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formatted text of at most 1024 characters; no prefix, no flags.
void sendMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A fixed text of at most 512 characters; no prefix, no flags.
void reportRuntimeMessage(const char* text);

constexpr int kSendMessageMax = 1024;
constexpr int kRuntimeMessageMax = 512;
