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

// The single argument when there are exactly two and it has a directory
// part; otherwise the executable's own path.
GameFileChoice chooseGameFile(int argc, const char* const* argv, const std::string& executable);
