// Strings inside container records: NUL-terminated bytes, or the stored
// vekString form when the reader settings say so.
#pragma once
#include <SDL.h>
#include "core/string.h"

// False on a short read of the stored form; a NUL-terminated text also ends
// at the end of the stream.
bool readDataString(SDL_RWops* rw, vekString& out);
