/*
 * Opens a path without blocking, accepts it only if the descriptor is a regular file, and wraps it
 * as a stdio stream.
 */
#include "platform/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* openRegularFile(const char* path, const char* mode, int& error)
{
    const int access = std::strchr(mode, '+') ? O_RDWR : O_RDONLY;
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer before the type check
    // could run.
    const int fd = open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        error = errno;
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        error = kNotARegularFile;
        close(fd);
        std::fprintf(stderr, "%s: not a regular file\n", path);
        return nullptr;
    }
    // Reads of a regular file never wait; the flag goes for stdio's sake.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the stream owns fd and fclose closes it; on failure fd is still ours to close.
    std::FILE* file = fdopen(fd, mode);
    if (!file) {
        error = errno;
        close(fd);
        return nullptr;
    }
    error = 0;
    return file;
}

const char* openErrorText(int error)
{
    return error == kNotARegularFile ? "not a regular file" : std::strerror(error);
}
