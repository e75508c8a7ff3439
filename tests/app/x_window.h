// Asks a window of the X display named by DISPLAY to close, as a window
// manager does when the user closes it.
#pragma once
#include <string>

// Sends WM_DELETE_WINDOW to the top-level window whose class (WM_CLASS) is
// windowClass; false when the display or no such window is found.
bool askWindowToClose(const std::string& windowClass);

// Waits up to timeoutMs for a top-level window of that class to appear;
// false when the display cannot be opened or none appears in time.
bool waitForWindow(const std::string& windowClass, int timeoutMs);
