// Reads a stored record field by field through the bounds-checked
// little-endian readers. The first short read is reported as a failed
// on-demand read ("The <record> is damaged (truncated)") and every later
// read gives zeros, so callers check ok() once per field group or loop turn.
#pragma once
#include "core/string.h"
#include "core/le_read.h"
#include "runtime/data/load_status.h"
#include <SDL.h>
#include <cstdint>
#include <cstring>
#include <string>

class RecordReader {
public:
    // record names the record in messages, e.g. "path record".
    RecordReader(SDL_RWops* rw, const char* record) : rw(rw), record(record) {}

    bool ok() const { return good; }
    bool fail(const char* what)
    {
        if (good) reportOnDemandFailure(std::string("The ") + record + " is damaged (" + what + ")");
        good = false;
        return false;
    }

    uint8_t u8()
    {
        uint8_t v = 0;
        if (good && !readU8(rw, v)) fail("truncated");
        return good ? v : 0;
    }
    uint16_t u16()
    {
        uint16_t v = 0;
        if (good && !readU16(rw, v)) fail("truncated");
        return good ? v : 0;
    }
    uint32_t u32()
    {
        uint32_t v = 0;
        if (good && !readU32(rw, v)) fail("truncated");
        return good ? v : 0;
    }
    double f64()
    {
        uint64_t bits = u32();
        bits |= uint64_t(u32()) << 32;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    vekString vstring()
    {
        vekString s;
        if (good && !s.Read(rw, false)) fail("truncated");
        return s;
    }

    SDL_RWops* stream() const { return rw; }

private:
    SDL_RWops* rw;
    const char* record;
    bool good = true;
};
