/*
 * Searches interpreter text for the case-sensitive word Error and prints problems to standard
 * error.
 */
#include "binding/script_report.h"

#include <cstdio>

void reportToAuthor(const std::string& subject, const std::string& reason)
{
    // Without a line break, find gives npos and the whole reason stays.
    const std::string line = reason.substr(0, reason.find('\n'));
    std::fprintf(stderr, "%s: %s\n", subject.c_str(), line.c_str());
}

bool saysError(const std::string& output, size_t from)
{
    return output.find("Error", from) != std::string::npos;
}

std::string firstError(const std::string& output)
{
    const size_t at = output.find("Error");
    return at == std::string::npos ? output : output.substr(at);
}
