// Packs bytes into the form read back by the program's adaptive binary
// arithmetic decoder (the decoder of game data older than version 19).
//
// The decoder is handed the returned bytes as its source (their count is the
// stored size) and the original byte count as its output size; the packed
// form carries no header or length of its own, so the caller keeps `size`
// beside it. The stream is meant to be decoded until the output holds exactly
// `size` bytes: its end mark lies past the last bit the decoder ever reads,
// so the decoder's end-of-input stop never comes into play. An empty input
// packs to the single byte 0, which the decoder turns into no decoded bits.
//
// No packed stream at all decodes to a few inputs: the decoder's opening
// interval starts one step below its midpoint, and an input that opens with
// 0x80 and a long run of 0x00 (or 0x7F and a long run of 0xFF) narrows into
// that one step. For those the result is empty.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

std::optional<std::vector<uint8_t>> arithmeticEncode(const uint8_t* data, size_t size);
