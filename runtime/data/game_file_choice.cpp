/*
 * Turns the command line, or else the executable's path, into a directory and a file name.
 */
#include "runtime/data/game_file_choice.h"

GameFileChoice splitGamePath(const std::string& path)
{
    // Any '\' wins over a later '/': "a\b/c.exe" gives "a" and "b/c.exe".
    size_t separator = path.rfind('\\');
    if (separator == std::string::npos) separator = path.rfind('/');
    if (separator == std::string::npos) return {std::string(), path};
    return {path.substr(0, separator), path.substr(separator + 1)};
}

GameFileChoice chooseGameFile(int argc, const char* const* argv, const std::string& executable,
                              const std::string& currentDirectory)
{
    if (argc != 2 || !*argv[1]) return splitGamePath(executable);
    const std::string path = argv[1];
    if (path[0] == '/') return splitGamePath(path);
    return splitGamePath((currentDirectory.empty() ? std::string(".") : currentDirectory) + "/" + path);
}
