/*
 * Places script file names in one home directory and opens the result: scriptFilePath builds the
 * path, and openRegularScriptFile opens what it is given without checking where it lies.
 */
#include "interpreter/vm/script_paths.h"
#include "interpreter/vm/state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string& homeDirectory()
{
    return interp->paths.homeDirectory;
}
}  // namespace

std::string fileNamePart(const std::string& name)
{
    size_t cut = name.find_last_of("/\\");
    // "a/b\c.txt" gives "c.txt"; "saves/" gives an empty part, which scriptFilePath refuses.
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

void setScriptHomeDirectory(const std::string& directory)
{
    homeDirectory() = directory;
}
const std::string& scriptHomeDirectory()
{
    return homeDirectory();
}

bool scriptFilePath(const std::string& name, std::string& path)
{
    std::string part = fileNamePart(name);
    if (part.empty() || part == "." || part == ".." || homeDirectory().empty()) return false;
    const std::string& home = homeDirectory();
    path = home.back() == '/' ? home + part : home + "/" + part;
    return true;
}

int openRegularScriptFile(const std::string& path, int flags)
{
    // The mode 0666 counts only when flags include O_CREAT.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Non-blocking mode served the open alone, so later reads and writes get the usual mode back.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
