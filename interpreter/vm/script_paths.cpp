#include "interpreter/vm/script_paths.h"
#include "interpreter/vm/state.h"

namespace {
std::string& homeDirectory()
{
    return interp->paths.homeDirectory;
}
}  // namespace

std::string fileNamePart(const std::string& name)
{
    size_t cut = name.find_last_of("/\\");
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
