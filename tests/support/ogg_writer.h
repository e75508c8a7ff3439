// Ogg Vorbis data made for tests, encoded by libvorbisenc.
#pragma once
#include <vector>
#include <cstdint>

// A mono sine tone at the given rate; empty when the encoder refuses.
std::vector<uint8_t> sineOgg(int milliseconds, int frequency = 440, int rate = 44100);
