/*
 * Links the front end to the core through a table of hooks. The default table forwards messages to
 * the core and gives neutral answers for names, symbols and literals. The formatting functions
 * turn printf-style arguments into one text and pass it to whichever hook the state holds at the
 * time of the call.
 */
#include "interpreter/front_vm_seam.h"

#include "interpreter/vm/env.h"
#include "interpreter/vm/messages.h"
#include "interpreter/vm/state.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The front end's errors and warnings are the core's: one report builds
// the "Error line %d:" text and fails the unit.
void sendError(const char* text)
{
    // The text is already formatted, so it goes in as an argument: a percent sign in it must not
    // be read as a format again.
    reportError("%s", text);
}
void sendWarning(const char* text)
{
    reportWarning("%s", text);
}
void failUnit()
{
    interp->messages.errorFlag = 1;
    interp->messages.unitErrorSent = 1;
}
void sendToSink(const char* text)
{
    interp->settings.messageSink(text);
}

const char* sameName(const char* name)
{
    return name;
}

void* noSymbol(const char*, int, bool* isTypedef)
{
    *isTypedef = false;
    return nullptr;
}

uint32_t noLiteral(const char*, size_t)
{
    return 0;
}

const FrontHooks defaultHooks = {sendError, sendWarning, failUnit, sendToSink, sameName, noSymbol, noLiteral};

// Formats into a buffer of at most 1024 characters (texts are cut).
template <typename Send> void formatAndSend(Send send, const char* format, va_list args)
{
    // The extra byte holds the terminator, which vsnprintf writes even when it cuts the text.
    char text[1025];
    std::vsnprintf(text, sizeof text, format, args);
    send(text);
}

}  // namespace

FrontHooks defaultFrontHooks()
{
    return defaultHooks;
}

const char* currentInputUnitName()
{
    // The front end's hook answers first; without it the current code's unit name serves, or null
    // when there is no environment.
    if (interp->frontEnd.inputUnitName) return interp->frontEnd.inputUnitName();
    return interp->env ? interp->env->code.unitName : nullptr;
}

void frontError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    formatAndSend(interp->frontHooks.reportError, format, args);
    va_end(args);
}

void frontWarning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    formatAndSend(interp->frontHooks.reportWarning, format, args);
    va_end(args);
}

void frontMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    formatAndSend(interp->frontHooks.sendText, format, args);
    va_end(args);
}
