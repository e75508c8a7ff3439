// Which file the player takes its game from.
#pragma once
#include <string>

struct GameFileChoice {
    std::string directory;  // becomes the home directory
    std::string fileName;   // handed to the loader
};

// Splits a path at its last '\', else its last '/'. A separator at the very
// start, or none, gives an empty directory.
GameFileChoice splitGamePath(const std::string& path);

// The single argument when there are exactly two, a relative path taken
// from the current directory as every program takes one (a bare name is a
// file there; "." stands for a current directory the system does not
// name); otherwise, or for an empty argument, the executable's own path.
// "/game.dat" gives the empty directory, which is the root.
GameFileChoice chooseGameFile(int argc, const char* const* argv, const std::string& executable,
                              const std::string& currentDirectory);
