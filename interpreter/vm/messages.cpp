#include "interpreter/vm/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "interpreter/front_vm_seam.h"
#include "interpreter/vm/state.h"

void printToStderr(const char* text)
{
    std::fputs(text, stderr);
}

namespace {

// Fills the prefix with the line and the message format, then uses the
// result as the format of the message's own arguments. Long texts are cut.
void sendPrefixed(const char* prefix, const char* format, va_list args)
{
    size_t length = std::strlen(format);
    std::vector<char> first(length + 256);
    std::snprintf(first.data(), first.size(), prefix, currentInputLine(), format);
    std::vector<char> second(length + 512);
    std::vsnprintf(second.data(), second.size(), first.data(), args);
    interp->settings.messageSink(second.data());
}

}  // namespace

void reportError(const char* format, ...)
{
    if (interp->messages.errorReportedFlag) return;
    interp->messages.errorReportedFlag = 1;
    if (interp->messages.unitErrorSent) return;  // the unit has had its error: the parser resynchronises
    ++interp->messages.messageCounter;
    interp->messages.errorFlag = 1;
    if (interp->compile.compilingFlag) interp->messages.unitErrorSent = 1;
    va_list args;
    va_start(args, format);
    sendPrefixed("Error line %d: %s\n", format, args);
    va_end(args);
}

void reportWarning(const char* format, ...)
{
    ++interp->messages.messageCounter;
    va_list args;
    va_start(args, format);
    sendPrefixed("Warning line %d: %s\n", format, args);
    va_end(args);
}

void sendMessage(const char* format, ...)
{
    char text[kSendMessageMax + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    interp->settings.messageSink(text);
}

void reportRuntimeMessage(const char* text)
{
    char cut[kRuntimeMessageMax + 1];
    std::snprintf(cut, sizeof cut, "%s", text);
    interp->settings.messageSink(cut);
}
