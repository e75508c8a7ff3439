/*
 * Splits a path into directory and file name, and picks which path names the game.
 */
#include "runtime/game_file_choice.h"

GameFileChoice splitGamePath(const std::string& path)
{
    // A backslash wins over a later slash: a\b/c.dat gives a and b/c.dat.
    size_t separator = path.rfind('\\');
    if (separator == std::string::npos) separator = path.rfind('/');
    if (separator == std::string::npos) return {std::string(), path};
    return {path.substr(0, separator), path.substr(separator + 1)};
}

GameFileChoice chooseGameFile(int argc, const char* const* argv, const std::string& executable)
{
    if (argc == 2) {
        GameFileChoice argument = splitGamePath(argv[1]);
        if (!argument.directory.empty()) return argument;
    }
    return splitGamePath(executable);
}
