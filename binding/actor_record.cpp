#include "binding/actor_record.h"
#include <string>

namespace {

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
                            joined({"double x;",
                                    "double y;",
                                    "double xprevious;",
                                    "double yprevious;",
                                    "double xscreen;",
                                    "double yscreen;",
                                    "double r;",
                                    "double g;",
                                    "double b;",
                                    "double transp;",
                                    "double pathxpos;",
                                    "double pathypos;",
                                    "double animpos;",
                                    "int animindex;",
                                    "int nframes;",
                                    "double angle;",
                                    "double xvelocity;",
                                    "double yvelocity;",
                                    "double directional_velocity;",
                                    "int width;",
                                    "int height;",
                                    "double textNumber;",
                                    "char text[MAX_SCRIPTTEXT];",
                                    "const char name[ACTOR_NAME];",
                                    "const char clonename[CLONE_NAME];",
                                    "const long cloneindex;"},
                                   sevenTabs);
    std::string time = "typedef struct st_Time\t\t{\t\t\t" +
                       joined({"int sec;", "int min;", "int hour;", "int mday;", "int mon;", "int year;", "int wday;",
                               "int yday;", "unsigned long sec_utc;"},
                              "\t\t\t") +
                       "\t\t} stTime;";
    return new ScriptPrelude{vekString(actorVars.c_str()), vekString("} Actor;"), vekString(time.c_str())};
}

}  // namespace

const ScriptPrelude& scriptPrelude()
{
    static const ScriptPrelude* prelude = buildPrelude();
    return *prelude;
}
