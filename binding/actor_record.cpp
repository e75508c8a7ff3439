/*
 * Builds the C declarations of the actor and time records as text, once, on first use. One field
 * table serves both the declaration and the check for fixed field names, so the two cannot
 * disagree. The order of the table is the layout of the record.
 */
#include "binding/actor_record.h"
#include <cstring>
#include <string>

namespace {

// The fixed fields of the record, in record order.
const char* const kActorFields[] = {
    "double x;",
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
    "const long cloneindex;",
};

template <class Items> std::string joined(const Items& items, const char* separator)
{
    std::string out;
    for (const char* item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

// The name a field declaration declares: its last word, before any bounds.
std::string fieldName(const char* field)
{
    // "char text[MAX_SCRIPTTEXT];" is cut at the bracket to "char text", and the part after the
    // last space is "text". With no space at all, rfind() gives npos, and npos + 1 is 0, the whole
    // text.
    const std::string text(field, std::strcspn(field, "[;"));
    return text.substr(text.rfind(' ') + 1);
}

ScriptPrelude* buildPrelude()
{
    const char* sevenTabs = "\t\t\t\t\t\t\t";
    // The struct is left open here, so that user variables can follow before the closing text.
    std::string actorVars =
        std::string("typedef struct stActorVars\t\t\t\t\t\t{") + sevenTabs + joined(kActorFields, sevenTabs);
    const char* const timeFields[] = {"int sec;",  "int min;",  "int hour;",
                                      "int mday;", "int mon;",  "int year;",
                                      "int wday;", "int yday;", "unsigned long sec_utc;"};
    std::string time = "typedef struct st_Time\t\t{\t\t\t" + joined(timeFields, "\t\t\t") + "\t\t} stTime;";
    return new ScriptPrelude{vekString(actorVars.c_str()), vekString("} Actor;"), vekString(time.c_str())};
}

}  // namespace

const ScriptPrelude& scriptPrelude()
{
    // Never deleted, so the returned reference stays valid until the program ends.
    static const ScriptPrelude* prelude = buildPrelude();
    return *prelude;
}

// The match is exact, including case.
bool isActorRecordField(const std::string& name)
{
    for (const char* field : kActorFields)
        if (fieldName(field) == name) return true;
    return false;
}
