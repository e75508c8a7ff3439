#include "binding/actor_record.h"
#include <cstring>
#include <string>

namespace {

size_t blockSize = kActorRecordSize;

std::string joined(std::initializer_list<const char*> items, const char* separator)
{
    std::string out;
    for (const char* item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

ScriptPrelude* buildPrelude()
{
    const char* sevenTabs = "\t\t\t\t\t\t\t";
    std::string actorVars = std::string("typedef struct stActorVars\t\t\t\t\t\t{") + sevenTabs +
                            joined({"double x;", "double y;", "double xprevious;", "double yprevious;",
                                    "double xscreen;", "double yscreen;", "double r;", "double g;",
                                    "double b;", "double transp;", "double pathxpos;", "double pathypos;",
                                    "double animpos;", "int animindex;", "int nframes;", "double angle;",
                                    "double xvelocity;", "double yvelocity;", "double directional_velocity;",
                                    "int width;", "int height;", "double textNumber;",
                                    "char text[MAX_SCRIPTTEXT];", "const char name[ACTOR_NAME];",
                                    "const char clonename[CLONE_NAME];", "const long cloneindex;"},
                                   sevenTabs);
    std::string time = "typedef struct st_Time\t\t{\t\t\t" +
                       joined({"int sec;", "int min;", "int hour;", "int mday;", "int mon;", "int year;",
                               "int wday;", "int yday;", "unsigned long sec_utc;"},
                              "\t\t\t") +
                       "\t\t} stTime;";
    return new ScriptPrelude{vekString(actorVars.c_str()), vekString("} Actor;"), vekString(time.c_str())};
}

} // namespace

size_t actorRecordBlockSize()
{
    return blockSize;
}

void setActorRecordBlockSize(size_t size)
{
    blockSize = size < kActorRecordSize ? kActorRecordSize : size;
}

stActorVars* allocActorRecord(size_t size)
{
    if (!scriptSpace.reserve()) return nullptr;
    const ScriptAddress block = scriptSpace.allocBlock(size);
    return block ? scriptSpace.at<stActorVars>(block) : nullptr;
}

void freeActorRecord(stActorVars* record, size_t size)
{
    if (record) scriptSpace.freeBlock(scriptSpace.addressOf(record), size);
}

void setRecordName(char* field, size_t fieldSize, const char* name)
{
    const size_t n = strnlen(name, fieldSize - 1);
    std::memcpy(field, name, n);
    std::memset(field + n, 0, fieldSize - n);
}

size_t recordTextLength(const stActorVars& record)
{
    return strnlen(record.text, sizeof record.text);
}

const ScriptPrelude& scriptPrelude()
{
    static const ScriptPrelude* prelude = buildPrelude();
    return *prelude;
}
