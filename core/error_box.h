// The fatal-error report: the one way the player tells its user that it
// must stop. Linux has no message box of the host system, so the report is
// one line on standard error.
#pragma once

// Reports a fatal error as one line "caption: text" on standard error.
void showErrorBox(const char* caption, const char* text);
