/*
 * Storage for the display log, one copy shared by the tests.
 */
#include "engine_fixture.h"

std::vector<std::vector<SDL_Rect>> DisplayLog::updates;
int DisplayLog::flips = 0;
