/*
 * Defines the single set of game data the whole program shares.
 */
#include "runtime/data/game_data.h"

GameData gameData;
