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
    // Set when reportError has sent the error of the unit being compiled;
    // cleared when a unit begins and ends. An error flag left by a run
    // outside any compile does not silence the next unit's own error.
    int32_t unitErrorSent = 0;
    // Errors and warnings of the current unit.
    int32_t messageCounter = 0;
};

// "Error line %d: <format>\n", only the first of a unit: silent once the
// unit has sent its error, though the parser still resynchronises after it.
void reportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "Warning line %d: <format>\n", always.
void reportWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formatted text of at most 1024 characters; no prefix, no flags.
void sendMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A fixed text of at most 512 characters; no prefix, no flags.
void reportRuntimeMessage(const char* text);

constexpr int kSendMessageMax = 1024;
constexpr int kRuntimeMessageMax = 512;
