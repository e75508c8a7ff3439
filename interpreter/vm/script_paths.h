// Where script file names lead: every name a script gives (a file it
// opens, renames or includes) is cut to its file-name part and placed in
// the game's home directory, so that nothing a script names can reach
// outside it.
#pragma once

#include <string>

struct ScriptPathState {
    std::string homeDirectory;  // empty: every name is refused
};

// The text after the last '/' or '\'.
std::string fileNamePart(const std::string& name);

// The game's home directory, given by the game runtime; while it is empty
// every script file name is refused.
void setScriptHomeDirectory(const std::string& directory);
const std::string& scriptHomeDirectory();

// The path of a script file name: the home directory, '/', and the
// name's file-name part. False for a refused name (an empty part, "." or
// "..", or no home directory).
bool scriptFilePath(const std::string& name, std::string& path);
