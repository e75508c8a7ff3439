#include "runtime/data/game_state.h"

#include "platform/clock.h"

GameState gameState;
uint32_t (*gameClock)() = vekGetTicks;
