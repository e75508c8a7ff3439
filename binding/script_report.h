// What a game's author needs to see of the scripts and their files: one
// line on the standard error stream for each problem, naming the script or
// the file and the reason. The game goes on as it would without the line.
#pragma once
#include <string>

// Writes "<subject>: <reason>" as one line (the reason cut at its first
// line break).
void reportToAuthor(const std::string& subject, const std::string& reason);

// The first error message in an output text of the interpreter, or the
// whole text when none says "Error".
std::string firstError(const std::string& output);

// Whether the interpreter's output text, from `from` on, holds an error
// message (warnings do not say "Error").
bool saysError(const std::string& output, size_t from = 0);
