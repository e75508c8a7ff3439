/*
 * Defines the readers' shared settings, zero or false before any load.
 */
#include "core/reader_settings.h"

int32_t gameDataVersion = 0;
int32_t dataFileMinorVersion = 0;
bool dataStringsStored = false;
bool scrambledStrings = false;
