/*
 * Reads one string in the form dataStringsStored selects; the text form also consumes the
 * terminating NUL.
 */
#include "sprite/data_string.h"
#include <string>
#include "core/le_read.h"
#include "core/reader_settings.h"

bool readDataString(SDL_RWops* rw, vekString& out)
{
    if (dataStringsStored) return out.Read(rw, false);
    std::string text;
    uint8_t c;
    while (readU8(rw, c) && c != 0) text.push_back(char(c));
    out = vekString(text.c_str());
    return true;
}
