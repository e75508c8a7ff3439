// The one way the player opens a file by name for reading: only a regular
// file is opened. A FIFO, a device, a socket or a directory is refused, and
// the refusal is reported on standard error as "<path>: not a regular file".
//
// The open never waits: it is made non-blocking (a FIFO with no writer
// would otherwise hold it for ever) and the file's kind is taken from the
// opened descriptor, so a file swapped for a FIFO after any earlier look
// cannot slip through.
#pragma once
#include <cstdio>

// The error of a refused file that is not a regular one (errno values are
// all positive).
constexpr int kNotARegularFile = -1;

// Opens the path with a stdio reading mode ("r", "rb", "r+b", ...). Null
// on failure, with `error` set to errno or kNotARegularFile; 0 on success.
std::FILE* openRegularFile(const char* path, const char* mode, int& error);

// The text of such an error, as strerror gives it for errno values.
const char* openErrorText(int error);
