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

// Opens a placed path with open(2)'s access flags, never waiting on it:
// only a regular file opens. A folder, a FIFO, a device or a socket gives
// -1 (a FIFO would hold the open, or its reads, for ever; a folder would
// read as a file that never ends), judged from the opened descriptor.
int openRegularScriptFile(const std::string& path, int flags);
