/*
 * Defines the one game state that all layers share.
 */
#include "runtime/data/game_state.h"

GameState gameState;
