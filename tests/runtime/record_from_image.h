// An action record read from a record image the way a table reads it.
#pragma once
#include "runtime/data/action_record.h"
#include "tools/writer/action_writer.h"
#include <SDL.h>
#include <vector>

inline stAction recordFromImage(const testdata::RecordImage& image)
{
    std::vector<uint8_t> bytes = {0, 0};
    bytes.insert(bytes.end(), image.bytes.begin(), image.bytes.end());
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
    stAction record;
    stAction::Load(record, rw, uint16_t(testdata::kRecordBytes), 49);
    SDL_RWclose(rw);
    return record;
}
