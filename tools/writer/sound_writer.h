// Sounds and music made for tests: a WAV file of a sine tone and a small
// four-channel tracker module that plays a square tone.
#pragma once
#include <cstdint>
#include <vector>

// 16-bit mono PCM at the given rate.
std::vector<uint8_t> sineWav(int milliseconds, int frequency = 440, int rate = 44100);
// A "M.K." module of one pattern whose first row starts a looped square
// wave on channel 0.
std::vector<uint8_t> squareModule();
