#include "core/crc32.h"

const uint32_t* crc32BuildTable()
{
    struct Table {
        uint32_t entries[256];
        Table()
        {
            for (uint32_t n = 0; n < 256; ++n) {
                uint32_t c = n;
                for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                entries[n] = c;
            }
        }
    };
    static const Table table;
    return table.entries;
}

uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t length)
{
    const uint32_t* table = crc32BuildTable();
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t crc32(size_t length, const uint8_t* data)
{
    return crc32Update(0, data, length);
}
